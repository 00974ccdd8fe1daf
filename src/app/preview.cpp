#include "preview.h"

#include <cstdint>
#include <vector>

namespace velstra2 {

wxImage previewImage(const wxImage& mask) {
    const int width = mask.GetWidth(), height = mask.GetHeight();
    const bool wholeBlocks = width % kPreviewSize == 0 && height % kPreviewSize == 0 &&
                             (width > kPreviewSize || height > kPreviewSize);
    if (!mask.IsOk() || !wholeBlocks || mask.HasMask() || mask.HasAlpha())
        return mask.Scale(kPreviewSize, kPreviewSize, wxIMAGE_QUALITY_NORMAL);

    const int xBlock = width / kPreviewSize, yBlock = height / kPreviewSize;
    const std::uint64_t blockPixels = static_cast<std::uint64_t>(xBlock) * static_cast<std::uint64_t>(yBlock);
    wxImage preview(kPreviewSize, kPreviewSize, false);
    unsigned char* out = preview.GetData();
    const unsigned char* row = mask.GetData();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Each band of yBlock mask rows is summed byte by byte into `column`
    // (a plain loop the compiler turns into wide vector adds), and then each
    // preview pixel's xBlock columns are added up.
    std::vector<std::uint32_t> column(rowBytes);
    for (int py = 0; py < kPreviewSize; ++py) {
        std::fill(column.begin(), column.end(), 0);
        for (int r = 0; r < yBlock; ++r, row += rowBytes)
            for (std::size_t i = 0; i < rowBytes; ++i) column[i] += row[i];
        const std::uint32_t* c = column.data();
        for (int px = 0; px < kPreviewSize; ++px) {
            std::uint64_t red = 0, green = 0, blue = 0;
            for (int x = 0; x < xBlock; ++x, c += 3) {
                red += c[0];
                green += c[1];
                blue += c[2];
            }
            *out++ = static_cast<unsigned char>(red / blockPixels);
            *out++ = static_cast<unsigned char>(green / blockPixels);
            *out++ = static_cast<unsigned char>(blue / blockPixels);
        }
    }
    return preview;
}

}  // namespace velstra2

/*
 * Shrinks a mask to the fixed preview square and shows it in a control. When block averaging
 * applies, addRows totals a band of mask rows per byte column and average folds those columns into
 * preview pixels. The two lambdas advance the shared cursors row and out, so bands must be taken
 * top to bottom, each once.
 */
#include "preview.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velstra2 {

wxImage previewImage(const wxImage& mask) {
    const int width = mask.GetWidth(), height = mask.GetHeight();
    // 8192 x 512 qualifies, with blocks of 16 x 1; 1000 x 1000 does not, and 512 x 512 has nothing
    // to average.
    const bool wholeBlocks = width % kPreviewSize == 0 && height % kPreviewSize == 0 &&
                             (width > kPreviewSize || height > kPreviewSize);
    if (!mask.IsOk() || !wholeBlocks || mask.HasMask() || mask.HasAlpha())
        return mask.Scale(kPreviewSize, kPreviewSize, wxIMAGE_QUALITY_NORMAL);

    const int xBlock = width / kPreviewSize, yBlock = height / kPreviewSize;
    const std::uint64_t blockPixels = static_cast<std::uint64_t>(xBlock) * static_cast<std::uint64_t>(yBlock);
    // The pixels are left uncleared because average writes every byte of them.
    wxImage preview(kPreviewSize, kPreviewSize, false);
    unsigned char* out = preview.GetData();
    const unsigned char* row = mask.GetData();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // The rows of each band of preview pixels are summed byte by byte (plain
    // loops the compiler turns into wide vector adds), two rows at a time,
    // into 16-bit sums: 255 x 256 still fits. A band of more than 256 rows
    // is gathered 256 rows at a time into 32-bit sums. Then each preview
    // pixel adds up its xBlock columns.
    constexpr int kRowsIn16Bits = 256;
    const bool tallBand = yBlock > kRowsIn16Bits;
    std::vector<std::uint16_t> sums16(rowBytes);
    std::vector<std::uint32_t> sums32(tallBand ? rowBytes : 0);
    const auto addRows = [&](int rows) {
        std::fill(sums16.begin(), sums16.end(), 0);
        std::uint16_t* sum = sums16.data();
        // A pair sums to at most 510, so each 16-bit total is loaded and stored once per two rows;
        // the loop below takes an odd last row.
        for (; rows >= 2; rows -= 2, row += 2 * rowBytes) {
            const unsigned char* next = row + rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i) sum[i] += static_cast<std::uint16_t>(row[i] + next[i]);
        }
        for (; rows > 0; --rows, row += rowBytes)
            for (std::size_t i = 0; i < rowBytes; ++i) sum[i] += row[i];
    };
    const auto average = [&](const auto* column) {
        for (int px = 0; px < kPreviewSize; ++px) {
            std::uint64_t red = 0, green = 0, blue = 0;
            for (int x = 0; x < xBlock; ++x, column += 3) {
                red += column[0];
                green += column[1];
                blue += column[2];
            }
            *out++ = static_cast<unsigned char>(red / blockPixels);
            *out++ = static_cast<unsigned char>(green / blockPixels);
            *out++ = static_cast<unsigned char>(blue / blockPixels);
        }
    };
    for (int py = 0; py < kPreviewSize; ++py) {
        if (!tallBand) {
            addRows(yBlock);
            average(sums16.data());
            continue;
        }
        std::fill(sums32.begin(), sums32.end(), 0);
        // A band of 600 rows goes in as 256, 256 and 88. The height is an int, so a band stays
        // under 4194304 rows and 255 times that fits 32 bits.
        for (int done = 0; done < yBlock; done += kRowsIn16Bits) {
            addRows(std::min(kRowsIn16Bits, yBlock - done));
            for (std::size_t i = 0; i < rowBytes; ++i) sums32[i] += sums16[i];
        }
        average(sums32.data());
    }
    return preview;
}

PreviewBitmap::PreviewBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : wxGenericStaticBitmap(parent, id, wxNullBitmap, pos, size, style, name) {}

// Sets the inherited member directly and only requests a repaint; with no resize here, the form's
// layout holds even for an empty bitmap.
void PreviewBitmap::SetBitmap(const wxBitmapBundle& bitmap) {
    m_bitmapBundle = bitmap;
    Refresh();
}

}  // namespace velstra2

// The one place that knows the PNG format: stb_image_write, compiled here
// (header only, so every platform builds it from the same header).
#include "png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/platform.h"
#include "engine/write/picture.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace velstra2::cli {

namespace {

// The encoder may call this several times, each with the next piece of the file, so the bytes are
// added at the end in order. context is the vector that writePng passes in.
void append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(context);
    const auto* p = static_cast<const unsigned char*>(data);
    bytes->insert(bytes->end(), p, p + size);
}

}  // namespace

std::string writePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int size) {
    std::vector<unsigned char> png;
    // Encoding goes to memory first, so a failure here leaves a file already at path untouched.
    // Rows follow each other with no padding, so rgb must hold size * size * kBytesPerPixel bytes.
    if (!stbi_write_png_to_func(append, &png, size, size, kBytesPerPixel, rgb.data(), kBytesPerPixel * size) || png.empty())
        return "Cannot encode the picture \"" + path + "\".";
    std::FILE* f = platform::openForWriting(path);
    if (!f) return "Cannot create \"" + path + "\": " + std::strerror(errno) + ".";
    const bool written =
        platform::writeOut(f, reinterpret_cast<const char*>(png.data()), png.size()) == png.size();
    // Kept now because fclose may set errno itself.
    const int writeErrno = errno;
    // Closing flushes what is still buffered, so a full disk may show up here first.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return {};
    const std::string reason = std::strerror(written ? errno : writeErrno);
    // A failed removal is ignored so the message still gives the reason for the write error.
    std::error_code ignored;
    std::filesystem::remove(platform::filePath(path), ignored);
    return "Writing \"" + path + "\" failed: " + reason + ".";
}

}  // namespace velstra2::cli

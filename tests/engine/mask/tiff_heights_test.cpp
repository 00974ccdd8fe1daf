#include <tiffio.h>

#include <gtest/gtest.h>

// The libtiff the heightmaps are read with decodes zlib's Deflate (under
// both its codes), LZW and PackBits, and knows no other codec: a file of
// another compression is refused by its name before it is decoded.
TEST(TiffLibrary, DecodesDeflateLzwAndPackBitsAlone) {
    for (int c : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE, COMPRESSION_LZW,
                  COMPRESSION_PACKBITS}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(TIFFIsCODECConfigured(static_cast<uint16_t>(c)));
    }
    for (int c : {COMPRESSION_JPEG, COMPRESSION_OJPEG, COMPRESSION_ZSTD, COMPRESSION_LERC, COMPRESSION_WEBP,
                  COMPRESSION_LZMA, COMPRESSION_JBIG, COMPRESSION_CCITTFAX4, COMPRESSION_PIXARLOG,
                  COMPRESSION_SGILOG, COMPRESSION_THUNDERSCAN, COMPRESSION_NEXT}) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(TIFFIsCODECConfigured(static_cast<uint16_t>(c)));
    }
}

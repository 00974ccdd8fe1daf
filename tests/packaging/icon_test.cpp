// The application icon: one 64 x 64 picture of at most 256 colours, as a PNG
// for the desktop and an .ico for the Windows executable, showing the same
// pixels.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "packaging_files.h"

using namespace packaging_test;

namespace {

using Pixbuf = std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)>;

Pixbuf load(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    ADD_FAILURE() << path << ": " << (error ? error->message : "unreadable");
    g_clear_error(&error);
  }
  return {pixbuf, &g_object_unref};
}

// RGBA of pixel (x, y), with every fully transparent pixel the same.
std::uint32_t rgba(GdkPixbuf* pixbuf, int x, int y) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * channels;
  const std::uint32_t alpha = channels == 4 ? p[3] : 255;
  if (alpha == 0) return 0;
  return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | alpha;
}

}  // namespace

TEST(Icon, PngIsA64By64PalettePicture) {
  const std::string png = readFile(packagingDir + "/velstra2.png");
  ASSERT_GE(png.size(), 33u);
  ASSERT_EQ(png.substr(12, 4), "IHDR");
  // Big-endian width and height, then bit depth and colour type 3 (palette):
  // a palette picture cannot hold more than 256 colours.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<unsigned char>(png[at + 1]) << 16 |
           static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 64u);
  EXPECT_EQ(be32(20), 64u);
  EXPECT_LE(png[24], 8);
  EXPECT_EQ(png[25], 3);
}

TEST(Icon, IcoHoldsOne64By64ImageOf256Colours) {
  const std::string ico = readFile(packagingDir + "/windows/velstra2.ico");
  ASSERT_EQ(le(ico, 2, 2), 1u) << "not an icon file";
  ASSERT_EQ(le(ico, 4, 2), 1u) << "one image expected";
  EXPECT_EQ(le(ico, 6, 1), 64u);
  EXPECT_EQ(le(ico, 7, 1), 64u);
  EXPECT_EQ(le(ico, 12, 2), 8u) << "bits per pixel";
  // The image itself: a bitmap header, twice the height for the mask.
  const std::size_t image = le(ico, 18, 4);
  EXPECT_EQ(le(ico, image, 4), 40u);
  EXPECT_EQ(le32s(ico, image + 4), 64);
  EXPECT_EQ(le32s(ico, image + 8), 128);
  EXPECT_EQ(le(ico, image + 14, 2), 8u);
  EXPECT_LE(le(ico, image + 32, 4), 256u) << "palette entries";
}

TEST(Icon, PngAndIcoShowTheSamePixels) {
  Pixbuf png = load(packagingDir + "/velstra2.png");
  Pixbuf ico = load(packagingDir + "/windows/velstra2.ico");
  ASSERT_TRUE(png && ico);
  ASSERT_EQ(gdk_pixbuf_get_width(png.get()), 64);
  ASSERT_EQ(gdk_pixbuf_get_height(png.get()), 64);
  ASSERT_EQ(gdk_pixbuf_get_width(ico.get()), 64);
  ASSERT_EQ(gdk_pixbuf_get_height(ico.get()), 64);

  std::set<std::uint32_t> colours;
  int transparent = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint32_t pixel = rgba(png.get(), x, y);
      ASSERT_EQ(pixel, rgba(ico.get(), x, y)) << "pixel " << x << "," << y;
      // The .ico keeps one bit of transparency: none may be half see-through.
      ASSERT_TRUE((pixel & 0xff) == 0 || (pixel & 0xff) == 255) << "pixel " << x << "," << y;
      colours.insert(pixel);
      transparent += pixel == 0;
    }
  EXPECT_LE(colours.size(), 256u);
  // A picture, not a blank: many colours, see-through corners, solid middle.
  EXPECT_GT(colours.size(), 16u);
  EXPECT_EQ(rgba(png.get(), 0, 0), 0u);
  EXPECT_NE(rgba(png.get(), 32, 32), 0u);
  EXPECT_LT(transparent, 64 * 64 / 4);
}

// Load Mask, the preview, Refresh and how spin controls are read.
#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>

#include <wx/spinctrl.h>
#include <wx/statbmp.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include <shlwapi.h>
#endif

#include "engine/mask/mask_file.h"

#include "gui_support.h"
#include "png_writer.h"
#include "preview.h"

namespace {

std::string text(const wxString& s) { return s.utf8_string(); }

// The window holds exactly what the decoder reads from the file, and shows
// it scaled to the 512 x 512 preview.
void expectLoaded(const std::string& path) {
    velstra2Frm& f = frame();
    const velstra2::MaskRaster decoded = velstra2::readMaskFile(path);
    const wxImage& mask = velstra2FrmAccess::mask(f);
    ASSERT_TRUE(mask.IsOk()) << path;
    ASSERT_EQ(mask.GetWidth(), decoded.width());
    ASSERT_EQ(mask.GetHeight(), decoded.height());
    EXPECT_EQ(std::memcmp(mask.GetData(), decoded.data(), 3 * decoded.width() * decoded.height()), 0);
    EXPECT_FALSE(mask.HasAlpha());
    EXPECT_EQ(velstra2FrmAccess::preview(f).GetSize(), wxSize(512, 512));
    EXPECT_EQ(control<wxStaticBitmapBase>(ID_IMAGEFRAME)->GetBitmap().GetSize(), wxSize(512, 512));
    EXPECT_EQ(statusText(0), "Mask Loaded");
}

#ifdef __WXGTK__
// What the screen shows in a window's rectangle, read back from the X
// server once the window has been painted.
wxImage shownOnScreen(wxWindow* window) {
    window->Refresh();
    window->Update();
    for (int i = 0; i < 20; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    const wxPoint at = window->GetScreenPosition();
    const wxSize size = window->GetSize();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, size.x, size.y);
    if (shot == nullptr) return {};
    wxImage image(size.x, size.y, false);
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(shot);
    return image;
}
#endif

// A refused file: named in the error box, no mask, no preview.
void expectRefused(const std::string& path, const std::vector<wxString>& errors) {
    velstra2Frm& f = frame();
    ASSERT_EQ(errors.size(), 1u) << path;
    EXPECT_NE(text(errors[0]).find(path), std::string::npos) << text(errors[0]);
    EXPECT_FALSE(velstra2FrmAccess::mask(f).IsOk());
    EXPECT_FALSE(velstra2FrmAccess::preview(f).IsOk());
    EXPECT_FALSE(control<wxStaticBitmapBase>(ID_IMAGEFRAME)->GetBitmap().IsOk());
    EXPECT_EQ(statusText(0), "Mask Not Loaded");
}

std::string labelText(int id) { return text(control<wxStaticText>(id)->GetLabel()); }

void refresh(int channel = 0, const wxString& landmass = "2048", const wxString& preview = "1") {
    control<wxChoice>(ID_REFRESHCHOICE)->SetSelection(channel);
    typeSpin(ID_LANDMASSWIDTH, landmass);
    typeSpin(ID_PREVIEWDENS, preview);
    click(ID_REFRESHINFO);
}

}  // namespace

TEST(LoadMask, ReadsTheFileAndScalesThePreviewTo512) {
    TempDir dir;
    const struct {
        int w, h;
    } sizes[] = {{2048, 2048}, {256, 256}, {1000, 500}, {3, 7}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        const std::string path = dir.path("mask.bmp");
        writeBmp(path, size.w, size.h, [](int x, int y) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            return Rgb{v, v, 77};
        });
        const std::string square = labelText(ID_SQUARESIZE);
        loadMask(path);
        expectLoaded(path);
        EXPECT_EQ(labelText(ID_SQUARESIZE), square) << "the labels wait for Refresh";
        // The toolkit's normal-quality scaling of the mask, not its
        // high-quality filter (which blends this checkerboard differently).
        const wxImage& mask = velstra2FrmAccess::mask(frame());
        const wxImage normal = mask.Scale(512, 512, wxIMAGE_QUALITY_NORMAL);
        EXPECT_EQ(std::memcmp(velstra2FrmAccess::preview(frame()).GetData(), normal.GetData(), 512 * 512 * 3), 0);
    }
    const std::vector<wxString> errors = takeErrors();
    EXPECT_TRUE(errors.empty()) << errors.front().utf8_string();
}

// The preview has exactly the pixels of the toolkit's normal-quality
// scaling, whichever way the mask's size makes it take: block averages for
// whole multiples of 512 (rounding down, which random pixels exercise; blocks
// of more than 256 rows, whose sums outgrow 16 bits, included), its own
// nearest-neighbour scaling otherwise, a copy at 512 x 512.
TEST(LoadMask, PreviewIsTheToolkitsNormalScaling) {
    const struct {
        int w, h;
        bool bright;  // pixels of 254 and 255: the largest sums
    } sizes[] = {{1024, 1024, false}, {1536, 1024, false}, {512, 1536, false}, {2560, 512, false},
                 {512, 512 * 258, true}, {512, 512, false}, {256, 256, false}, {1000, 500, false},
                 {1024, 1000, false}};
    std::uint32_t state = 12345;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        wxImage mask(size.w, size.h, false);
        unsigned char* p = mask.GetData();
        for (std::size_t i = 0; i < static_cast<std::size_t>(size.w) * size.h * 3; ++i) {
            state = state * 1103515245u + 12345u;
            p[i] = static_cast<unsigned char>(size.bright ? 255 - (state >> 31) : state >> 23);
        }
        const wxImage expected = mask.Scale(512, 512, wxIMAGE_QUALITY_NORMAL);
        const wxImage preview = velstra2::previewImage(mask);
        ASSERT_EQ(preview.GetSize(), wxSize(512, 512));
        EXPECT_FALSE(preview.HasAlpha());
        EXPECT_EQ(std::memcmp(preview.GetData(), expected.GetData(), 512 * 512 * 3), 0);
    }
}

#ifdef __WXGTK__
// The preview control is disabled (it takes no input) but shows the
// preview's own pixels: black stays black, white white and each primary
// colour pure, not the faded look of a disabled picture.
TEST(LoadMask, ThePreviewOnScreenIsThePreviewImage) {
    TempDir dir;
    const std::string path = dir.path("colours.bmp");
    const Rgb bands[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 64, 200}};
    writeBmp(path, 256, 256, [&](int x, int y) { return y < 128 ? bands[x * 6 / 256] : Rgb{255, 255, 255}; });
    loadMask(path);
    wxWindow* preview = frame().FindWindow(ID_IMAGEFRAME);
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->IsEnabled());
    const wxImage expected = velstra2FrmAccess::preview(frame());
    const wxImage shown = shownOnScreen(preview);
    ASSERT_EQ(shown.GetSize(), wxSize(512, 512));
    int differing = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            differing += shown.GetRed(x, y) != expected.GetRed(x, y) ||
                         shown.GetGreen(x, y) != expected.GetGreen(x, y) ||
                         shown.GetBlue(x, y) != expected.GetBlue(x, y);
    EXPECT_EQ(differing, 0) << "of 512 x 512 preview pixels differ on the screen";
    // The colours themselves, at the centre of each band of the top half.
    for (int band = 0; band < 6; ++band) {
        const int x = (2 * band + 1) * 512 / 12;
        EXPECT_EQ(shown.GetRed(x, 100), bands[band].r) << "band " << band;
        EXPECT_EQ(shown.GetGreen(x, 100), bands[band].g) << "band " << band;
        EXPECT_EQ(shown.GetBlue(x, 100), bands[band].b) << "band " << band;
    }
}
#endif

TEST(LoadMask, RefusedFileLeavesNoMaskAndSaysSo) {
    TempDir dir;
    const std::string good = dir.path("good.bmp");
    const std::string bad = dir.path("not a picture.bmp");
    writeBmp(good, 4, 4, [](int, int) { return Rgb{255, 255, 255}; });
    std::ofstream(bad) << "this is text";
    loadMask(good);
    expectLoaded(good);

    loadMask(bad);
    expectRefused(bad, takeErrors());
    // Every later command sees no mask.
    refresh();
    EXPECT_EQ(labelText(ID_SQUARESIZE), "Square Size: inf m");
    EXPECT_EQ(labelText(ID_OBJECTS), "Objects: 0");
}

namespace {

// Whether the dialog's filter `index` shows a file of this name: on GTK as
// GTK's own filter that the dialog was given decides it; on Windows as
// Windows matches a pattern of the filter to a name (without regard to case).
bool shows(wxFileDialog& dialog, int index, const wxString& name) {
#ifdef __WXGTK__
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog.GetHandle()));
    bool shown = false;
    if (GSList* at = g_slist_nth(filters, static_cast<guint>(index))) {
        GtkFileFilterInfo info{};
        info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
        const wxScopedCharBuffer utf8 = name.utf8_str();
        info.display_name = info.filename = utf8.data();
        shown = gtk_file_filter_filter(GTK_FILE_FILTER(at->data), &info);
    } else {
        ADD_FAILURE() << "the dialog has no filter " << index;
    }
    g_slist_free(filters);
    return shown;
#else
    wxArrayString descriptions, patterns;
    wxParseCommonDialogsFilter(dialog.GetWildcard(), descriptions, patterns);
    if (static_cast<size_t>(index) >= patterns.size()) {
        ADD_FAILURE() << "the dialog has no filter " << index;
        return false;
    }
    for (const wxString& pattern : wxSplit(patterns[index], ';'))
        if (PathMatchSpecW(name.wc_str(), pattern.wc_str())) return true;
    return false;
#endif
}

}  // namespace

// Load Mask offers BMP and PNG masks together and opens with them, then
// each format alone and every file; a name in capitals or mixed case shows
// as a lower-case one does, and nothing else passes for a mask.
TEST(LoadMask, DialogShowsBmpAndPngMasksInAnyCase) {
    const std::unique_ptr<wxFileDialog> dialog = velstra2FrmAccess::openDialog(frame());
    EXPECT_EQ(dialog->GetMessage(), "Load Mask File");
    EXPECT_EQ(dialog->GetFilterIndex(), 0);
    wxArrayString descriptions, patterns;
    ASSERT_EQ(wxParseCommonDialogsFilter(dialog->GetWildcard(), descriptions, patterns), 4) << dialog->GetWildcard();
    EXPECT_EQ(descriptions[0], "Masks (*.bmp;*.png)");
    EXPECT_EQ(descriptions[1], "BMP images (*.bmp)");
    EXPECT_EQ(descriptions[2], "PNG images (*.png)");
    EXPECT_TRUE(descriptions[3].StartsWith("All files")) << descriptions[3];

    const struct {
        const char* name;
        bool bmp, png;
    } names[] = {
        {"mask.bmp", true, false},  {"MASK.BMP", true, false},  {"Mask.Bmp", true, false},
        {"mask.png", false, true},  {"MASK.PNG", false, true},  {"mask.pNg", false, true},
        {"mask.txt", false, false}, {"mask.jpg", false, false}, {"mask.bmp.txt", false, false},
        {"mask.pngs", false, false}, {"bmp", false, false},     {"mask_png", false, false},
    };
    for (const auto& row : names) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shows(*dialog, 0, row.name), row.bmp || row.png);
        EXPECT_EQ(shows(*dialog, 1, row.name), row.bmp);
        EXPECT_EQ(shows(*dialog, 2, row.name), row.png);
        EXPECT_TRUE(shows(*dialog, 3, row.name));
    }
}

// A PNG chosen in the dialog loads like a BMP: the raster holds its
// pixels by the PNG rule (16-bit samples keep their top 8 bits), the preview
// is scaled from it; a damaged PNG is refused with its reason.
TEST(LoadMask, APngLoadsLikeABmp) {
    TempDir dir;
    const int n = 40;
    std::vector<std::vector<std::uint8_t>> rows(n);
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (const int v : {x * 6, y * 6, (x * y) % 256}) {
                rows[y].insert(rows[y].end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(x + y)});
                expected.push_back(static_cast<std::uint8_t>(v));
            }
    const std::vector<std::uint8_t> file = velstra2::test::pngOf(n, rows, 16, 2);
    const std::string png = dir.path("mask16.png");
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    loadMask(png);
    expectLoaded(png);
    EXPECT_EQ(std::vector<std::uint8_t>(velstra2FrmAccess::mask(frame()).GetData(),
                                        velstra2FrmAccess::mask(frame()).GetData() + 3 * n * n),
              expected);
    refresh(1, "400", "6");
    EXPECT_EQ(labelText(ID_SQUARESIZE), "Square Size: 10.000000 m");
    long greenObjects = 0;  // green is y * 6 in every column
    for (int y = 0; y < n; ++y) greenObjects += n * (y * 6 * 6 / 255);
    EXPECT_EQ(labelText(ID_OBJECTS), "Objects: " + std::to_string(greenObjects));

    const std::string cut = dir.path("cut.png");
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 100);
    loadMask(cut);
    const std::vector<wxString> errors = takeErrors();
    expectRefused(cut, errors);
    if (!errors.empty()) {
        EXPECT_NE(text(errors[0]).find("the file ends before its pixels do"), std::string::npos);
    }
    EXPECT_TRUE(takeErrors().empty());
}

// The error reaches the person in the toolkit's error box.
TEST(LoadMask, RefusalIsShownInTheToolkitsErrorBox) {
    TempDir dir;
    const std::string bad = dir.path("empty.bmp");
    std::ofstream{bad};
    wxLog* capture = wxLog::SetActiveTarget(new wxLogGui);
    loadMask(bad);
    SeenMessage box;
    wxTEST_DIALOG(wxLog::FlushActive(), ExpectMessage(&box));
    delete wxLog::SetActiveTarget(capture);
    EXPECT_NE(text(box.message).find(bad), std::string::npos) << text(box.message);
    EXPECT_TRUE(box.style & wxICON_ERROR);
}

// Every file of the BMP corpus: good ones load; questionable and bad ones
// load or are refused with a message; none asserts or crashes.
TEST(LoadMask, EveryCorpusFileLoadsOrIsRefused) {
    namespace fs = std::filesystem;
    if (!fs::exists(bmpSuite())) GTEST_SKIP() << "no BMP corpus at " << bmpSuite();
    int loaded = 0, refused = 0;
    for (const char* group : {"g", "q", "b"}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(bmpSuite() / group)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            loadMask(file.string());
            const std::vector<wxString> errors = takeErrors();
            if (errors.empty()) {
                expectLoaded(file.string());
                ++loaded;
            } else {
                EXPECT_NE(group, std::string("g")) << "a good file was refused: " << text(errors[0]);
                expectRefused(file.string(), errors);
                ++refused;
            }
        }
    }
    std::printf("corpus through Load Mask: %d loaded, %d refused\n", loaded, refused);
    EXPECT_EQ(loaded + refused, 88);
}

TEST(Refresh, SquareSizeAndCountForEachChannel) {
    TempDir dir;
    const std::string path = dir.path("channels.bmp");
    // Red everywhere 255; green 255 in the left half; blue 128 (below 255).
    writeBmp(path, 4, 4, [](int x, int) { return Rgb{255, std::uint8_t(x < 2 ? 255 : 0), 128}; });
    loadMask(path);

    const struct {
        int channel;
        const char* landmass;
        const char* preview;
        const char* square;
        const char* objects;
    } rows[] = {
        {0, "2048", "10", "Square Size: 512.000000 m", "Objects: 160"},
        {1, "2048", "10", "Square Size: 512.000000 m", "Objects: 80"},
        {2, "2048", "10", "Square Size: 512.000000 m", "Objects: 80"},  // 128 * 10 / 255 = 5 per pixel
        {2, "2048", "1", "Square Size: 512.000000 m", "Objects: 0"},
        {0, "2000", "1", "Square Size: 500.000000 m", "Objects: 16"},
        {0, "3", "100", "Square Size: 0.750000 m", "Objects: 1600"},
        {0, "500000", "1", "Square Size: 125000.000000 m", "Objects: 16"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.channel) + " " + row.landmass + " " + row.preview);
        refresh(row.channel, row.landmass, row.preview);
        EXPECT_EQ(labelText(ID_SQUARESIZE), row.square);
        EXPECT_EQ(labelText(ID_OBJECTS), row.objects);
    }

    // Nothing changes until Refresh is pressed.
    control<wxChoice>(ID_REFRESHCHOICE)->SetSelection(1);
    typeSpin(ID_PREVIEWDENS, "7");
    EXPECT_EQ(labelText(ID_OBJECTS), rows[std::size(rows) - 1].objects);
}

TEST(Refresh, DecimalPointWhateverTheLocale) {
    TempDir dir;
    const std::string path = dir.path("w.bmp");
    writeBmp(path, 1024, 1, [](int, int) { return Rgb{255, 255, 255}; });
    loadMask(path);
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) comma = comma || std::setlocale(LC_NUMERIC, name);
    refresh(0, "2000", "1");
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(labelText(ID_SQUARESIZE), "Square Size: 1.953125 m");
}

// What a person can type into a spin control (GTK takes digits and a sign
// only) is read by the rule: clamped to the range, nothing read as the
// minimum. Seen through Refresh on a 4 x 4 white mask, where the square is
// L / 4 and the count 16 x d; the rule's other cases are in
// spin_reading_test.cpp.
TEST(SpinControls, ReadByTheRuleWhateverIsTyped) {
    TempDir dir;
    const std::string path = dir.path("white.bmp");
    writeBmp(path, 4, 4, [](int, int) { return Rgb{255, 255, 255}; });
    loadMask(path);

    const struct {
        const char* typed;
        int landmass;  // 2..500000
        int density;   // 1..100
    } rows[] = {
        {"40", 40, 40},  {"2048", 2048, 100}, {"", 2, 1},   {"-5", 2, 1},
        {"0", 2, 1},     {"99999999999999", 500000, 100},   {"+7", 7, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("typed \"") + row.typed + "\"");
        refresh(0, row.typed, row.typed);
        char square[64];
        std::snprintf(square, sizeof square, "Square Size: %.6f m", row.landmass / 4.0);
        EXPECT_EQ(labelText(ID_SQUARESIZE), square);
        EXPECT_EQ(labelText(ID_OBJECTS), "Objects: " + std::to_string(16 * row.density));

#ifdef __WXGTK__
        // GTK parses the field itself when it loses the focus; the value it
        // keeps must follow the same rule.
        for (int id : {ID_LANDMASSWIDTH, ID_PREVIEWDENS})
            gtk_spin_button_update(GTK_SPIN_BUTTON(control<wxSpinCtrl>(id)->GetHandle()));
        EXPECT_EQ(control<wxSpinCtrl>(ID_LANDMASSWIDTH)->GetValue(), row.landmass);
        EXPECT_EQ(control<wxSpinCtrl>(ID_PREVIEWDENS)->GetValue(), row.density);
        click(ID_REFRESHINFO);
        EXPECT_EQ(labelText(ID_OBJECTS), "Objects: " + std::to_string(16 * row.density));
#endif
    }
}

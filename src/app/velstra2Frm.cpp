#include "velstra2Frm.h"

#include <algorithm>
#include <climits>
#include <optional>

#include <wx/intl.h>
#include <wx/settings.h>

#include "engine/mask/mask_file.h"
#include "engine/texts.h"
#include "engine/version.h"

#include "gtk_form.h"
#include "preview.h"
#include "progress_pacer.h"
#include "spin_reading.h"
#include "system_text.h"
#include "window_ids.h"

using velstra2::fileMessage;
using velstra2::fileSystemBytes;
using velstra2::fromSystemBytes;
using velstra2::systemBytes;
using velstra2::typeFileName;

namespace {

// Where the layout ends in the client area (the right and bottom edges of the
// two outer group boxes), and the margin the layout keeps on its left.
constexpr int kLayoutRight = 858;
constexpr int kLayoutBottom = 580;
constexpr int kLayoutMargin = 3;

// The smallest font the labels are set in to fit the layout, and the room
// kept between a label and the control after it.
constexpr double kSmallestFont = 6.0;
constexpr int kLabelGap = 2;

// The Load Mask dialog's filters: BMP and PNG masks together (the first, so
// the dialog opens with it), each format alone, and every file. GTK matches
// its patterns case-sensitively, so there each letter names both cases and
// MASK.PNG or Mask.Bmp shows as mask.png does; Windows' dialog matches
// without regard to case and would take the brackets as letters of the name.
#ifdef __WXGTK__
const wxChar* const kMaskWildcard = wxT("Masks (*.bmp;*.png)|*.[bB][mM][pP];*.[pP][nN][gG]|")
    wxT("BMP images (*.bmp)|*.[bB][mM][pP]|PNG images (*.png)|*.[pP][nN][gG]|All files (*)|*");
#else
const wxChar* const kMaskWildcard = wxT("Masks (*.bmp;*.png)|*.bmp;*.png|")
    wxT("BMP images (*.bmp)|*.bmp|PNG images (*.png)|*.png|All files (*.*)|*.*");
#endif

// ---------------------------------------------------------------------------
// Text between the window and the engine
// ---------------------------------------------------------------------------

// The first line of a text field: the type name.
wxString firstLine(const wxString& text) {
    const size_t end = text.find_first_of(wxT("\r\n"));
    return end == wxString::npos ? text : text.Left(end);
}

// A spin control of the form, at its place. Windows' up-down control moves
// its text field when the two are joined (Wine by the width of the arrows),
// and the toolkit then places the whole control from the moved field; it is
// put back where the form has it.
wxSpinCtrl* newSpin(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos, const wxSize& size,
                    int min, int max, int initial) {
    auto* spin = new wxSpinCtrl(parent, id, text, pos, size, wxBORDER_SUNKEN, min, max, initial, wxT("wxSpinCtrl"));
#ifdef __WXMSW__
    spin->SetSize(wxRect(pos, size));
#endif
    return spin;
}

// A progress dialog for a list, as the form has it.
velstra2::ProgressDialog* newSavingDialog(wxWindow* parent) {
    return new velstra2::ProgressDialog(
        wxT("Saving..."), wxT(""), 100, parent,
        wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_SMOOTH);
}

// The message for a list written in full, the type name readable whatever
// bytes it was written in.
wxString savedMessage(std::int64_t written, const wxString& type) {
    return wxString::FromUTF8(velstra2::savedText(written, type.utf8_string()));
}

wxString decimal(std::int64_t v) { return wxString::Format(wxT("%lld"), static_cast<long long>(v)); }

}  // namespace

// ---------------------------------------------------------------------------
// Event table
// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(velstra2Frm, wxFrame)
    EVT_CLOSE(velstra2Frm::OnClose)
    EVT_ACTIVATE(velstra2Frm::velstra2FrmActivate)
    EVT_BUTTON(ID_GENERATE2, velstra2Frm::Generate2Click)
    EVT_MENU(ID_MNU_EXIT_1003, velstra2Frm::exit1003Click)
    EVT_MENU(ID_MNU_ABOUT_1004, velstra2Frm::about1004Click)
    EVT_BUTTON(ID_GENERATELIST, velstra2Frm::generateListClick)
    EVT_BUTTON(ID_REFRESHINFO, velstra2Frm::refreshInfoClick)
    EVT_BUTTON(ID_LOADIMAGE, velstra2Frm::loadImageClick)
wxEND_EVENT_TABLE()

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

velstra2Frm::velstra2Frm(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, wxT("frame")) {
    CreateGUIControls();
    chooseSaveDir = [this](wxString& folder) { return getSaveDir->choose(folder); };
}

velstra2Frm::~velstra2Frm() = default;

void velstra2Frm::CreateGUIControls() {
    velstra2::compactFormControls(this);
    const wxColour menuColour = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);

    WxStatusBar1 = new wxStatusBar(this, ID_WXSTATUSBAR1, wxST_SIZEGRIP, wxT("statusBar"));
    WxStatusBar1->SetFieldsCount(2);
    WxStatusBar1->SetStatusText(wxT("Welcome to Velstra2"), 0);
    WxStatusBar1->SetStatusText(wxT(""), 1);
    const int WxStatusBar1_Widths[2] = {150, -1};
    WxStatusBar1->SetStatusWidths(2, WxStatusBar1_Widths);

    WxStaticBox1 = new wxStaticBox(this, ID_WXSTATICBOX1, wxT("Mask Image"), wxPoint(3, 8), wxSize(527, 572), 0,
                                   wxT("groupBox"));

    imageFrame = new velstra2::PreviewBitmap(this, ID_IMAGEFRAME, wxPoint(11, 25), wxSize(512, 512),
                                             wxALWAYS_SHOW_SB, wxT("staticBitmap"));
    imageFrame->Enable(false);

    loadImage = new wxButton(this, ID_LOADIMAGE, wxT("Load Mask"), wxPoint(404, 546), wxSize(119, 26), 0,
                             wxDefaultValidator, wxT("loadImage"));
    loadImage->SetToolTip(wxT("Load mask image BMP."));
    loadImage->SetBackgroundColour(menuColour);

    WxStaticBox2 = new wxStaticBox(this, ID_WXSTATICBOX2, wxT("Parameters"), wxPoint(535, 7), wxSize(323, 572), 0,
                                   wxT("groupBox"));

    landMassWidth = newSpin(this, ID_LANDMASSWIDTH, wxT("2048"), wxPoint(690, 33), wxSize(97, 24),
                            velstra2::kMinLandmass, velstra2::kMaxLandmass, 2048);

    WxStaticText1 = new wxStaticText(this, ID_WXSTATICTEXT1, wxT("Landmass Dimension"), wxPoint(568, 36),
                                     wxDefaultSize, 0, wxT("WxStaticText1"));

    WxStaticText2 = new wxStaticText(this, ID_WXSTATICTEXT2, wxT("(m)"), wxPoint(790, 36), wxDefaultSize, 0,
                                     wxT("WxStaticText2"));

    WxStaticBox5 = new wxStaticBox(this, ID_WXSTATICBOX5, wxT("Monochrome"), wxPoint(544, 67), wxSize(306, 149), 0,
                                   wxT("groupBox"));
    WxStaticBox5->SetBackgroundColour(menuColour);

    WxStaticText3 = new wxStaticText(this, ID_WXSTATICTEXT3, wxT("Object Type"), wxPoint(584, 84), wxDefaultSize, 0,
                                     wxT("WxStaticText3"));

    objectType = new wxTextCtrl(this, ID_OBJECTTYPE, wxT(""), wxPoint(584, 100), wxSize(242, 24), 0,
                                wxDefaultValidator, wxT("objectType"));

    WxStaticText4 = new wxStaticText(this, ID_WXSTATICTEXT4, wxT("Density (Maximum objects/px)"), wxPoint(584, 143),
                                     wxDefaultSize, 0, wxT("WxStaticText4"));

    density = newSpin(this, ID_DENSITY, wxT("1"), wxPoint(753, 139), wxSize(50, 24),
                      velstra2::kMinDensity, velstra2::kMaxDensity, 1);

    WxStaticBox3 = new wxStaticBox(this, ID_WXSTATICBOX3, wxT("Information"), wxPoint(544, 218), wxSize(305, 106), 0,
                                   wxT("groupBox"));

    squareSize = new wxStaticText(this, ID_SQUARESIZE, wxT("Square Size:"), wxPoint(555, 251), wxDefaultSize, 0,
                                  wxT("squareSize"));

    objects = new wxStaticText(this, ID_OBJECTS, wxT("Objects: "), wxPoint(555, 271), wxDefaultSize, 0,
                               wxT("objects"));

    refreshInfo = new wxButton(this, ID_REFRESHINFO, wxT("Refresh"), wxPoint(555, 291), wxSize(74, 24), 0,
                               wxDefaultValidator, wxT("refreshInfo"));
    refreshInfo->SetBackgroundColour(menuColour);

    generateList = new wxButton(this, ID_GENERATELIST, wxT("Generate object list."), wxPoint(584, 176),
                                wxSize(240, 33), 0, wxDefaultValidator, wxT("generateList"));
    generateList->SetBackgroundColour(menuColour);

    WxStaticBox4 = new wxStaticBox(this, ID_WXSTATICBOX4, wxT("Multi - Channel"), wxPoint(544, 326),
                                   wxSize(306, 218), 0, wxT("groupBox"));
    WxStaticBox4->SetBackgroundColour(menuColour);

    // The toolkit's progress dialog shows itself when it is created.
    WxProgressDialog = newSavingDialog(this);
    WxProgressDialog->Hide();

    WxSaveObjList =
        std::make_unique<velstra2::RememberedFileDialog>(this, wxT("Save Object List"), wxT("*.txt"), wxFD_SAVE);

    WxMenuBar1 = new wxMenuBar();
    wxMenu* ID_MNU_FILE_1001_Mnu_Obj = new wxMenu();
    ID_MNU_FILE_1001_Mnu_Obj->Append(ID_MNU_EXIT_1003, wxT("E&xit"), wxT(""), wxITEM_NORMAL);
    WxMenuBar1->Append(ID_MNU_FILE_1001_Mnu_Obj, wxT("&File"));
    wxMenu* ID_MNU_HELP_1002_Mnu_Obj = new wxMenu();
    ID_MNU_HELP_1002_Mnu_Obj->Append(ID_MNU_ABOUT_1004, wxT("A&bout"), wxT(""), wxITEM_NORMAL);
    WxMenuBar1->Append(ID_MNU_HELP_1002_Mnu_Obj, wxT("&Help"));
    SetMenuBar(WxMenuBar1);

    WxOpenMask = std::make_unique<velstra2::RememberedFileDialog>(this, wxT("Load Mask File"), kMaskWildcard,
                                                                  wxFD_OPEN | wxFD_FILE_MUST_EXIST);

    WxStaticText5 = new wxStaticText(this, ID_WXSTATICTEXT5, wxT("R: "), wxPoint(562, 382), wxDefaultSize, 0,
                                     wxT("WxStaticText5"));
    WxStaticText5->SetBackgroundColour(menuColour);

    WxStaticText6 = new wxStaticText(this, ID_WXSTATICTEXT6, wxT("Type"), wxPoint(634, 360), wxDefaultSize, 0,
                                     wxT("WxStaticText6"));
    WxStaticText6->SetBackgroundColour(menuColour);

    WxStaticText7 = new wxStaticText(this, ID_WXSTATICTEXT7, wxT("Density"), wxPoint(778, 360), wxDefaultSize, 0,
                                     wxT("WxStaticText7"));
    WxStaticText7->SetBackgroundColour(menuColour);

    rChannelType = new wxTextCtrl(this, ID_RCHANNELTYPE, wxT(""), wxPoint(581, 379), wxSize(189, 24), 0,
                                  wxDefaultValidator, wxT("rChannelType"));

    rChannelDens = newSpin(this, ID_RCHANNELDENS, wxT("1"), wxPoint(776, 379), wxSize(50, 24),
                           velstra2::kMinDensity, velstra2::kMaxDensity, 1);

    WxStaticText8 = new wxStaticText(this, ID_WXSTATICTEXT8, wxT("G: "), wxPoint(562, 410), wxDefaultSize, 0,
                                     wxT("WxStaticText8"));
    WxStaticText8->SetBackgroundColour(menuColour);

    gChannelType = new wxTextCtrl(this, ID_GCHANNELTYPE, wxT(""), wxPoint(581, 407), wxSize(189, 24), 0,
                                  wxDefaultValidator, wxT("gChannelType"));

    gChannelDens = newSpin(this, ID_GCHANNELDENS, wxT("1"), wxPoint(776, 407), wxSize(50, 24),
                           velstra2::kMinDensity, velstra2::kMaxDensity, 1);

    WxStaticText9 = new wxStaticText(this, ID_WXSTATICTEXT9, wxT("B: "), wxPoint(562, 438), wxDefaultSize, 0,
                                     wxT("WxStaticText9"));
    WxStaticText9->SetBackgroundColour(menuColour);

    bChannelType = new wxTextCtrl(this, ID_BCHANNELTYPE, wxT(""), wxPoint(581, 435), wxSize(189, 24), 0,
                                  wxDefaultValidator, wxT("bChannelType"));

    bChannelDens = newSpin(this, ID_BCHANNELDENS, wxT("1"), wxPoint(776, 435), wxSize(50, 24),
                           velstra2::kMinDensity, velstra2::kMaxDensity, 1);

    Generate2 = new wxButton(this, ID_GENERATE2, wxT("Generate multi channel object lists."), wxPoint(562, 466),
                             wxSize(264, 33), 0, wxDefaultValidator, wxT("Generate2"));
    Generate2->SetBackgroundColour(menuColour);

    wxArrayString arrayStringFor_refreshChoice;
    arrayStringFor_refreshChoice.Add(wxT("Red"));
    arrayStringFor_refreshChoice.Add(wxT("Green"));
    arrayStringFor_refreshChoice.Add(wxT("Blue"));
    refreshChoice = new wxChoice(this, ID_REFRESHCHOICE, wxPoint(757, 230), wxSize(86, 23),
                                 arrayStringFor_refreshChoice, 0, wxDefaultValidator, wxT("refreshChoice"));
    refreshChoice->SetSelection(0);

    WxStaticText10 = new wxStaticText(this, ID_WXSTATICTEXT10, wxT("Channel: "), wxPoint(700, 232), wxDefaultSize,
                                      0, wxT("WxStaticText10"));
    WxStaticText10->SetBackgroundColour(menuColour);

    getSaveDir = std::make_unique<velstra2::RememberedDirDialog>(this, wxT("Choose a directory"), 0);

    WxStaticText11 = new wxStaticText(this, ID_WXSTATICTEXT11, wxT("Preview Density: "), wxPoint(696, 295),
                                      wxDefaultSize, 0, wxT("WxStaticText11"));

    previewDens = newSpin(this, ID_PREVIEWDENS, wxT("1"), wxPoint(792, 291), wxSize(50, 24),
                          velstra2::kMinDensity, velstra2::kMaxDensity, 1);

    for (wxSpinCtrl* spin : {landMassWidth, density, rChannelDens, gChannelDens, bChannelDens, previewDens})
        velstra2::useSpinReadingRule(spin);

    SetStatusBar(WxStatusBar1);
    SetTitle(wxT("Velstra2"));
    SetIcon(wxNullIcon);
    SetSize(6, 4, 883, 659);
    fitFont();
    fitLayout();
    Center(wxBOTH);
    SetBackgroundColour(menuColour);

    maskImage = std::make_unique<wxImage>();
    maskDispImage = std::make_unique<wxImage>();

    sizeProgressDialog();
}

// GTK keeps a window without a resizable border at the size its contents
// ask for, so the dialog's 500 x 200 is asked for as its smallest size too.
void velstra2Frm::sizeProgressDialog() {
    const wxSize size(500, 200);
    WxProgressDialog->SetMinSize(size);
    WxProgressDialog->SetSize(size);
}

void velstra2Frm::fitFont() {
    // Each label and where the next control on its row begins (or the group's
    // frame ends).
    const struct {
        wxStaticText* label;
        int end;
    } rows[] = {
        {WxStaticText1, 690},  {WxStaticText2, 850},  {WxStaticText3, 826},  {WxStaticText4, 753},
        {squareSize, 849},     {objects, 849},        {WxStaticText10, 757}, {WxStaticText11, 792},
        {WxStaticText5, 581},  {WxStaticText6, 776},  {WxStaticText7, 850},  {WxStaticText8, 581},
        {WxStaticText9, 581},
    };
    wxFont font = GetFont();
    const double systemSize = font.GetFractionalPointSize();
    for (double size = systemSize; size >= kSmallestFont; size -= 0.5) {
        font.SetFractionalPointSize(size);
        bool fits = true;
        for (const auto& row : rows) {
            int width = 0;
            GetTextExtent(row.label->GetLabel(), &width, nullptr, nullptr, nullptr, &font);
            fits = fits && row.label->GetPosition().x + width + kLabelGap <= row.end;
        }
        if (fits) break;
    }
    if (font.GetFractionalPointSize() == systemSize) return;
    for (wxWindow* child : GetChildren()) {
        if (child->IsTopLevel()) continue;
        child->SetFont(font);
        // GTK applies the font to the widget later; the label's own size
        // follows its text in the new font now.
        if (wxStaticText* label = dynamic_cast<wxStaticText*>(child))
            label->SetSize(label->GetTextExtent(label->GetLabel()));
    }
}

void velstra2Frm::fitLayout() {
    const wxSize client = GetClientSize();
    const wxSize grow(std::max(0, kLayoutRight + kLayoutMargin - client.x),
                      std::max(0, kLayoutBottom + kLayoutMargin - client.y));
    if (grow.x > 0 || grow.y > 0) SetSize(GetSize() + grow);
}

// ---------------------------------------------------------------------------
// The window itself: close, Exit, About
// ---------------------------------------------------------------------------

void velstra2Frm::OnClose(wxCloseEvent&) { Destroy(); }

// Deliberately empty and not skipped: the toolkit's own activation handling
// does not run.
void velstra2Frm::velstra2FrmActivate(wxActivateEvent&) {}

void velstra2Frm::exit1003Click(wxCommandEvent&) { Close(true); }

void velstra2Frm::about1004Click(wxCommandEvent&) {
    wxMessageBox(wxT("Velstra2 ") wxT(VELSTRA2_VERSION) wxT(", object lists from mask images, by the Velstra2 developers, 2026."),
                 wxT("About Velstra2"), wxOK | wxICON_INFORMATION, this);
}

// ---------------------------------------------------------------------------
// Mask and information
// ---------------------------------------------------------------------------

velstra2::MaskView velstra2Frm::maskView() const {
    if (!maskImage->IsOk()) return {};
    return velstra2::MaskView{maskImage->GetData(), maskImage->GetWidth(), maskImage->GetHeight()};
}

int velstra2Frm::spinValue(const wxSpinCtrl* spin) {
    return velstra2::spinValueFromText(spin->GetTextValue().utf8_string(), spin->GetMin(), spin->GetMax());
}

void velstra2Frm::loadImageClick(wxCommandEvent&) {
    wxString path;
    if (!WxOpenMask->choose(path)) return;
    WxStatusBar1->SetStatusText(wxT("Loading Image..."), 0);
    // The mask being replaced goes first. A load replaces both images, or
    // leaves both empty when the file cannot be read, so the old mask is not
    // needed while the new one is read; its memory (192 MiB for 8192 x 8192)
    // is then at hand for the new one instead of being held twice.
    maskImage->Destroy();
    maskPixels = velstra2::MaskRaster();
    const std::string pathBytes = fileSystemBytes(path);
    try {
        velstra2::MaskRaster raster = velstra2::readMaskFile(pathBytes);
        const std::int64_t width = raster.width(), height = raster.height();
        if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
            throw velstra2::MaskFileError("\"" + pathBytes + "\" has no usable picture size.");
        // The image shows the decoded block without taking it over (static
        // data): no copy of the full mask. The raster that holds it lives in
        // maskPixels as long as the image uses it.
        maskImage->SetData(const_cast<unsigned char*>(raster.data()), static_cast<int>(width),
                           static_cast<int>(height), true);
        maskPixels = std::move(raster);
    } catch (const std::exception& e) {
        maskDispImage->Destroy();
        imageFrame->SetBitmap(wxNullBitmap);
        WxStatusBar1->SetStatusText(wxT("Mask Not Loaded"), 0);
        wxLogError(wxT("%s"), fileMessage(e.what(), pathBytes, path));
        return;
    }

    // The preview is the same picture, so it is scaled from the mask rather
    // than read from the file a second time.
    *maskDispImage = velstra2::previewImage(*maskImage);
    imageFrame->SetBitmap(wxBitmap(*maskDispImage));
    WxStatusBar1->SetStatusText(wxT("Mask Loaded"), 0);
}

void velstra2Frm::refreshInfoClick(wxCommandEvent&) {
    velstra2::Channel channel = velstra2::Channel::Red;
    if (refreshChoice->GetSelection() == 1) channel = velstra2::Channel::Green;
    if (refreshChoice->GetSelection() == 2) channel = velstra2::Channel::Blue;
    const velstra2::InformationTexts texts =
        velstra2::informationTexts(maskView(), spinValue(landMassWidth), channel, spinValue(previewDens));
    squareSize->SetLabel(fromSystemBytes(texts.squareSize));
    objects->SetLabel(fromSystemBytes(texts.objects));
}

// ---------------------------------------------------------------------------
// Object lists
// ---------------------------------------------------------------------------

// wx 3.2's progress dialog is not reusable: it disables the other windows
// only when it is created and re-enables them for good at its first hide, and
// after reaching its maximum once it ignores the maximum and no longer hides
// itself. Each list therefore gets a fresh dialog with the same title, style
// and size; the last one stays (hidden) until the next list.
void velstra2Frm::newProgressDialog() {
    delete WxProgressDialog;
    WxProgressDialog = newSavingDialog(this);
    sizeProgressDialog();
}

bool velstra2Frm::writeList(velstra2::Channel channel, int density, const wxString& typeField,
                            const std::string& path, const wxString& shownPath,
                            const std::function<wxString(std::int64_t, std::int64_t)>& progressText) {
    const wxString type = firstLine(typeField);
    const std::string typeBytes = systemBytes(type);

    velstra2::ListRequest request;
    request.mask = maskView();
    request.channel = channel;
    request.density = density;
    request.landmass = spinValue(landMassWidth);
    request.type = typeBytes;
    request.path = path;
    request.mode = velstra2::ListMode::EveryLine;

    std::optional<velstra2::ProgressPacer> pacer;
    const velstra2::ListOutcome outcome =
        velstra2::writeObjectList(request, objectRand, [&](std::int64_t written, std::int64_t total) {
            if (!pacer) {
                // Called once before the file is created: the list will be written.
                newProgressDialog();
                pacer.emplace(total);
                return;
            }
            if (pacer->due(written))
                WxProgressDialog->Update(velstra2::ProgressPacer::percent(written, total),
                                         progressText(written, total));
        });
    // Hiding also gives the input back to the other windows.
    if (WxProgressDialog->IsShown()) WxProgressDialog->Hide();

    if (outcome.ok()) {
        WxStatusBar1->SetStatusText(savedMessage(outcome.written, type), 1);
        return true;
    }

    wxString message = fileMessage(outcome.error, path, shownPath);
    if (!outcome.created && !pacer) message = wxT("Cannot write \"") + shownPath + wxT("\": ") + message;
    wxLogError(wxT("%s"), message);
    WxStatusBar1->SetStatusText(wxT("List \"") + type + wxT("\" not saved (") + decimal(outcome.written) +
                                    wxT(" of ") + decimal(outcome.total) + wxT(" object(s) written)."),
                                1);
    return false;
}

void velstra2Frm::generateListClick(wxCommandEvent&) {
    wxString path;
    if (!WxSaveObjList->choose(path)) return;
    writeList(velstra2::Channel::Red, spinValue(density), objectType->GetValue(), fileSystemBytes(path), path,
              [](std::int64_t written, std::int64_t total) {
                  return wxString::FromUTF8(velstra2::generatingText(written, total));
              });
}

void velstra2Frm::Generate2Click(wxCommandEvent&) {
    wxString folder;
    if (!chooseSaveDir(folder)) return;

    // Paths and densities are fixed before any file is written; each type
    // name is read again when its channel starts. A file is named by the
    // same bytes as the type name in its lines.
    wxTextCtrl* const typeFields[3] = {rChannelType, gChannelType, bChannelType};
    const std::string folderBytes = fileSystemBytes(folder) + static_cast<char>(wxFILE_SEP_PATH);
    wxString shownPaths[3];
    std::string paths[3];
    for (int i = 0; i < 3; ++i) {
        const wxString type = firstLine(typeFields[i]->GetValue());
        shownPaths[i] = folder + wxFILE_SEP_PATH + type + wxT(".txt");
        paths[i] = folderBytes + typeFileName(type) + ".txt";
    }
    const int densities[3] = {spinValue(rChannelDens), spinValue(gChannelDens), spinValue(bChannelDens)};

    for (int i = 0; i < 3; ++i) {
        const std::string file = velstra2::fileOfText(static_cast<std::size_t>(i) + 1, 3);
        writeList(static_cast<velstra2::Channel>(i), densities[i], typeFields[i]->GetValue(), paths[i],
                  shownPaths[i], [&file](std::int64_t written, std::int64_t total) {
                      return wxString::FromUTF8(file + velstra2::generatingText(written, total));
                  });
    }
}

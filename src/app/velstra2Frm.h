// The main window: every control at its fixed place, and the command handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/wx.h>
#include <wx/progdlg.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>

#include "engine/mask/mask_file.h"
#include "engine/place/generator.h"
#include "engine/write/list_job.h"

#include "preview.h"
#include "remembered_dialogs.h"

namespace velstra2 {
// The dialog shown while lists are written: the toolkit's own progress
// dialog, the one GTK has. Windows' native one is a task dialog run by a
// thread of its own that cannot be hidden, resized or shown again, so it
// would stand on screen from the start.
#ifdef __WXMSW__
using ProgressDialog = wxGenericProgressDialog;
#else
using ProgressDialog = wxProgressDialog;
#endif
}  // namespace velstra2

class velstra2Frm : public wxFrame {
public:
    velstra2Frm(wxWindow* parent, wxWindowID id = 1, const wxString& title = wxT("velstra2"),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX);
    virtual ~velstra2Frm();

    void OnClose(wxCloseEvent& event);
    void velstra2FrmActivate(wxActivateEvent& event);
    void exit1003Click(wxCommandEvent& event);
    void about1004Click(wxCommandEvent& event);
    void loadImageClick(wxCommandEvent& event);
    void refreshInfoClick(wxCommandEvent& event);
    void generateListClick(wxCommandEvent& event);
    void Generate2Click(wxCommandEvent& event);

    // Asks for the folder of the three-channel lists: true and the folder when
    // the user confirms. Shows getSaveDir unless replaced (the tests replace
    // it: GTK's directory dialog cannot be answered by a program).
    std::function<bool(wxString& folder)> chooseSaveDir;

private:
    void CreateGUIControls();

    // The labels must end before the control that follows them on their row:
    // where the system font is wider than the one the layout was drawn for,
    // the window's controls take the largest smaller size that fits.
    void fitFont();
    // The whole layout (the group boxes reach x 858, y 580 of the client
    // area) must be visible: grows the outer size where the window system's
    // menu bar, status bar and decorations leave less room than that.
    void fitLayout();

    // The loaded mask as the engine reads it; empty when none is loaded.
    velstra2::MaskView maskView() const;
    // A spin control's value by the window's reading rule (spin_reading.h).
    static int spinValue(const wxSpinCtrl* spin);

    // Writes one list with the progress dialog showing `progressText(n, N)`,
    // reports a failure in the toolkit's error box and the result in status
    // field 1. True when the whole list was written.
    bool writeList(velstra2::Channel channel, int density, const wxString& typeField,
                   const std::string& path, const wxString& shownPath,
                   const std::function<wxString(std::int64_t, std::int64_t)>& progressText);
    // Puts a fresh progress dialog in place of the last one (see the .cpp).
    void newProgressDialog();
    // Gives the progress dialog its size, 500 x 200.
    void sizeProgressDialog();

    // One generator for the whole run, never seeded: each list continues
    // the sequence where the last one stopped.
    velstra2::CrtRand objectRand;

    // Controls, dialogs and images, in the form's declaration order.
    wxSpinCtrl* previewDens;
    wxStaticText* WxStaticText11;
    std::unique_ptr<velstra2::RememberedDirDialog> getSaveDir;
    wxStaticText* WxStaticText10;
    wxChoice* refreshChoice;
    wxButton* Generate2;
    wxSpinCtrl* bChannelDens;
    wxTextCtrl* bChannelType;
    wxStaticText* WxStaticText9;
    wxSpinCtrl* gChannelDens;
    wxTextCtrl* gChannelType;
    wxStaticText* WxStaticText8;
    wxSpinCtrl* rChannelDens;
    wxTextCtrl* rChannelType;
    wxStaticText* WxStaticText7;
    wxStaticText* WxStaticText6;
    wxStaticText* WxStaticText5;
    std::unique_ptr<velstra2::RememberedFileDialog> WxOpenMask;
    wxMenuBar* WxMenuBar1;
    std::unique_ptr<velstra2::RememberedFileDialog> WxSaveObjList;
    velstra2::ProgressDialog* WxProgressDialog;
    wxStaticBox* WxStaticBox4;
    wxButton* generateList;
    wxButton* refreshInfo;
    wxStaticText* objects;
    wxStaticText* squareSize;
    wxStaticBox* WxStaticBox3;
    wxSpinCtrl* density;
    wxStaticText* WxStaticText4;
    wxTextCtrl* objectType;
    wxStaticText* WxStaticText3;
    wxStaticBox* WxStaticBox5;
    wxStaticText* WxStaticText2;
    wxStaticText* WxStaticText1;
    wxSpinCtrl* landMassWidth;
    wxStaticBox* WxStaticBox2;
    wxButton* loadImage;
    velstra2::PreviewBitmap* imageFrame;
    wxStaticBox* WxStaticBox1;
    wxStatusBar* WxStatusBar1;
    std::unique_ptr<wxImage> maskImage;
    std::unique_ptr<wxImage> maskDispImage;
    // The decoded pixels maskImage shows (it does not own them): the
    // decoder's own picture, kept rather than copied.
    velstra2::MaskRaster maskPixels;

    // The tests reach the dialogs and images through this.
    friend struct velstra2FrmAccess;

    wxDECLARE_EVENT_TABLE();
};

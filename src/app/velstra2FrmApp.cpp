#include "velstra2FrmApp.h"

#include "velstra2Frm.h"
#include "window_ids.h"

velstra2FrmApp::~velstra2FrmApp() = default;

// The command line is not parsed (the base OnInit is not called): arguments
// are ignored.
bool velstra2FrmApp::OnInit() {
    velstra2Frm* frame = new velstra2Frm(nullptr, ID_VELSTRA2FRM, wxT("velstra2"), wxDefaultPosition,
                                         wxDefaultSize,
                                         wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show();
    return true;
}

int velstra2FrmApp::OnExit() { return 0; }

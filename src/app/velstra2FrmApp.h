// The application object: creates and shows the main window.
#pragma once

#include <wx/app.h>

class velstra2FrmApp : public wxApp {
public:
    virtual ~velstra2FrmApp();
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(velstra2FrmApp);

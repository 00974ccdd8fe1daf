#include "velstra2FrmApp.h"

#include <clocale>

#include <wx/translation.h>
#include <wx/uilocale.h>

#include "velstra2Frm.h"
#include "window_ids.h"

velstra2FrmApp::~velstra2FrmApp() = default;

namespace {

// The toolkit's own texts (the file and folder choosers, the buttons of its
// message boxes, the progress dialog's labels) follow the user's language.
// The window's own texts are not translated, and numbers keep "." as the
// decimal point whatever the locale.
void speakTheUsersLanguage() {
    wxUILocale::UseDefault();
    std::setlocale(LC_NUMERIC, "C");
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->AddStdCatalog();
}

}  // namespace

// The command line is not parsed (the base OnInit is not called): arguments
// are ignored.
bool velstra2FrmApp::OnInit() {
    speakTheUsersLanguage();
    velstra2Frm* frame = new velstra2Frm(nullptr, ID_VELSTRA2FRM, wxT("velstra2"), wxDefaultPosition,
                                         wxDefaultSize,
                                         wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show();
    return true;
}

int velstra2FrmApp::OnExit() { return 0; }

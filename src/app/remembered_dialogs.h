// The window's file and folder dialogs, made when they are shown.
#pragma once

#include <memory>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/string.h>
#include <wx/window.h>

namespace velstra2 {

// GTK's file chooser watches the folder it shows (inotify) for as long as it
// exists, shown or hidden, and every write to a file in that folder then
// costs the writer a notification: a list written line by line into the
// folder of a kept dialog ran at two thirds of its speed. So a dialog exists
// only while it is shown; what the user expects it to keep between uses, the
// folder and file last chosen, is kept here and given to the next one.
class RememberedFileDialog {
public:
    RememberedFileDialog(wxWindow* parent, const wxString& message, const wxString& wildcard, long style);

    // The dialog as it would show now.
    std::unique_ptr<wxFileDialog> make() const;
    // Shows a fresh dialog modally: true and the chosen path when the user
    // confirms; its folder and file name are then kept for the next time.
    bool choose(wxString& path);

private:
    wxWindow* parent_;
    wxString message_, wildcard_;
    long style_;
    wxString folder_, name_;
};

// The same for the folder dialog: it opens in the folder last chosen.
class RememberedDirDialog {
public:
    RememberedDirDialog(wxWindow* parent, const wxString& message, long style);

    std::unique_ptr<wxDirDialog> make() const;
    bool choose(wxString& folder);

private:
    wxWindow* parent_;
    wxString message_;
    long style_;
    wxString folder_;
};

}  // namespace velstra2

#include "remembered_dialogs.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace velstra2 {

RememberedFileDialog::RememberedFileDialog(wxWindow* parent, const wxString& message, const wxString& wildcard,
                                           long style)
    : parent_(parent), message_(message), wildcard_(wildcard), style_(style) {}

std::unique_ptr<wxFileDialog> RememberedFileDialog::make() const {
    return std::make_unique<wxFileDialog>(parent_, message_, folder_, name_, wildcard_, style_, wxDefaultPosition,
                                          wxDefaultSize, wxT("filedlg"));
}

bool RememberedFileDialog::choose(wxString& path) {
    const std::unique_ptr<wxFileDialog> dialog = make();
    if (dialog->ShowModal() != wxID_OK) return false;
    path = dialog->GetPath();
    const wxFileName chosen(path);
    folder_ = chosen.GetPath();
    name_ = chosen.GetFullName();
    return true;
}

RememberedDirDialog::RememberedDirDialog(wxWindow* parent, const wxString& message, long style)
    : parent_(parent), message_(message), style_(style) {}

// Before a folder is chosen the dialog opens at the working folder (or the
// home folder when that is gone): GTK's chooser given no folder opens in its
// "Recent" view, where a typed folder name leads nowhere.
std::unique_ptr<wxDirDialog> RememberedDirDialog::make() const {
    wxString start = folder_;
    if (start.empty()) start = wxGetCwd();
    if (start.empty() || !wxDirExists(start)) start = wxGetHomeDir();
    return std::make_unique<wxDirDialog>(parent_, message_, start, style_, wxDefaultPosition, wxDefaultSize,
                                         wxT("wxDirCtrl"));
}

bool RememberedDirDialog::choose(wxString& folder) {
    const std::unique_ptr<wxDirDialog> dialog = make();
    if (dialog->ShowModal() != wxID_OK) return false;
    folder = folder_ = dialog->GetPath();
    return true;
}

}  // namespace velstra2

// The folder dialog as it opens, and the window under a German locale whose
// code page is ISO-8859-1 (the GermanLocale tests run in a run of their own,
// LANG=de_DE, and skip elsewhere): type names the code page cannot hold, the
// toolkit's own texts in German, the window's own texts and numbers as ever.
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/spinctrl.h>
#include <wx/stockitem.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "gui_support.h"

namespace {

std::string text(const wxString& s) { return s.utf8_string(); }

#ifdef __WXGTK__
// The text a widget shows: that of the first label inside it (a stock
// button shows its translated label in a label of its own).
std::string shownLabel(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return {};
    std::string found;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr && found.empty(); c = c->next) found = shownLabel(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}
#endif

// What the real folder dialog showed: the folder it opened at and the label
// of its cancel button. Answered with Cancel.
struct SeenFolderDialog {
    wxString message;
    std::string folder;
    std::string cancelLabel;
};

class ExpectFolderDialog : public wxExpectModalBase<wxDirDialog, ExpectFolderDialog> {
public:
    explicit ExpectFolderDialog(SeenFolderDialog* seen) : seen_(seen) {}

protected:
    int OnInvoked(wxDirDialog* dialog) const override {
        seen_->message = dialog->GetMessage();
#ifdef __WXGTK__
        GtkWidget* chooser = dialog->GetHandle();
        // GTK takes the folder in asynchronously: up to 5 s.
        for (int i = 0; i < 1000 && seen_->folder.empty(); ++i) {
            if (gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser))) {
                seen_->folder = folder;
                g_free(folder);
                break;
            }
            wxYield();
            wxMilliSleep(5);
        }
        if (GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL))
            seen_->cancelLabel = shownLabel(cancel);
#endif
        return wxID_CANCEL;
    }

private:
    SeenFolderDialog* seen_;
};

#ifdef __WXGTK__
SeenFolderDialog openFolderDialog() {
    SeenFolderDialog seen;
    const wxString status = statusText(1);
    wxTEST_DIALOG(click(ID_GENERATE2), ExpectFolderDialog(&seen));
    EXPECT_EQ(statusText(1), status) << "a cancelled folder dialog changes nothing";
    return seen;
}
#endif

bool latin1Locale() { return wxLocale::GetSystemEncodingName().Upper() == "ISO-8859-1"; }

}  // namespace

#ifdef __WXGTK__
// Before any folder is chosen the dialog opens at the working folder, not in
// GTK's "Recent" view (which has no folder).
TEST(FolderDialog, OpensAtTheWorkingFolder) {
    const SeenFolderDialog seen = openFolderDialog();
    EXPECT_EQ(seen.message, "Choose a directory");
    EXPECT_EQ(seen.folder, wxGetCwd().fn_str().data());
}
#endif

TEST(GermanLocale, TypeNamesTheCodePageCannotHoldKeepTheirFiles) {
    if (!latin1Locale()) GTEST_SKIP() << "not an ISO-8859-1 locale (run with LANG=de_DE)";
    TempDir dir;
    const std::string mask = dir.path("white.bmp");
    writeBmp(mask, 2, 2, [](int, int) { return Rgb{255, 255, 255}; });
    loadMask(mask);
    const wxString birch = wxString::FromUTF8("b\xc5\x99\xc3\xadza");  // bříza: ř is not in ISO-8859-1
    const wxString pine = wxString::FromUTF8("f\xc3\xb6hre");          // föhre: all of it is
    setText(ID_RCHANNELTYPE, pine);
    setText(ID_GCHANNELTYPE, "oak");
    setText(ID_BCHANNELTYPE, birch);
    control<wxSpinCtrl>(ID_RCHANNELDENS)->SetValue(2);
    control<wxSpinCtrl>(ID_GCHANNELDENS)->SetValue(1);
    control<wxSpinCtrl>(ID_BCHANNELDENS)->SetValue(3);
    generateMulti(dir.path());
    EXPECT_TRUE(takeErrors().empty());

    // Each file is named by the bytes its lines carry: the code page's where
    // it holds the name, UTF-8 where it cannot.
    const std::vector<std::string> pineLines = fileLines(dir.path("f\xf6hre.txt"));
    ASSERT_EQ(pineLines.size(), 8u);
    EXPECT_EQ(pineLines[0].rfind("\"f\xf6hre\";", 0), 0u) << pineLines[0];
    const std::vector<std::string> birchLines = fileLines(dir.path("b\xc5\x99\xc3\xadza.txt"));
    ASSERT_EQ(birchLines.size(), 12u);
    EXPECT_EQ(birchLines[0].rfind("\"b\xc5\x99\xc3\xadza\";", 0), 0u) << birchLines[0];
    // The status shows the name readable.
    EXPECT_EQ(statusText(1), wxT("Saved 12 object(s) \"") + birch + wxT("\" successfully."));

    // A list that cannot be written names its file, readable.
    generateMulti(dir.path("missing"));
    const std::vector<wxString> errors = takeErrors();
    ASSERT_EQ(errors.size(), 3u);
    const wxString shown = wxString::FromUTF8(dir.path("missing")) + wxT("/") + birch + wxT(".txt");
    EXPECT_TRUE(errors[2].StartsWith(wxT("Cannot create \"") + shown + wxT("\": "))) << text(errors[2]);
    EXPECT_EQ(statusText(1), wxT("List \"") + birch + wxT("\" not saved (0 of 12 object(s) written)."));
}

#ifdef __WXGTK__
// The toolkit's own dialogs speak the user's language; the window's own
// texts and its numbers stay as they are.
TEST(GermanLocale, TheToolkitSpeaksGermanTheWindowDoesNot) {
    if (!latin1Locale()) GTEST_SKIP() << "not an ISO-8859-1 locale (run with LANG=de_DE)";
    const SeenFolderDialog seen = openFolderDialog();
    EXPECT_EQ(seen.message, "Choose a directory");
    EXPECT_EQ(seen.cancelLabel, "Abbrechen");

    TempDir dir;
    const std::string mask = dir.path("w.bmp");
    writeBmp(mask, 1024, 1, [](int, int) { return Rgb{255, 255, 255}; });
    loadMask(mask);
    EXPECT_EQ(statusText(0), "Mask Loaded");
    control<wxChoice>(ID_REFRESHCHOICE)->SetSelection(0);
    typeSpin(ID_LANDMASSWIDTH, "2000");
    click(ID_REFRESHINFO);
    EXPECT_EQ(control<wxStaticText>(ID_SQUARESIZE)->GetLabel(), "Square Size: 1.953125 m");
    typeSpin(ID_LANDMASSWIDTH, "2048");
}
#endif

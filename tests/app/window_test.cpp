// The main window as it starts: controls, menus, status bar, event table,
// the layout on screen, About and closing.
#include <wx/spinctrl.h>
#include <wx/statbmp.h>

#include "engine/version.h"

#include "gui_support.h"

namespace {

// The kind picks two checks for a row: isKind() tests the class of the window found by its id, and
// expectInitialContent() tests what it shows. A new kind needs a case in both switches.
enum class Kind { Box, Label, Text, Spin, Button, Choice, Bitmap };

// One expected control. With menuColour set, the control must have a background colour of its own,
// equal to the system's menu colour; without it, none may be set. The rows must stay in creation
// order, since their ids are also compared with the sequence of the frame's children.
struct ControlRow {
    int id;
    Kind kind;
    // Not read for the kinds Text, Choice and Bitmap. For a spin control it has to be a whole
    // number, since it also goes through std::stoi.
    const char* label;  // label, or a spin control's text
    int x, y;
    // A width of 0 switches the size check off, which leaves a label's size to its font; the
    // position is still checked.
    int w, h;  // 0 x 0: the toolkit's default size
    const char* name;
    bool menuColour;
    // Other kinds do not read these, and the defaults let their rows end at menuColour.
    int min = 0, max = 0;  // spin controls
};

// Every control in the order the window creates it.
const ControlRow kControls[] = {
    {ID_WXSTATICBOX1, Kind::Box, "Mask Image", 3, 8, 527, 572, "groupBox", false},
    {ID_IMAGEFRAME, Kind::Bitmap, "", 11, 25, 512, 512, "staticBitmap", false},
    {ID_LOADIMAGE, Kind::Button, "Load Mask", 404, 546, 119, 26, "loadImage", true},
    {ID_WXSTATICBOX2, Kind::Box, "Parameters", 535, 7, 323, 572, "groupBox", false},
    {ID_LANDMASSWIDTH, Kind::Spin, "2048", 690, 33, 97, 24, "wxSpinCtrl", false, 2, 500000},
    {ID_WXSTATICTEXT1, Kind::Label, "Landmass Dimension", 568, 36, 0, 0, "WxStaticText1", false},
    {ID_WXSTATICTEXT2, Kind::Label, "(m)", 790, 36, 0, 0, "WxStaticText2", false},
    {ID_WXSTATICBOX5, Kind::Box, "Monochrome", 544, 67, 306, 149, "groupBox", true},
    {ID_WXSTATICTEXT3, Kind::Label, "Object Type", 584, 84, 0, 0, "WxStaticText3", false},
    {ID_OBJECTTYPE, Kind::Text, "", 584, 100, 242, 24, "objectType", false},
    {ID_WXSTATICTEXT4, Kind::Label, "Density (Maximum objects/px)", 584, 143, 0, 0, "WxStaticText4", false},
    {ID_DENSITY, Kind::Spin, "1", 753, 139, 50, 24, "wxSpinCtrl", false, 1, 100},
    {ID_WXSTATICBOX3, Kind::Box, "Information", 544, 218, 305, 106, "groupBox", false},
    {ID_SQUARESIZE, Kind::Label, "Square Size:", 555, 251, 0, 0, "squareSize", false},
    {ID_OBJECTS, Kind::Label, "Objects: ", 555, 271, 0, 0, "objects", false},
    {ID_REFRESHINFO, Kind::Button, "Refresh", 555, 291, 74, 24, "refreshInfo", true},
    {ID_GENERATELIST, Kind::Button, "Generate object list.", 584, 176, 240, 33, "generateList", true},
    {ID_WXSTATICBOX4, Kind::Box, "Multi - Channel", 544, 326, 306, 218, "groupBox", true},
    {ID_WXSTATICTEXT5, Kind::Label, "R: ", 562, 382, 0, 0, "WxStaticText5", true},
    {ID_WXSTATICTEXT6, Kind::Label, "Type", 634, 360, 0, 0, "WxStaticText6", true},
    {ID_WXSTATICTEXT7, Kind::Label, "Density", 778, 360, 0, 0, "WxStaticText7", true},
    {ID_RCHANNELTYPE, Kind::Text, "", 581, 379, 189, 24, "rChannelType", false},
    {ID_RCHANNELDENS, Kind::Spin, "1", 776, 379, 50, 24, "wxSpinCtrl", false, 1, 100},
    {ID_WXSTATICTEXT8, Kind::Label, "G: ", 562, 410, 0, 0, "WxStaticText8", true},
    {ID_GCHANNELTYPE, Kind::Text, "", 581, 407, 189, 24, "gChannelType", false},
    {ID_GCHANNELDENS, Kind::Spin, "1", 776, 407, 50, 24, "wxSpinCtrl", false, 1, 100},
    {ID_WXSTATICTEXT9, Kind::Label, "B: ", 562, 438, 0, 0, "WxStaticText9", true},
    {ID_BCHANNELTYPE, Kind::Text, "", 581, 435, 189, 24, "bChannelType", false},
    {ID_BCHANNELDENS, Kind::Spin, "1", 776, 435, 50, 24, "wxSpinCtrl", false, 1, 100},
    {ID_GENERATE2, Kind::Button, "Generate multi channel object lists.", 562, 466, 264, 33, "Generate2", true},
    {ID_REFRESHCHOICE, Kind::Choice, "Red", 757, 230, 86, 23, "refreshChoice", false},
    {ID_WXSTATICTEXT10, Kind::Label, "Channel: ", 700, 232, 0, 0, "WxStaticText10", true},
    {ID_WXSTATICTEXT11, Kind::Label, "Preview Density: ", 696, 295, 0, 0, "WxStaticText11", false},
    {ID_PREVIEWDENS, Kind::Spin, "1", 792, 291, 50, 24, "wxSpinCtrl", false, 1, 100},
};

// Gives UTF-8 bytes, so labels and names compare with the plain literals of the tables and print
// as text when a check fails.
std::string text(const wxString& s) { return s.utf8_string(); }

}  // namespace

// Stands outside the unnamed namespace because googletest streams the rectangle from its own
// templates, which find this operator by argument-dependent lookup in the namespace of wxRect, the
// global one.
std::ostream& operator<<(std::ostream& out, const wxRect& r) {
    return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

namespace {

// Checks what a control of this kind shows at start.
void expectInitialContent(const ControlRow& row, wxWindow* window) {
    switch (row.kind) {
        case Kind::Box:
        case Kind::Label:
        case Kind::Button:
            EXPECT_EQ(text(window->GetLabel()), row.label);
            break;
        case Kind::Text:
            EXPECT_EQ(text(static_cast<wxTextCtrl*>(window)->GetValue()), "");
            break;
        case Kind::Spin: {
            auto* spin = static_cast<wxSpinCtrl*>(window);
            // Text and number are checked apart: 2048 has to appear as the text "2048" and be the
            // control's value as well.
            EXPECT_EQ(text(spin->GetTextValue()), row.label);
            EXPECT_EQ(spin->GetValue(), std::stoi(row.label));
            EXPECT_EQ(spin->GetMin(), row.min);
            EXPECT_EQ(spin->GetMax(), row.max);
            // The mask leaves the border bits alone, so other style flags do not matter, but the
            // border has to be exactly the sunken one.
            EXPECT_EQ(spin->GetWindowStyleFlag() & wxBORDER_MASK, static_cast<long>(wxBORDER_SUNKEN));
            break;
        }
        case Kind::Choice: {
            auto* choice = static_cast<wxChoice*>(window);
            // Fatal because GetString() below needs the three entries. It leaves this function
            // alone; the caller goes on with the next control.
            ASSERT_EQ(choice->GetCount(), 3u);
            EXPECT_EQ(choice->GetString(0), "Red");
            EXPECT_EQ(choice->GetString(1), "Green");
            EXPECT_EQ(choice->GetString(2), "Blue");
            EXPECT_EQ(choice->GetSelection(), 0);
            break;
        }
        case Kind::Bitmap: {
            // The base class fits both the native and the generic static bitmap of wxWidgets, so
            // the check does not depend on which of them the window uses.
            auto* bitmap = static_cast<wxStaticBitmapBase*>(window);
            EXPECT_FALSE(bitmap->GetBitmap().IsOk()) << "the preview starts blank";
            EXPECT_FALSE(bitmap->IsEnabled());
            EXPECT_TRUE(bitmap->HasFlag(wxALWAYS_SHOW_SB));
            break;
        }
    }
}

// dynamic_cast accepts subclasses too, so a control may be of a class derived from the toolkit's.
bool isKind(Kind kind, wxWindow* w) {
    switch (kind) {
        case Kind::Box: return dynamic_cast<wxStaticBox*>(w) != nullptr;
        case Kind::Label: return dynamic_cast<wxStaticText*>(w) != nullptr;
        case Kind::Text: return dynamic_cast<wxTextCtrl*>(w) != nullptr;
        case Kind::Spin: return dynamic_cast<wxSpinCtrl*>(w) != nullptr;
        case Kind::Button: return dynamic_cast<wxButton*>(w) != nullptr;
        case Kind::Choice: return dynamic_cast<wxChoice*>(w) != nullptr;
        case Kind::Bitmap: return dynamic_cast<wxStaticBitmapBase*>(w) != nullptr;
    }
    // Reached only for a value outside the enum, since every enumerator returns above.
    return false;
}

}  // namespace

// The state every start leaves.
TEST(Start, StatusBarMasksAndDialogsAsCreated) {
    velstra2Frm& f = frame();
    wxStatusBar* bar = velstra2FrmAccess::statusBar(f);
    EXPECT_EQ(f.GetStatusBar(), bar);
    EXPECT_EQ(bar->GetId(), ID_WXSTATUSBAR1);
    EXPECT_EQ(bar->GetName(), "statusBar");
    EXPECT_TRUE(bar->HasFlag(wxSTB_SIZEGRIP));
    ASSERT_EQ(bar->GetFieldsCount(), 2);
    EXPECT_EQ(bar->GetStatusWidth(0), 150);
    // A negative width is a share of the room left over: field 0 keeps its 150 pixels and field 1
    // takes the rest.
    EXPECT_EQ(bar->GetStatusWidth(1), -1);
    EXPECT_EQ(statusText(0), "Welcome to Velstra2");
    EXPECT_EQ(statusText(1), "");

    EXPECT_FALSE(velstra2FrmAccess::mask(f).IsOk());
    EXPECT_FALSE(velstra2FrmAccess::preview(f).IsOk());
    // A draw or a seed during the start would change the numbers the first list is made from, so
    // the generator must still be in its unseeded state.
    EXPECT_EQ(velstra2FrmAccess::generator(f).state(), velstra2::CrtRand::kUnseeded);

    velstra2::ProgressDialog* progress = velstra2FrmAccess::progress(f);
    EXPECT_FALSE(progress->IsShown());
    EXPECT_EQ(progress->GetTitle(), "Saving...");
    EXPECT_EQ(progress->GetSize(), wxSize(500, 200));
    EXPECT_EQ(progress->GetRange(), 100);

    // Each row owns its dialog, so the dialogs made for this check are destroyed together with the
    // array.
    struct DialogRow {
        std::unique_ptr<wxFileDialog> dialog;
        const char* message;
        const char* wildcard;  // Load Mask's filters: LoadMask.DialogShowsBmpAndPngMasksInAnyCase
        long style;
    } files[] = {
        {velstra2FrmAccess::saveDialog(f), "Save Object List", "*.txt", wxFD_SAVE},
        {velstra2FrmAccess::openDialog(f), "Load Mask File", nullptr, wxFD_OPEN | wxFD_FILE_MUST_EXIST},
    };
    for (const DialogRow& row : files) {
        EXPECT_EQ(row.dialog->GetMessage(), row.message);
        // Windows' dialog names a bare pattern: "*.txt" becomes
        // ".txt files (*.txt)|*.txt".
        const wxString wildcard = row.dialog->GetWildcard();
        // A null wildcard skips the check. AfterLast() returns the whole string when there is no
        // '|', so the bare pattern and the longer Windows form both come out as "*.txt".
        if (row.wildcard != nullptr) {
            EXPECT_EQ(wildcard.AfterLast('|'), row.wildcard) << wildcard;
        }
        // The mask includes the overwrite prompt and the change of directory although no row asks
        // for them, so a dialog with one of these flags fails.
        EXPECT_EQ(row.dialog->GetWindowStyleFlag() & (wxFD_SAVE | wxFD_OPEN | wxFD_FILE_MUST_EXIST |
                                                      wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR),
                  row.style);
    }
    const std::unique_ptr<wxDirDialog> dir = velstra2FrmAccess::dirDialog(f);
    EXPECT_EQ(dir->GetMessage(), "Choose a directory");
    EXPECT_FALSE(dir->HasFlag(wxDD_DIR_MUST_EXIST));
}

// Goes over the table twice: first each control is found by its id and checked on its own, then
// the ids of the frame's children are compared with the order of the rows, which also shows up
// controls the table does not have.
TEST(Start, EveryControlWhereItBelongsInCreationOrder) {
    const wxColour menu = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
    for (const ControlRow& row : kControls) {
        // The id is part of the trace because names repeat: several spin controls are called
        // "wxSpinCtrl" and several boxes "groupBox".
        SCOPED_TRACE(row.name + std::string(" ") + std::to_string(row.id));
        wxWindow* window = frame().FindWindow(row.id);
        // Fatal, since the checks below go through the pointer.
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(isKind(row.kind, window));
        EXPECT_EQ(window->GetParent(), &frame()) << "every control is a direct child of the window";
        EXPECT_EQ(window->GetPosition(), wxPoint(row.x, row.y));
        if (row.w != 0) {
#ifdef __WXMSW__
            // A closed choice on Windows is as high as the system makes it
            // for its font: 23 pixels with Windows' own, less under Wine.
            const bool systemHeight = row.kind == Kind::Choice;
#else
            const bool systemHeight = false;
#endif
            if (systemHeight) {
                EXPECT_EQ(window->GetSize().x, row.w);
                EXPECT_LE(window->GetSize().y, row.h);
                // With the table's height of 23, heights from 17 to 23 pass.
                EXPECT_GE(window->GetSize().y, row.h - 6);
            } else {
                EXPECT_EQ(window->GetSize(), wxSize(row.w, row.h));
            }
        }
        EXPECT_EQ(text(window->GetName()), row.name);
        // UseBgCol() tells a colour set on the control from one it merely shows by default, so a
        // default that happens to equal the menu colour is not enough.
        EXPECT_EQ(window->UseBgCol(), row.menuColour) << "background colour set or left alone";
        if (row.menuColour) {
            EXPECT_EQ(window->GetBackgroundColour(), menu);
        }
        expectInitialContent(row, window);
    }
    EXPECT_EQ(text(control<wxButton>(ID_LOADIMAGE)->GetToolTipText()), "Load mask image BMP.");

    // The window's children in creation order: the status bar, then the
    // controls as listed.
    std::vector<int> created;
    // The dialogs are children of the frame as well, but top-level ones, and the menu bar can be
    // among the children too. Both are left out, as the table does not list them.
    for (wxWindow* child : frame().GetChildren())
        if (!child->IsTopLevel() && child != velstra2FrmAccess::menuBar(frame())) created.push_back(child->GetId());
    std::vector<int> expected{ID_WXSTATUSBAR1};
    for (const ControlRow& row : kControls) expected.push_back(row.id);
    EXPECT_EQ(created, expected);
}

TEST(Window, TitleStyleMenusAndColour) {
    velstra2Frm& f = frame();
    EXPECT_EQ(f.GetId(), ID_VELSTRA2FRM);
    EXPECT_EQ(f.GetTitle(), "Velstra2");
    EXPECT_EQ(f.GetName(), "frame");
    // Compares the whole style rather than single flags, so an added bit fails as well as a lost
    // one.
    EXPECT_EQ(f.GetWindowStyleFlag(),
              static_cast<long>(wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX));
    EXPECT_FALSE(f.HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(f.GetIcon().IsOk());
    EXPECT_EQ(f.GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
    EXPECT_EQ(wxTheApp->GetTopWindow(), &f);

    wxMenuBar* bar = velstra2FrmAccess::menuBar(f);
    EXPECT_EQ(f.GetMenuBar(), bar);
    // Fatal, as the loop below reads two menus by position.
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    const struct {
        const char* menu;
        int id;
        const char* item;
    } menus[] = {{"&File", ID_MNU_EXIT_1003, "E&xit"}, {"&Help", ID_MNU_ABOUT_1004, "A&bout"}};
    for (size_t i = 0; i < 2; ++i) {
        // The label keeps its ampersand, as GetItemLabel() does for the entry, so the access keys
        // are checked along with the words.
        EXPECT_EQ(bar->GetMenuLabel(i), menus[i].menu);
        wxMenu* menu = bar->GetMenu(i);
        ASSERT_EQ(menu->GetMenuItemCount(), 1u);
        const wxMenuItem* item = menu->FindItemByPosition(0);
        EXPECT_EQ(item->GetId(), menus[i].id);
        EXPECT_EQ(item->GetItemLabel(), menus[i].item);
        EXPECT_EQ(item->GetHelp(), "");
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
    }
}

TEST(Window, WholeLayoutVisibleAndCentred) {
    velstra2Frm& f = frame();
    const wxSize client = f.GetClientSize();
    // The extent of the table's boxes: the right one ends at 535 + 323 = 858, the left one at 8 +
    // 572 = 580.
    EXPECT_GE(client.x, 858);
    EXPECT_GE(client.y, 580);
    // Grown only where needed: never smaller than the designed outer size.
    EXPECT_GE(f.GetSize().x, 883);
    EXPECT_GE(f.GetSize().y, 659);
    const wxRect screen = wxGetClientDisplayRect();
    const wxRect outer = f.GetRect();
    EXPECT_NEAR(outer.x - screen.x, screen.width - outer.GetRight() - 1, 1);
    EXPECT_NEAR(outer.y - screen.y, screen.height - outer.GetBottom() - 1, 1);

    // Nothing covers anything else (group boxes are frames around controls),
    // and everything lies inside the client area.
    std::vector<wxWindow*> controls;
    for (const ControlRow& row : kControls) {
        wxWindow* w = f.FindWindow(row.id);
        // A child's rectangle is relative to the client area, so it is tested against the client
        // size as a rectangle at (0, 0).
        EXPECT_TRUE(wxRect(client).Contains(w->GetRect())) << row.name;
        if (row.kind != Kind::Box) controls.push_back(w);
    }
    // Starting the inner loop at i + 1 compares each pair once and no control with itself.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->GetRect().Intersects(controls[j]->GetRect()))
                << text(controls[i]->GetName()) << " " << text(controls[i]->GetLabel()) << " "
                << controls[i]->GetRect() << " overlaps " << text(controls[j]->GetName()) << " "
                << text(controls[j]->GetLabel()) << " " << controls[j]->GetRect();
}

namespace {

// The handlers as the event table must list them, in its order.
struct TableRow {
    wxEventType type;
    int id;
    // The event handler macros cast the frame's methods to this common type, which makes handlers
    // for different event classes comparable.
    wxObjectEventFunction handler;
};

}  // namespace

TEST(Window, EventTableInOrder) {
    const TableRow expected[] = {
        {wxEVT_CLOSE_WINDOW, wxID_ANY, wxCloseEventHandler(velstra2Frm::OnClose)},
        {wxEVT_ACTIVATE, wxID_ANY, wxActivateEventHandler(velstra2Frm::velstra2FrmActivate)},
        {wxEVT_BUTTON, ID_GENERATE2, wxCommandEventHandler(velstra2Frm::Generate2Click)},
        {wxEVT_MENU, ID_MNU_EXIT_1003, wxCommandEventHandler(velstra2Frm::exit1003Click)},
        {wxEVT_MENU, ID_MNU_ABOUT_1004, wxCommandEventHandler(velstra2Frm::about1004Click)},
        {wxEVT_BUTTON, ID_GENERATELIST, wxCommandEventHandler(velstra2Frm::generateListClick)},
        {wxEVT_BUTTON, ID_REFRESHINFO, wxCommandEventHandler(velstra2Frm::refreshInfoClick)},
        {wxEVT_BUTTON, ID_LOADIMAGE, wxCommandEventHandler(velstra2Frm::loadImageClick)},
    };
    const wxEventTable& table = velstra2FrmAccess::eventTable();
    // Through the base table, events without an entry in this one still reach the frame's own
    // handlers.
    EXPECT_EQ(table.baseTable, &velstra2FrmAccess::frameEventTable()) << "chained to the frame's own table";
    size_t n = 0;
    // wxWidgets ends an event table with an entry that has no function, so a null m_fn is the end
    // mark and is not counted.
    for (const wxEventTableEntry* e = table.entries; e->m_fn != nullptr; ++e, ++n) {
        // Has to come before the first use of expected[n]: a table with extra entries would
        // otherwise read past the array.
        ASSERT_LT(n, std::size(expected)) << "more entries than expected";
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(e->m_eventType, expected[n].type);
        EXPECT_EQ(e->m_id, expected[n].id);
        EXPECT_TRUE(e->m_fn->GetEvtMethod() == expected[n].handler);
    }
    // Catches a table that is too short, which the loop alone would accept.
    EXPECT_EQ(n, std::size(expected));
}

TEST(Window, AboutBoxIsAnsweredWithOk) {
    SeenMessage about;
    // The expectation fills `about` while the dialog is being answered, so the checks have to
    // follow this line.
    wxTEST_DIALOG(click(ID_MNU_ABOUT_1004, wxEVT_MENU), ExpectMessage(&about));
    EXPECT_EQ(about.caption, "About Velstra2");
    // Limited to the button and icon bits: OK without Cancel or Yes/No, and the information icon.
    EXPECT_EQ(about.style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), wxOK | wxICON_INFORMATION);
    const std::string message = text(about.message);
    EXPECT_NE(message.find("Velstra2"), std::string::npos);
    EXPECT_NE(message.find(VELSTRA2_VERSION), std::string::npos);
    EXPECT_NE(message.find("2026"), std::string::npos);
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line of credits";
}

TEST(Window, CancelledDialogsChangeNothing) {
    int asked = 0;
    // Kept because the frame is shared with the other tests and has to get its own chooser back.
    const auto real = frame().chooseSaveDir;
    // The comma counts the call first and then returns false, which stands for a cancelled choice.
    frame().chooseSaveDir = [&](wxString&) { return ++asked, false; };
    const wxString status0 = statusText(0), status1 = statusText(1);
    wxTEST_DIALOG(click(ID_LOADIMAGE), wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    wxTEST_DIALOG(click(ID_GENERATELIST), wxExpectModal<wxFileDialog>("", wxID_CANCEL));
    click(ID_GENERATE2);
    frame().chooseSaveDir = real;
    // The real chooser shows the directory dialog.
    wxTEST_DIALOG(click(ID_GENERATE2), wxExpectAny(wxID_CANCEL).Describe("the directory dialog"));
    // The count is 1 although Generate2 was clicked twice: the second click went to the restored
    // chooser.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(statusText(0), status0);
    EXPECT_EQ(statusText(1), status1);
    EXPECT_FALSE(velstra2FrmAccess::progress(frame())->IsShown());
}

TEST(Window, ActivationIsHandledAndNotPassedOn) {
    wxActivateEvent event(wxEVT_ACTIVATE, true, frame().GetId());
    event.SetEventObject(&frame());
    // ProcessEvent() returns true when a handler took the event. That the event is not marked as
    // skipped shows the handler did not call Skip(), which would have let later handlers see it.
    EXPECT_TRUE(frame().GetEventHandler()->ProcessEvent(event));
    EXPECT_FALSE(event.GetSkipped());
}

// Exit and the close box end a window at once, without a question (on the
// main window that ends the program); shown on a second window of the class.
TEST(Window, ExitAndCloseDestroyWithoutAsking) {
    for (const bool viaMenu : {true, false}) {
        // The weak reference turns null when the window is deleted, so the last check can see the
        // deletion without using a dangling pointer. Each way of closing gets a window of its own,
        // since both destroy it.
        wxWeakRef<velstra2Frm> other = new velstra2Frm(nullptr);
        if (viaMenu) {
            wxCommandEvent exit(wxEVT_MENU, ID_MNU_EXIT_1003);
            other->GetEventHandler()->ProcessEvent(exit);
        } else {
            // Close(false) permits a veto, so a true result means that the handler did not use it.
            EXPECT_TRUE(other->Close(false)) << "the close is never vetoed";
        }
        // A destroyed top-level window waits in wxPendingDelete until idle time. The object still
        // exists here, and ProcessIdle() below frees it.
        EXPECT_TRUE(wxPendingDelete.Member(other.get())) << "destroyed at once";
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(other) << "gone";
    }
    // Closing the second window must leave the main one usable for other tests.
    EXPECT_TRUE(frame().IsEnabled());
}

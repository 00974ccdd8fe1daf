// Text between the window and the system, under the locales the window tests
// run in: C.UTF-8, de_DE whose code page is ISO-8859-1 (the GermanLocale
// tests run in a run of their own and skip elsewhere), and on Windows the
// Central European code page 1250.
#include <wx/intl.h>

#include <gtest/gtest.h>

#include "system_text.h"

using namespace velstra2;

namespace {

const wxString kBirch = wxString::FromUTF8("b\xc5\x99\xc3\xadza");  // "bříza": ř is not in ISO-8859-1
const wxString kGreen = wxString::FromUTF8("Gr\xc3\xbcn");         // "Grün"

wxString encodingName() { return wxLocale::GetSystemEncodingName().Upper(); }

}  // namespace

TEST(SystemText, Utf8LocaleKeepsEveryCharacter) {
    if (encodingName() != "UTF-8") GTEST_SKIP() << "needs a UTF-8 locale (LANG=C.UTF-8)";
    EXPECT_EQ(systemBytes(kBirch), "b\xc5\x99\xc3\xadza");
    EXPECT_EQ(systemBytes(wxString()), "");
    EXPECT_EQ(typeFileName(kGreen), "Gr\xc3\xbcn");
    EXPECT_EQ(fileSystemBytes(wxT("/tmp/") + kBirch + wxT(".txt")), "/tmp/b\xc5\x99\xc3\xadza.txt");

    EXPECT_EQ(fromSystemBytes("b\xc5\x99\xc3\xadza"), kBirch);
    EXPECT_EQ(fromSystemBytes(""), wxString());
    // Bytes that are not UTF-8 are read as ISO-8859-1 rather than lost.
    EXPECT_EQ(fromSystemBytes("Gr\xfcn"), kGreen);
}

// A file's name in a message is shown as the window knows it, and the rest
// of the message is read on its own: an ISO-8859-1 name does not turn the
// UTF-8 around it into ISO-8859-1 too.
TEST(SystemText, FileNamesInMessagesAreShownAsTheWindowKnowsThem) {
    if (encodingName() != "UTF-8") GTEST_SKIP() << "needs a UTF-8 locale (LANG=C.UTF-8)";
    const std::string pathBytes = "/tmp/Gr\xfcn.txt";
    const wxString shown = wxT("/tmp/") + kGreen + wxT(".txt");
    const std::string dash = "\xe2\x80\x93";  // "–"
    const std::string message = "Writing \"" + pathBytes + "\" failed " + dash + " disk full.";
    EXPECT_EQ(fileMessage(message, pathBytes, shown),
              wxString::FromUTF8("Writing \"/tmp/Gr\xc3\xbcn.txt\" failed " + dash + " disk full."));
    // A message that does not quote the path, or no path: read whole.
    EXPECT_EQ(fileMessage("No room " + dash, pathBytes, shown), wxString::FromUTF8("No room " + dash));
    EXPECT_EQ(fileMessage("\"\" " + dash, "", shown), wxString::FromUTF8("\"\" " + dash));
}

TEST(GermanLocale, SystemTextInTheCodePage) {
    if (encodingName() != "ISO-8859-1") GTEST_SKIP() << "not an ISO-8859-1 locale (run with LANG=de_DE)";
    EXPECT_EQ(systemBytes(kGreen), "Gr\xfcn");
    EXPECT_EQ(fromSystemBytes("Gr\xfcn"), kGreen);
    // A name the code page cannot hold keeps its UTF-8 bytes, in the list
    // and in the file's name.
    EXPECT_EQ(systemBytes(kBirch), "b\xc5\x99\xc3\xadza");
    EXPECT_EQ(typeFileName(kBirch), "b\xc5\x99\xc3\xadza");
}

#ifdef __WXMSW__
// On Windows type names go into lists in the ANSI code page, here Central
// European (1250, where "ř" is one byte); file names stay UTF-8 for the
// engine's wide-character calls.
TEST(SystemText, WindowsAnsiCodePage) {
    if (encodingName() != "WINDOWS-1250") GTEST_SKIP() << "needs code page 1250 (LANG=cs_CZ.UTF-8 under Wine)";
    EXPECT_EQ(systemBytes(kBirch), "b\xf8\xedza");
    EXPECT_EQ(fromSystemBytes("b\xf8\xedza"), kBirch);
    EXPECT_EQ(typeFileName(kBirch), "b\xc5\x99\xc3\xadza");
    EXPECT_EQ(fileSystemBytes(wxT("C:\\lists\\") + kBirch + wxT(".txt")), "C:\\lists\\b\xc5\x99\xc3\xadza.txt");
    // Greek is not in the code page: the name keeps its UTF-8 bytes.
    const wxString alpha = wxString::FromUTF8("\xce\xb1");
    EXPECT_EQ(systemBytes(alpha), "\xce\xb1");
}
#endif

#include "system_text.h"

#include <wx/intl.h>

namespace velstra2 {

namespace {

// The system code page: the encoding the environment's locale names (UTF-8
// on today's systems). wxWidgets leaves the C library in the "C" locale, so
// the C library's own conversion would know ASCII only.
const wxMBConv& systemEncoding() {
    static const wxCSConv conv(wxLocale::GetSystemEncodingName());
    return conv.IsOk() ? static_cast<const wxMBConv&>(conv) : static_cast<const wxMBConv&>(wxConvUTF8);
}

// Text in an encoding, every character kept: text the encoding cannot hold
// keeps its UTF-8 bytes rather than being lost.
std::string encodedOrUtf8(const wxString& text, const wxMBConv& encoding) {
    if (text.empty()) return {};
    const wxCharBuffer bytes = text.mb_str(encoding);
    if (bytes.length() == 0) return text.utf8_string();
    return std::string(bytes.data(), bytes.length());
}

}  // namespace

// Text as the system writes it (type names).
std::string systemBytes(const wxString& text) { return encodedOrUtf8(text, systemEncoding()); }

// A path as the engine opens it: in the toolkit's file-name encoding (that of
// the locale, as the dialogs use it), or its UTF-8 bytes where that encoding
// cannot hold a character. A name is never lost in conversion. On Windows
// always UTF-8, which the engine opens through the system's wide-character
// calls, so every name works whatever the code page.
std::string fileSystemBytes(const wxString& path) {
#ifdef __WXMSW__
    return path.utf8_string();
#else
    return encodedOrUtf8(path, *wxConvFileName);
#endif
}

// A list file's name from its type name: the bytes of the type name in the
// list, or on Windows the same characters in the engine's UTF-8.
std::string typeFileName(const wxString& type) {
#ifdef __WXMSW__
    return type.utf8_string();
#else
    return systemBytes(type);
#endif
}

// The reverse, for messages that carry system reasons.
wxString fromSystemBytes(const std::string& bytes) {
    wxString text(bytes.c_str(), systemEncoding());
    if (text.empty() && !bytes.empty()) text = wxString::FromUTF8(bytes.c_str());
    if (text.empty() && !bytes.empty()) text = wxString(bytes.c_str(), wxConvISO8859_1);
    return text;
}

// A message of the engine's about a file: the file's name, quoted in it as
// the bytes it was opened by, is shown as the window knows it, so it reads
// the same whichever encoding its bytes are in.
wxString fileMessage(const std::string& message, const std::string& pathBytes, const wxString& path) {
    const std::string quoted = "\"" + pathBytes + "\"";
    const std::size_t at = pathBytes.empty() ? std::string::npos : message.find(quoted);
    if (at == std::string::npos) return fromSystemBytes(message);
    return fromSystemBytes(message.substr(0, at)) + wxT("\"") + path + wxT("\"") +
           fromSystemBytes(message.substr(at + quoted.size()));
}

}  // namespace velstra2

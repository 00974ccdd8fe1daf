// Text between the window and the system: type names and paths as the engine
// writes and opens them, and the engine's messages as the window shows them.
// No character is ever lost: what an encoding cannot hold keeps its UTF-8
// bytes.
#pragma once

#include <string>

#include <wx/string.h>

namespace velstra2 {

// Text as the system writes it (type names): in the system code page, the
// encoding the environment's locale names.
std::string systemBytes(const wxString& text);

// A path as the engine opens it: in the toolkit's file-name encoding, or
// UTF-8 on Windows, where the engine opens names through the wide-character
// calls.
std::string fileSystemBytes(const wxString& path);

// A list file's name from its type name: the bytes of the type name in the
// list, or on Windows the same characters in UTF-8.
std::string typeFileName(const wxString& type);

// Bytes in the system code page as the window shows them (messages that
// carry system reasons); bytes that are not text in it are read as UTF-8,
// then as ISO-8859-1.
wxString fromSystemBytes(const std::string& bytes);

// A message of the engine's about a file, with the file's name, quoted in it
// as the bytes it was opened by, shown as the window knows it (path).
wxString fileMessage(const std::string& message, const std::string& pathBytes, const wxString& path);

}  // namespace velstra2

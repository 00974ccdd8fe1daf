// What the batch tool asks of the system beyond what the engine's platform
// layer offers: signals, whether a path is standard output, standard output
// in binary mode, and free space. Each is a small function of its own with
// a POSIX and a Windows body.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace velstra2::cli {

// From now on SIGINT, SIGTERM and SIGHUP (on Windows SIGINT, SIGTERM and
// SIGBREAK: Ctrl+C and Ctrl+Break) set `stop` and are remembered
// (interruptSignal) instead of ending the process; a second one ends it at
// once, as the system would have.
void catchInterrupts(std::atomic<bool>& stop);
// The signal caught, or 0.
int interruptSignal();

// Whether the path names the file standard output already writes to
// (/dev/stdout, or the file it was redirected to).
bool isStandardOutput(const std::string& path);

// Standard output takes bytes as they are (no CR added before LF on Windows).
void binaryStandardOutput();

// Bytes free for an unprivileged user on the file system a new file at
// `path` would go to, or nothing when that cannot be told.
std::optional<std::uintmax_t> freeSpaceFor(const std::string& path);

// Whether the window should be kept open when the program ends: the
// program is the only one on its console (so the console is its own,
// opened by Explorer for a double click, a file dropped on it or a
// context-menu entry, and closed when it ends), its window is shown (a
// program that runs the tool with its console hidden gets no prompt that
// nobody could answer), and it reads from and writes to it.
constexpr bool keepsConsoleOpen(unsigned long processesOnConsole, bool windowShown, bool inputIsConsole,
                                bool errorIsConsole) {
    return processesOnConsole == 1 && windowShown && inputIsConsole && errorIsConsole;
}

// Whether this program has its console window to itself (keepsConsoleOpen
// of its console); never on POSIX systems, where no window closes under a
// program.
bool ownsConsoleWindow();

// Says "Press a key to close" on standard error and waits for a key.
void waitForKeyToClose();

}  // namespace velstra2::cli

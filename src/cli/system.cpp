/*
 * Turns stop signals into a flag the program can poll, and answers questions about standard
 * output, disk space and the console, with separate bodies for Windows and POSIX. catchInterrupts
 * keeps only the address of the caller's flag, so that flag must outlive the handlers. When a
 * signal comes, onInterrupt records its number and raises the flag, and interruptSignal reads the
 * number back later.
 */
#include "system.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

#if defined(_WIN32)
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/platform.h"

namespace velstra2::cli {

namespace {

std::atomic<bool>* stopFlag = nullptr;
volatile std::sig_atomic_t caught = 0;

// The number is stored before the flag is raised, so code that sees the flag set finds the signal
// already recorded.
extern "C" void onInterrupt(int signal) {
    caught = signal;
    if (stopFlag != nullptr) stopFlag->store(true);
}

}  // namespace

int interruptSignal() { return caught; }

std::optional<std::uintmax_t> freeSpaceFor(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = platform::filePath(path).parent_path();
    // A bare name such as "list.txt" has no parent path; its folder is the current one.
    if (folder.empty()) folder = ".";
    // The folder is asked because the file itself need not exist yet. Failures arrive in ec
    // instead of being thrown.
    const fs::space_info space = fs::space(folder, ec);
    // A file system of no size (/proc, /sys) tells nothing of its room.
    if (ec || space.capacity == 0 || space.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    return space.available;
}

#if defined(_WIN32)

// The C run-time calls the handler once and then restores the default
// action, as SA_RESETHAND does.
void catchInterrupts(std::atomic<bool>& stop) {
    // Set before the handlers are installed, so that a signal arriving at once finds the flag.
    stopFlag = &stop;
    for (int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, onInterrupt);
}

bool isStandardOutput(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION out = {}, named = {};
    if (!GetFileInformationByHandle(GetStdHandle(STD_OUTPUT_HANDLE), &out)) return false;
    // Access 0 asks for attributes only, and sharing everything lets the open succeed beside a
    // handle that is writing the file.
    const HANDLE file = CreateFileW(platform::wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Volume and file index identify the file itself, so a different spelling of its path still
    // matches.
    const bool same = GetFileInformationByHandle(file, &named) &&
                      out.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                      out.nFileIndexHigh == named.nFileIndexHigh && out.nFileIndexLow == named.nFileIndexLow;
    CloseHandle(file);
    return same;
}

void binaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

bool ownsConsoleWindow() {
    // Two slots are enough, since only a count of exactly 1 matters.
    DWORD processes[2];
    DWORD mode = 0;
    const DWORD attached = GetConsoleProcessList(processes, 2);
    const HWND window = GetConsoleWindow();
    return keepsConsoleOpen(attached, window != nullptr && IsWindowVisible(window),
                            GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0,
                            GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0);
}

void waitForKeyToClose() {
    std::fputs("Press a key to close", stderr);
    std::fflush(stderr);
    // Keys pressed during the run would otherwise end the wait at once.
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    _getch();
}

#else

void catchInterrupts(std::atomic<bool>& stop) {
    stopFlag = &stop;
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Writes that a signal breaks into go on where they stopped; the
    // handler runs once, then the signal's own action is back.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool isStandardOutput(const std::string& path) {
    struct stat out = {}, named = {};
    // stat follows symbolic links, so a link to the redirected file matches too.
    if (fstat(STDOUT_FILENO, &out) != 0 || stat(path.c_str(), &named) != 0) return false;
    return out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

void binaryStandardOutput() {}

bool ownsConsoleWindow() { return false; }

void waitForKeyToClose() {}

#endif

}  // namespace velstra2::cli

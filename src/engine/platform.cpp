/*
 * Puts two bodies, Win32 and POSIX, behind one set of calls and lets the preprocessor pick one. On
 * Windows a file name goes from UTF-8 to UTF-16 through wide before the system sees it, and wide
 * text comes back through narrow; elsewhere the bytes pass unchanged. The functions after the two
 * bodies are shared and branch inside where they must. Failures show in the return value (a null
 * stream, a short count, an empty string, UINT64_MAX) or lead to a fallback.
 */
#include "engine/platform.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>

namespace velstra2::platform {

#if defined(_WIN32)

std::wstring wide(const std::string& utf8) {
    // MultiByteToWideChar takes a length of 0 as an error, so empty text leaves early. The first
    // call below only measures; as the length is passed explicitly, neither call counts or writes
    // a terminator.
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

namespace {

// Measures, then converts, as wide does. With a length of 0 it returns before touching *lost, so
// the caller must set that beforehand.
std::string narrow(const wchar_t* text, std::size_t length, unsigned codePage, bool* lost) {
    if (length == 0) return {};
    BOOL usedDefault = FALSE;
    // UTF-8 takes no default character; a code page must say what it lost.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // With CP_UTF8 the call fails unless this pointer is null, so usedDefault stays FALSE there
    // and only n == 0 can report a loss.
    BOOL* used = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int n = WideCharToMultiByte(codePage, flags, text, static_cast<int>(length), nullptr, 0, nullptr, used);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, text, static_cast<int>(length), out.data(), n, nullptr, used);
    // n == 0 means the conversion itself failed; counting that as a loss keeps a caller from
    // taking the empty result for the text.
    if (lost != nullptr) *lost = usedDefault != FALSE || (n == 0);
    return out;
}

}  // namespace

std::filesystem::path filePath(const std::string& name) { return std::filesystem::path(wide(name)); }

// Windows' file systems find a file in any letter case already.
std::string fileInAnyCase(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(filePath(name), ec) ? name : std::string();
}

std::FILE* openForWriting(const std::string& name) { return _wfopen(wide(name).c_str(), L"wb"); }

std::size_t writeOut(std::FILE* file, const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, file);
}

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
    // When the command line cannot be split, the plain arguments serve instead. argv + (argc > 0)
    // skips the program name, and gives an empty range when argc is 0.
    if (wideArgs == nullptr) return std::vector<std::string>(argv + (argc > 0), argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(narrow(wideArgs[i], wcslen(wideArgs[i]), CP_UTF8, nullptr));
    // The array and its strings are one block owned by this function; out holds converted copies
    // by now.
    LocalFree(wideArgs);
    return out;
}

std::string systemCodePageText(const std::string& text) {
    const std::wstring w = wide(text);
    bool lost = false;
    std::string bytes = narrow(w.data(), w.size(), CP_ACP, &lost);
    // A single character the code page lacks sends back the whole input, so the result never mixes
    // two encodings.
    return lost ? text : bytes;
}

std::uint64_t physicalMemory() {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure states its own size first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0) return UINT64_MAX;
    return status.ullTotalPhys;
}

#else

std::filesystem::path filePath(const std::string& name) { return std::filesystem::path(name); }

// Tries the exact name, then reads the folder. For "maps/Mask.BMP" the folder is "maps/" and the
// wanted part "Mask.BMP"; an entry "mask.bmp" gives "maps/mask.bmp". Without a slash the current
// folder is read and the bare entry name returned.
std::string fileInAnyCase(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(name, ec)) return name;
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string wanted = name.substr(folder.size());
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto sameButCase = [&](const std::string& a) {
        // The sizes must match first: std::equal reads as many characters of wanted as a has.
        return a.size() == wanted.size() &&
               std::equal(a.begin(), a.end(), wanted.begin(), [&](char x, char y) { return lower(x) == lower(y); });
    };
    std::string found;
    // The error_code forms keep an unreadable folder from throwing; an error ends the loop with
    // what was found so far.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // Folders list their entries in no set order, so the smallest name is kept: of "Mask.bmp"
        // and "MASK.bmp" the second wins, as 'A' sorts before 'a'.
        if (sameButCase(entry) && (found.empty() || entry < found)) found = entry;
    }
    return found.empty() ? std::string() : folder + found;
}

std::FILE* openForWriting(const std::string& name) { return std::fopen(name.c_str(), "wb"); }

// Straight to write(2): the stream is unbuffered anyway, and going through
// stdio adds a lock and three calls to each line of a list written line by
// line.
std::size_t writeOut(std::FILE* file, const char* data, std::size_t size) {
    const int fd = fileno(file);
    std::size_t done = 0;
    // write may take only part of the data, so each turn goes on from done. An interrupted call is
    // repeated with errno cleared; any other failure ends the loop with errno intact and a count
    // below size.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            errno = 0;
        } else {
            break;
        }
    }
    return done;
}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0), argv + argc);
}

std::string systemCodePageText(const std::string& text) { return text; }

std::uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    // Widened before multiplying, as the product can exceed a 32-bit long.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

#endif

void mapLargeBlocks() {
#if defined(__GLIBC__)
    static std::once_flag once;
    // Setting the threshold also stops glibc from raising it by itself as mapped blocks are freed.
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
#endif
}

int processorsAvailable() {
    // hardware_concurrency may return 0 when the number is unknown.
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return all;
    // Each set bit of the mask stands for one processor: 0b1011 gives 3.
    return std::max(1, __builtin_popcountll(static_cast<unsigned long long>(process)));
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return all;
    return std::max(1, CPU_COUNT(&set));
#else
    return all;
#endif
}

int threadsFor(int threads) { return threads > 0 ? threads : processorsAvailable(); }

std::string decimalText(double v) {
    // Adding 0.0 turns -0 into 0 and leaves other values as they are.
    v += 0.0;
    const double a = std::fabs(v);
    // Zero is tested apart because it lies below 1e-5. NaN and infinities fail both tests and take
    // the general form.
    const bool plain = v == 0 || (a >= 1e-5 && a < 1e16);
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, plain ? std::chars_format::fixed
                                                                          : std::chars_format::general).ptr);
}

}  // namespace velstra2::platform

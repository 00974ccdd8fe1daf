/*
 * Runs the command-line program in a child process with its three standard streams redirected,
 * then returns its exit code and captured text. The preprocessor picks one of two runTool
 * versions, one built on CreateProcessW and the other on fork and execv. Captures normally go to
 * temporary files that are read once the child has ended. On POSIX, a pipe or pseudo-terminal must
 * instead be drained while the child runs, because a full one would block it.
 */
#include "run_tool.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

#include "engine/platform.h"
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velstra2::test {

#if defined(_WIN32)

using platform::wide;

namespace {

// One argument quoted so that the C run-time's parse gives it back unchanged.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    // Each argument brings its own leading space; runTool strips the one before the program name.
    line += L" \"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal to the run-time's parser except just before a quote, so only
        // there is a run of n written as 2n + 1. An argument a\"b, with one backslash, goes out
        // with three backslashes before the quote.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote comes next, so a trailing run is doubled. Otherwise an argument ending in
    // a backslash would escape that quote and swallow the next argument.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The TRUE marks the handle as inheritable; without it the child could not use it as a standard
// stream.
HANDLE inheritable(const std::wstring& path, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The tool's messages are text, which the Windows run-time ends in CR LF;
// the tests compare them as the POSIX build prints them. (Lists never reach
// a captured stream here: standard output carries lists only with
// --output -, which these tests use for usage errors alone.)
std::string messageText(std::string s) {
    // The search resumes at the LF just kept, so each LF loses at most one CR: CR CR LF becomes CR
    // LF. A CR with no LF after it stays.
    std::string::size_type at = 0;
    while ((at = s.find("\r\n", at)) != std::string::npos) s.erase(at, 1);
    return s;
}

}  // namespace

// Windows has no terminals to fake nor file size limits: those options are
// for the POSIX build's tests only.
ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options) {
    static int runs = 0;
    // The process id keeps test programs running side by side apart, and the counter separates the
    // runs within one of them.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
        ("velstra2-cli-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs));
    const std::filesystem::path outPath = options.stdoutPath.empty()
                                              ? std::filesystem::path(scratch.wstring() + L".out")
                                              : std::filesystem::path(wide(options.stdoutPath));
    const std::filesystem::path errPath = scratch.wstring() + L".err";
    HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(outPath.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(errPath.wstring(), GENERIC_WRITE, CREATE_ALWAYS);

    std::wstring program = wide(VELSTRA2_CLI);
    for (wchar_t& c : program)
        if (c == L'/') c = L'\\';
    std::wstring line;
    appendQuoted(line, program);
    for (const std::string& a : args) appendQuoted(line, wide(a));
    line.erase(0, 1);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    ToolRun run;
    const std::wstring folder = wide(options.workingDir);
    // The command line is passed as a writable buffer because CreateProcessW may change it. If the
    // start fails, exitCode keeps its initial -1.
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        run.exitCode = code < 256 ? static_cast<int>(code) : -1;  // larger codes: killed by an exception
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    // A file the caller named is left in place for the caller to read, and run.out stays empty.
    if (options.stdoutPath.empty()) {
        run.out = messageText(slurp(outPath));
        std::filesystem::remove(outPath);
    }
    run.err = messageText(slurp(errPath));
    std::filesystem::remove(errPath);
    return run;
}

#else

namespace {

// Blocks until every write end is closed, so the caller must first close its own copy of a pipe's
// or terminal's write side.
std::string slurpFd(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            s.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return s;  // end, or EIO once the terminal's other side is gone
        }
    }
}

// The name is removed at once, so the file lives only as long as its descriptors and needs no
// cleanup, even if the test dies.
int tempFile() {
    char name[] = "/tmp/velstra2-cli-run-XXXXXX";
    const int fd = mkstemp(name);
    unlink(name);
    return fd;
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options) {
    const bool stderrOnTerminal = options.stderrOnTerminal;
    const std::string& stdoutPath = options.stdoutPath;
    std::vector<char*> argv;
    std::string program = VELSTRA2_CLI;
    argv.push_back(program.data());
    // argv points into these strings, so neither the vector nor its elements may change before
    // execv.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2] = {-1, -1};
    if (options.stdoutPipe && pipe(outPipe) != 0) std::abort();
    // A pipe takes precedence over a path. The path is opened without O_CREAT, so it must already
    // exist.
    const int outFd = options.stdoutPipe      ? outPipe[1]
                      : stdoutPath.empty() ? tempFile()
                                           : open(stdoutPath.c_str(), O_WRONLY | O_TRUNC);
    int errFd = -1, master = -1, slave = -1;
    if (stderrOnTerminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    } else {
        errFd = tempFile();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (options.stdoutPipe) close(outPipe[0]);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outFd, 1);
        dup2(stderrOnTerminal ? slave : errFd, 2);
        if (options.fileSizeLimit >= 0) {
            // The limit holds for any regular file the child writes, including the temporary files
            // that capture its output.
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails instead
        }
        // A relative program path would be resolved from the new folder, as execv comes after
        // chdir. _exit leaves without flushing stdio buffers copied from the parent; 126 and 127
        // reach the caller as ordinary exit codes.
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ToolRun run;
    std::thread reader;
    if (options.stdoutPipe) {
        // While the parent held this write end, the reader would never see the end of the pipe.
        // Reading on a thread keeps the child moving during whileRunning and the terminal read
        // below.
        close(outPipe[1]);
        reader = std::thread([&run, fd = outPipe[0]] { run.out = slurpFd(fd); });
    }
    // The child has not been waited for yet, so its process id cannot have passed to another
    // process.
    if (options.whileRunning) options.whileRunning(pid);
    if (stderrOnTerminal) {
        // With the parent's copy closed, the read from master ends once the child's side is gone.
        close(slave);
        run.err = slurpFd(master);
        close(master);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (options.stdoutPipe) {
        // The thread writes into run.out, so it must finish before run is returned.
        reader.join();
        close(outPipe[0]);
    } else {
        if (stdoutPath.empty()) {
            // Parent and child share one file offset, which the child's writes left at the end;
            // without the rewind nothing would be read.
            lseek(outFd, 0, SEEK_SET);
            run.out = slurpFd(outFd);
        }
        close(outFd);
    }
    if (!stderrOnTerminal) {
        lseek(errFd, 0, SEEK_SET);
        run.err = slurpFd(errFd);
        close(errFd);
    }
    return run;
}

#endif

}  // namespace velstra2::test

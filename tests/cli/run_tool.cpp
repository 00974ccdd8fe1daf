#include "run_tool.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velstra2::test {

namespace {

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
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    const int outFd = stdoutPath.empty() ? tempFile() : open(stdoutPath.c_str(), O_WRONLY | O_TRUNC);
    int errFd = -1, master = -1, slave = -1;
    if (stderrOnTerminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    } else {
        errFd = tempFile();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outFd, 1);
        dup2(stderrOnTerminal ? slave : errFd, 2);
        if (options.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails instead
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    ToolRun run;
    if (stderrOnTerminal) {
        close(slave);
        run.err = slurpFd(master);
        close(master);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (stdoutPath.empty()) {
        lseek(outFd, 0, SEEK_SET);
        run.out = slurpFd(outFd);
    }
    close(outFd);
    if (!stderrOnTerminal) {
        lseek(errFd, 0, SEEK_SET);
        run.err = slurpFd(errFd);
        close(errFd);
    }
    return run;
}

}  // namespace velstra2::test

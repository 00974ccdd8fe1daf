// bench_write_floor blocks|lines SOURCE DEST [RUNS]
// The floors the list writers are measured against: SOURCE's bytes, read into
// memory first, written to DEST either in 64 KiB blocks (what any buffered
// writer must at least spend) or with one write per CR LF line (what flushing
// every line costs). Each run removes DEST and waits for the system to write
// back what earlier runs left in its cache, then times open, writes and close.
// Prints the median of the runs in seconds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "timing.h"

namespace {

bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: bench_write_floor blocks|lines SOURCE DEST [RUNS]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int runs = argc == 5 ? std::max(1, std::atoi(argv[4])) : 5;
    std::FILE* in = std::fopen(argv[2], "rb");
    if (in == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::vector<char> bytes;
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);

    std::vector<std::size_t> ends;  // one past each line's LF
    if (mode == "lines") {
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            if (bytes[i] == '\r' && bytes[i + 1] == '\n') ends.push_back(i + 2);
        if (ends.empty() || ends.back() != bytes.size()) ends.push_back(bytes.size());
    } else if (mode != "blocks") {
        std::fprintf(stderr, "bench_write_floor: mode is blocks or lines\n");
        return 2;
    }

    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        ::unlink(argv[3]);
        ::sync();  // no write-back of earlier runs left to slow this one
        const auto t0 = velstra2::bench::Clock::now();
        const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            std::perror(argv[3]);
            return 1;
        }
        bool ok = true;
        if (mode == "blocks") {
            for (std::size_t off = 0; ok && off < bytes.size(); off += 1 << 16)
                ok = writeAll(fd, bytes.data() + off, std::min<std::size_t>(1 << 16, bytes.size() - off));
        } else {
            std::size_t start = 0;
            for (std::size_t end : ends) {
                if (!(ok = writeAll(fd, bytes.data() + start, end - start))) break;
                start = end;
            }
        }
        if (::close(fd) != 0 || !ok) {
            std::perror(argv[3]);
            return 1;
        }
        times.push_back(velstra2::bench::since(t0));
    }
    std::printf("%.6f\n", velstra2::bench::median(times));
    return 0;
}

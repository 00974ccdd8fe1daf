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

}  // namespace velstra2::cli

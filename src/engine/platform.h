// What the engine and the batch tool ask of the operating system, in one
// place: file names, opening and writing list files, terminals, text in
// the system's code page, the machine's memory size and its processors. POSIX systems and Windows each have a body in
// platform.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace velstra2::platform {

// A file name as the engine carries it (UTF-8 on Windows, the system's own
// bytes elsewhere) as a path the standard library opens.
std::filesystem::path filePath(const std::string& name);

// The name of an existing file that is `name` but for the letter case of the
// ASCII letters of its last part: `name` itself when it exists; else, on a
// file system that tells letter cases apart, the first such file of its
// folder (by the bytes of their names), in the same folder as `name` says;
// "" when there is none.
std::string fileInAnyCase(const std::string& name);

// Opens a file for writing in binary mode, creating it or emptying it.
// Null with errno set when that fails.
std::FILE* openForWriting(const std::string& name);

// Hands size bytes to the system and returns how many it took (all of them
// unless it failed; errno then tells why). The stream is unbuffered.
std::size_t writeOut(std::FILE* file, const char* data, std::size_t size);

// Whether the stream is a terminal (a console window on Windows).
bool isTerminal(std::FILE* stream);

// The program's arguments after its name, as the engine carries text:
// UTF-8 on Windows (read from the system's wide command line, so no name is
// lost to the code page), unchanged elsewhere.
std::vector<std::string> arguments(int argc, char** argv);

// Text in the encoding lists are written in: on Windows the ANSI code page,
// with text the code page cannot hold kept in UTF-8 rather than lost;
// unchanged elsewhere, where arguments already come in the system's
// encoding.
std::string systemCodePageText(const std::string& text);

// The bytes of physical memory this machine has (UINT64_MAX when the system
// does not say): the BMP reader refuses pictures that cannot fit in it.
std::uint64_t physicalMemory();

// Threads to use for a request of `threads` (<= 0: one per processor the
// process may run on, processorsAvailable).
int threadsFor(int threads);

// Has blocks of memory from 128 KiB up mapped from the system and given back
// to it whole when freed, rather than kept in the heap of the thread that
// freed them: a pass whose threads take turns at growing and freeing large
// buffers otherwise leaves them spread over as many heaps (glibc; other C
// run-times already map large blocks so). Once per process.
void mapLargeBlocks();

// The processors this process may run on (those of its affinity mask, as
// `taskset` or `start /affinity` leaves it), at least 1.
int processorsAvailable();

#if defined(_WIN32)
// UTF-8 as the UTF-16 text of Windows' wide-character calls.
std::wstring wide(const std::string& utf8);
#endif

// A number for messages, as short as reads back to it, "." whatever the
// locale, without an exponent from 1e-5 up to 1e16 ("200000", "0.25"), and
// -0 as 0.
std::string decimalText(double v);

}  // namespace velstra2::platform

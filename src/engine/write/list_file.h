// The file an object list is written to.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/write/sinks.h"

namespace velstra2 {

// The file of one list, opened in binary so the CR LF line ends are written
// as they stand on every platform. Nothing is held back: as a LineSink each
// line is handed to the system before put returns (the window's rule: a
// finished line is in the file before the next object is placed); as a
// BlockSink each block of lines is handed on at once.
class ListFile final : public LineSink, public BlockSink {
public:
    ListFile() = default;
    ~ListFile() override;
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    // Creates the file or empties an existing one. False: see reason().
    bool open(const std::string& path);
    // Writes to a stream that is already open (standard output), which stays
    // open; `name` stands for it in messages. Nothing written to it is ever
    // cut back.
    void openStream(std::FILE* stream, const std::string& name);
    // Once *stop is true, put and putBlock take nothing more and return
    // false (interrupted() then tells why): the file ends with the last
    // whole line written before.
    void stopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
    bool interrupted() const { return interrupted_; }
    bool put(std::string_view line) override;
    bool putBlock(std::string_view lines, std::int64_t count) override;
    // Closes the file (flushes the stream). False: see reason().
    bool close();

    // Lines known to be in the file (handed to the system without error).
    // After a failed write the file holds exactly these lines: a line the
    // system took only part of is cut off again.
    std::int64_t linesStored() const { return stored_; }
    // The system's reason for the last failure.
    const std::string& reason() const { return reason_; }

private:
    bool writeLines(const char* data, std::size_t size, std::int64_t count);
    void fail();
    bool stopped();

    std::FILE* file_ = nullptr;
    bool owned_ = true;  // file_ was opened here and is closed here
    const std::atomic<bool>* stop_ = nullptr;
    bool interrupted_ = false;
    std::string path_;
    std::uint64_t bytes_ = 0;  // bytes of whole lines in the file
    std::int64_t stored_ = 0;
    bool failed_ = false;
    std::string reason_;
};

// The messages of a list file that failed, for the user.
// "Cannot create "PATH": REASON."
std::string cannotCreateText(const std::string& path, const std::string& reason);
// "Writing "PATH" failed: REASON. " and how many of the list's `total`
// lines the file keeps.
std::string writeFailedText(const std::string& path, const std::string& reason, std::int64_t written,
                            std::int64_t total);

}  // namespace velstra2

// The file an object list is written to.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "placing.h"

namespace velstra2 {

// A LineSink over a file, opened in binary so the CR LF line ends are written
// as they stand on every platform. In EveryLine mode each line is handed to
// the system before put returns (the window's rule: a finished line is in the
// file before the next object is placed); Buffered mode gathers lines into
// large blocks (the batch tool). Both write the same bytes. As a BlockSink it
// takes whole blocks of lines, written at once.
class ListFile final : public LineSink, public BlockSink {
public:
    enum class Mode { EveryLine, Buffered };

    explicit ListFile(Mode mode);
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
    // Writes what is still buffered and closes. False: see reason().
    bool close();

    // Lines known to be in the file (handed to the system without error).
    // After a failed write the file holds exactly these lines: a line the
    // system took only part of is cut off again.
    std::int64_t linesStored() const { return stored_; }
    // The system's reason for the last failure.
    const std::string& reason() const { return reason_; }

private:
    bool flushBuffer();
    bool writeLines(const char* data, std::size_t size, std::int64_t count);
    void fail();
    bool stopped();

    Mode mode_;
    std::FILE* file_ = nullptr;
    bool owned_ = true;  // file_ was opened here and is closed here
    const std::atomic<bool>* stop_ = nullptr;
    bool interrupted_ = false;
    std::string path_;
    std::uint64_t bytes_ = 0;  // bytes of whole lines in the file
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::int64_t buffered_ = 0;  // lines in buffer_
    std::int64_t stored_ = 0;
    bool failed_ = false;
    std::string reason_;
};

}  // namespace velstra2

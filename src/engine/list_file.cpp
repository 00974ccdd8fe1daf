/*
 * Writes object-list lines to a binary file, one fwrite per line or gathered in buffer_ until the
 * next line does not fit. stored_ counts lines that fwrite took in full; buffered_ counts those
 * waiting in buffer_ and is added to stored_ on a flush. After a failure put and putBlock take
 * nothing more.
 */
#include "list_file.h"

#include <cerrno>
#include <cstring>

namespace velstra2 {

namespace {
constexpr std::size_t kBlock = 256 * 1024;
}

ListFile::ListFile(Mode mode) : mode_(mode) {
    if (mode_ == Mode::Buffered) buffer_.resize(kBlock);
}

// Does not flush: in Buffered mode the last lines reach the file only through close().
ListFile::~ListFile() {
    if (file_ != nullptr) std::fclose(file_);
}

// Callers clear errno before their library call, so a nonzero value here does not stem from an
// earlier one.
void ListFile::fail() {
    failed_ = true;
    reason_ = errno != 0 ? std::strerror(errno) : "write error";
}

bool ListFile::open(const std::string& path) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        fail();
        return false;
    }
    // Lines and blocks are buffered here, so the stream itself must not hold
    // back anything: a write that fails must fail at the line that caused it.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

bool ListFile::flushBuffer() {
    if (used_ == 0) return true;
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
        fail();
        return false;
    }
    stored_ += buffered_;
    used_ = 0;
    buffered_ = 0;
    return true;
}

bool ListFile::put(std::string_view line) {
    if (failed_ || file_ == nullptr) return false;
    if (mode_ == Mode::EveryLine) {
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
            fail();
            return false;
        }
        ++stored_;
        return true;
    }
    // After the flush used_ is 0, so growing buffer_ to just the line's size is enough.
    if (used_ + line.size() > buffer_.size()) {
        if (!flushBuffer()) return false;
        if (line.size() > buffer_.size()) buffer_.resize(line.size());
    }
    std::memcpy(buffer_.data() + used_, line.data(), line.size());
    used_ += line.size();
    ++buffered_;
    return true;
}

bool ListFile::putBlock(std::string_view lines, std::int64_t count) {
    // Lines still in buffer_ came first, so they go out before the block.
    if (failed_ || file_ == nullptr || !flushBuffer()) return false;
    errno = 0;
    if (std::fwrite(lines.data(), 1, lines.size(), file_) != lines.size()) {
        fail();
        return false;
    }
    stored_ += count;
    return true;
}

bool ListFile::close() {
    if (file_ == nullptr) return !failed_;
    bool ok = !failed_ && flushBuffer();
    errno = 0;
    if (std::fclose(file_) != 0 && ok) {
        fail();
        ok = false;
    }
    file_ = nullptr;
    return ok;
}

}  // namespace velstra2

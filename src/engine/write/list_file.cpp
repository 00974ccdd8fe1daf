#include "engine/write/list_file.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/platform.h"

namespace velstra2 {

ListFile::~ListFile() {
    if (file_ != nullptr && owned_) std::fclose(file_);
}

void ListFile::fail() {
    failed_ = true;
    reason_ = errno != 0 ? std::strerror(errno) : "write error";
}

bool ListFile::open(const std::string& path) {
    errno = 0;
    path_ = path;
    bytes_ = 0;
    file_ = platform::openForWriting(path);
    if (file_ == nullptr) {
        fail();
        return false;
    }
    // The stream must not hold back anything: a write that fails must fail
    // at the line or block that caused it.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

void ListFile::openStream(std::FILE* stream, const std::string& name) {
    path_ = name;
    bytes_ = 0;
    file_ = stream;
    owned_ = false;
    std::fflush(stream);  // what the stream holds goes before the list
}

bool ListFile::stopped() {
    if (stop_ == nullptr || !stop_->load(std::memory_order_relaxed)) return false;
    interrupted_ = failed_ = true;
    reason_ = "interrupted";
    return true;
}

// When the system takes only part of a write (a full disk, a file size
// limit), the file is cut back to the last whole line that reached it, so it
// never ends in a torn line and linesStored() counts what it holds.
bool ListFile::writeLines(const char* data, std::size_t size, std::int64_t count) {
    errno = 0;
    const std::size_t done = platform::writeOut(file_, data, size);
    if (done == size) {
        stored_ += count;
        bytes_ += size;
        return true;
    }
    fail();
    std::error_code ec;
    std::size_t reached = done;
    const std::filesystem::path file = platform::filePath(path_);
    const bool regular = owned_ && std::filesystem::is_regular_file(file, ec);
    if (regular) {
        const std::uint64_t now = std::filesystem::file_size(file, ec);
        if (!ec) reached = now <= bytes_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(now - bytes_, size));
    }
    std::size_t whole = 0;
    std::int64_t lines = 0;
    for (std::size_t i = 0; i < reached; ++i) {
        if (data[i] != '\n') continue;
        ++lines;
        whole = i + 1;
    }
    if (regular && whole < reached) std::filesystem::resize_file(file, bytes_ + whole, ec);
    stored_ += lines;
    bytes_ += whole;
    return false;
}

bool ListFile::put(std::string_view line) { return putBlock(line, 1); }

bool ListFile::putBlock(std::string_view lines, std::int64_t count) {
    if (failed_ || file_ == nullptr || stopped()) return false;
    return writeLines(lines.data(), lines.size(), count);
}

bool ListFile::close() {
    if (file_ == nullptr) return !failed_;
    bool ok = !failed_;
    errno = 0;
    if ((owned_ ? std::fclose(file_) : std::fflush(file_)) != 0 && ok) {
        fail();
        ok = false;
    }
    file_ = nullptr;
    return ok;
}

std::string cannotCreateText(const std::string& path, const std::string& reason) {
    return "Cannot create \"" + path + "\": " + reason + ".";
}

std::string writeFailedText(const std::string& path, const std::string& reason, std::int64_t written,
                            std::int64_t total) {
    const std::string kept =
        written == 0 ? "None of the " + std::to_string(total) + " object(s) could be written; the file is empty."
                     : "Only " + std::to_string(written) + " of " + std::to_string(total) +
                           " object(s) were written; they are kept in the file.";
    return "Writing \"" + path + "\" failed: " + reason + ". " + kept;
}

}  // namespace velstra2

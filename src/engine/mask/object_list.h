// Object lists read back: the lines of any of the three forms
// (mask/line_forms.h), the five-field line, the full line or CSV, as our
// writers write them and as the terrain editors export the full line. Each
// object's type and position, one object at a time, through a buffer of
// the source: never the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mask/byte_source.h"
#include "engine/mask/line_forms.h"

namespace velstra2 {

// A list that cannot be read: what() is the whole message, naming the file
// and, where a line is at fault, its number, "Cannot read object list
// "NAME": line 7 has 6 fields where line 1 has 5.".
class ObjectListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One object of a list: its type and where it stands, x and y in metres as
// the line gives them, to the nearest double.
struct ListedObject {
    std::string_view type;  // valid until the next object is read
    double x = 0, y = 0;
    std::int64_t line = 0;  // the line it was read from, counted from 1
};

// The longest line read, line end included: longer ones are refused
// rather than held.
constexpr std::size_t kMaxObjectListLine = std::size_t{1} << 20;

// The reader's buffer: what it reads into at a time, with the rest of a
// line read before.
constexpr std::size_t kObjectListBlock = std::size_t{64} << 10;

// Reads a list a line at a time. The form is told by the first line: the
// CSV header row makes a CSV list; otherwise a line whose type is in double
// quotes is a five-field line or a full line by its number of fields (5 or
// 8). Every later line must be of the same form with as many fields.
//
// Lines end in CR LF or LF, mixed as they come; a CR anywhere else is
// refused. A last line without its line end is read all the same
// (lastLineUnended says so). A UTF-8 byte order mark before the first line
// is skipped; an empty file is an empty list.
//
// The five-field and the full line's type stands in double quotes byte for
// byte (a quote inside stays as it is: the type ends at the line's last
// quote); the last field may lack its closing separator. A CSV type is as
// RFC 4180 has it: bare, without a quote, or in quotes with each quote
// inside doubled. Every field but the type is a number: decimal text that
// std::from_chars reads, with an optional leading '+', finite and within a
// double's range.
//
// Refused, each with the line's number and the reason: a line that is none
// of the forms, an empty line, a field count other than the first line's,
// a type quoted other than as the form says or empty, a field that is not
// a number, a CSV header row after the first line, a line longer than
// kMaxObjectListLine; and a source's read error. The source must outlive
// the reader.
class ObjectListReader {
public:
    // Reads from `source`, naming the list `name` in every refusal, into a
    // buffer of `block` bytes (more only for a line longer than half of it).
    ObjectListReader(ByteSource& source, std::string name, std::size_t block = kObjectListBlock);
    // Reads the file of that name (UTF-8 on Windows); a file that cannot be
    // opened is an ObjectListError too.
    explicit ObjectListReader(const std::string& path);
    ~ObjectListReader();

    ObjectListReader(const ObjectListReader&) = delete;
    ObjectListReader& operator=(const ObjectListReader&) = delete;

    // Reads the next object into `object`; false at the end of the list.
    // Throws ObjectListError.
    bool next(ListedObject& object);

    // The form of the list, once its first line is read; none for an empty
    // list.
    std::optional<LineForm> form() const { return form_; }

    // Whether the list's last line ends without its line end (known at the
    // end of the list).
    bool lastLineUnended() const { return unended_; }

    // What may be worth telling about a list read to its end: "" or, for a
    // last line without its line end, "the last line, line N, has no line
    // end; it is read as a whole line".
    std::string notice() const;

    // The bytes the reader holds for the lines (its buffer).
    std::size_t heldBytes() const { return buffer_.capacity(); }

private:
    // A line's type, what follows its separator and its number of fields.
    struct Split {
        std::string_view type, body;
        std::size_t fields = 0;
    };

    bool nextLine(std::string_view& line);
    bool fill();
    void readLine(std::string_view line, ListedObject& object);
    void firstLine(std::string_view line);
    Split split(const LineFormat& format, std::string_view line);
    [[noreturn]] void refuse(const std::string& reason) const;
    [[noreturn]] void refuseLine(const std::string& reason) const;

    std::unique_ptr<RandomAccessSource> file_;        // the file, when the reader opened it
    std::unique_ptr<SequentialReader> fileReader_;    // the file front to back
    ByteSource& source_;
    std::string name_;
    std::size_t block_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;  // the bytes of the buffer not yet read
    bool sourceEnded_ = false;
    bool started_ = false;
    bool unended_ = false;
    std::int64_t line_ = 0;  // the number of the last line taken
    std::optional<LineForm> form_;
    std::size_t fields_ = 0;  // the first line's number of fields
    std::string type_;        // a CSV type unquoted
};

}  // namespace velstra2

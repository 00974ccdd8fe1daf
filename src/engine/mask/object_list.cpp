/*
 * Reads an object list line by line through one buffer and refuses the first line that breaks the
 * form. next takes a line from nextLine, which calls fill when no line end is in the buffer. The
 * first line goes through firstLine, which settles the form and the number of fields, and readLine
 * then holds object lines to both. Lines and types are mostly passed as views into the buffer, so
 * they last only until the next line is fetched. Refusals carry the list's name, and those about a
 * line its number from line_, which nextLine raises before any check.
 */
#include "engine/mask/object_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/mask/decimal_text.h"

namespace velstra2 {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The field's name as a message gives it: "the x field".
std::string fieldName(LineField field) { return "the " + std::string(lineFieldName(field)) + " field"; }

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Printable ASCII is shown in single quotes and anything else by its value, so a tab reads as "a
// byte 9".
std::string charShown(char c) {
    if (c >= ' ' && c <= '~') return std::string("'") + c + "'";
    return "a byte " + std::to_string(static_cast<unsigned char>(c));
}

std::unique_ptr<RandomAccessSource> openList(const std::string& path) {
    try {
        return openFileSource(path, "an object list");
    } catch (const FileOpenError& e) {
        throw ObjectListError(fileRefusal("object list", path, e.what()));
    }
}

// The header row of the CSV form, without its line end.
std::string_view csvHeaderRow() {
    // nextLine gives lines without their line end, so the header must lose its own before the two
    // are compared.
    const std::string_view line = headerLine(LineForm::Csv);
    return line.substr(0, line.size() - kLineEnd.size());
}

}  // namespace

ObjectListReader::ObjectListReader(ByteSource& source, std::string name, std::size_t block)
    : source_(source), name_(std::move(name)), block_(std::max<std::size_t>(block, 1)), buffer_(block_) {}

// source_ refers to *fileReader_, which reads *file_, so the three members must stay declared in
// this order.
ObjectListReader::ObjectListReader(const std::string& path)
    : file_(openList(path)),
      fileReader_(std::make_unique<SequentialReader>(*file_)),
      source_(*fileReader_),
      name_(path),
      block_(kObjectListBlock),
      buffer_(block_) {}

ObjectListReader::~ObjectListReader() = default;

void ObjectListReader::refuse(const std::string& reason) const {
    throw ObjectListError(fileRefusal("object list", name_, reason));
}

void ObjectListReader::refuseLine(const std::string& reason) const {
    refuse("line " + std::to_string(line_) + " " + reason);
}

std::string ObjectListReader::notice() const {
    if (!unended_) return "";
    return "the last line, line " + std::to_string(line_) + ", has no line end; it is read as a whole line";
}

bool ObjectListReader::fill() {
    // What is left of the buffer moves to its front, and the rest of the
    // buffer is read into; the buffer grows only for a line longer than half
    // a block, up to the longest line taken.
    const std::size_t left = end_ - at_;
    // This overwrites the front of the buffer, and the resize below may move it elsewhere, so
    // views taken before a fill are no longer valid after it.
    if (at_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + at_, left);
        at_ = 0;
        end_ = left;
    }
    // With a block of 65536 and 40000 bytes left over, only 25536 are free, less than half a
    // block, so the buffer grows to 105536 and 65536 bytes are asked for. With 30000 left over it
    // stays as it is and 35536 are asked for.
    if (buffer_.size() - end_ < (block_ + 1) / 2) buffer_.resize(end_ + block_);
    const std::size_t asked = buffer_.size() - end_;
    const std::size_t got = source_.read(reinterpret_cast<std::uint8_t*>(buffer_.data() + end_), asked);
    end_ += got;
    // A read shorter than asked means the source has ended or failed, and error() tells which.
    // Only an empty error sets sourceEnded_, so a failed read is not mistaken for the end of the
    // list.
    if (got < asked) {
        const std::string why = source_.error();
        if (!why.empty()) refuse(why);
        sourceEnded_ = true;
    }
    return got > 0;
}

bool ObjectListReader::nextLine(std::string_view& line) {
    std::size_t searched = at_;  // bytes before this hold no LF
    for (;;) {
        const char* begin = buffer_.data() + at_;
        const void* lf = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
        if (lf != nullptr) {
            const char* end = static_cast<const char*>(lf);
            ++line_;
            // The length counts the LF and a CR before it, so the limit covers the line as it
            // stands in the file.
            if (static_cast<std::size_t>(end - begin) + 1 > kMaxObjectListLine)
                refuseLine("is longer than " + std::to_string(kMaxObjectListLine) + " bytes, too long for an object");
            at_ = static_cast<std::size_t>(end - buffer_.data()) + 1;
            if (end > begin && end[-1] == '\r') --end;
            line = std::string_view(begin, static_cast<std::size_t>(end - begin));
            return true;
        }
        // No LF has turned up within the limit, so the line is refused now rather than letting the
        // buffer grow until one does.
        if (end_ - at_ > kMaxObjectListLine) {
            ++line_;
            refuseLine("is longer than " + std::to_string(kMaxObjectListLine) + " bytes, too long for an object");
        }
        if (sourceEnded_) {
            // Nothing left over means that the source was empty or its last line had its line end,
            // so there is no further line.
            if (at_ == end_) return false;
            ++line_;
            unended_ = true;
            line = std::string_view(begin, end_ - at_);
            at_ = end_;
            return true;
        }
        // Kept as an offset from at_, because fill moves the bytes to the front. With at_ 100 and
        // end_ 160 it is 60; after the fill at_ is 0 and the search resumes at 60, without going
        // over the same bytes again.
        searched = end_ - at_;
        fill();
        searched += at_;
    }
}

bool ObjectListReader::next(ListedObject& object) {
    std::string_view line;
    for (;;) {
        if (!nextLine(line)) return false;
        if (!started_) {
            started_ = true;
            // Looked for on the first line only. A mark followed by a line end leaves an empty
            // line that is not unended, and it is refused below as blank.
            if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
                line.remove_prefix(kByteOrderMark.size());
                // A byte order mark alone: an empty list.
                if (line.empty() && unended_) {
                    // Cleared so that notice() does not report an unended line for a list that
                    // holds none.
                    unended_ = false;
                    return false;
                }
            }
        }
        // nextLine has taken off at most one CR, the one right before the LF. Any still here
        // stands inside the line, is a second one before the LF, or ends an unended last line.
        if (line.find('\r') != std::string_view::npos)
            refuseLine("holds a CR that ends no line: lines end in CR LF or LF, and a CR alone is no line end");
        // Must come before firstLine and split, which both call line.front().
        if (line.empty()) refuseLine("is empty: a list holds no blank lines");
        if (!form_) {
            firstLine(line);
            if (form_ == LineForm::Csv) continue;  // the header row
        } else if (line == csvHeaderRow()) {
            refuseLine("is the CSV header row, which only the first line of a CSV list may be");
        }
        readLine(line, object);
        return true;
    }
}

void ObjectListReader::firstLine(std::string_view line) {
    if (line == csvHeaderRow()) {
        form_ = LineForm::Csv;
        fields_ = kCsvLine.fields.size();
        return;
    }
    if (line.front() != '"')
        refuseLine("is none of the forms of an object list: neither the CSV header row " + inQuotes(csvHeaderRow()) +
                   " nor a line that starts with its type in double quotes");
    // A last quote followed by the CSV separator marks a CSV row, which gets a message of its own
    // about the header. The test on close leaves out a line whose only quote is the opening one,
    // which split refuses below.
    const std::size_t close = line.rfind('"');
    if (close > 0 && close + 1 < line.size() && line[close + 1] == kCsvLine.separator)
        refuseLine("is a CSV row, but a CSV list starts with its header row " + inQuotes(csvHeaderRow()));
    // The forms without a header whose type stands in quotes, told apart
    // by their number of fields.
    std::size_t count = 0;
    // Each form is tried with its own separator, and the first whose field count fits is taken.
    // split itself refuses a badly quoted type. If no form fits, the message gives the count from
    // the last one tried.
    for (const LineFormat* format : kLineFormats) {
        if (format->header || format->quoting != TypeQuoting::Always) continue;
        count = split(*format, line).fields;
        if (count == format->fields.size()) {
            form_ = format->form;
            fields_ = count;
            return;
        }
    }
    refuseLine("has " + std::to_string(count) + (count == 1 ? " field" : " fields") + ": an object line has " +
               std::to_string(kFiveLine.fields.size()) + " (the five-field line) or " +
               std::to_string(kFullLine.fields.size()) + " (the full line)");
}

// Separates the type from the rest and counts the fields, the type included, without looking at
// the numbers. firstLine uses it to tell the forms apart, readLine to take a line of a known form.
ObjectListReader::Split ObjectListReader::split(const LineFormat& format, std::string_view line) {
    const char sep = format.separator;
    Split split;
    std::string_view tail;  // what follows the type
    if (format.quoting == TypeQuoting::Always) {
        // Byte for byte: the type ends at the line's last quote.
        if (line.front() != '"') refuseLine("does not start with its type in double quotes");
        // Searching from the end keeps inner quotes: "a"b" gives the type a"b.
        const std::size_t close = line.rfind('"');
        if (close == 0) refuseLine("has a type whose opening quote is never closed");
        split.type = line.substr(1, close - 1);
        tail = line.substr(close + 1);
    } else if (line.front() == '"') {
        // In quotes, each quote inside doubled.
        type_.clear();
        std::size_t i = 1;
        // Each round appends the text up to the next quote. For "a""b" the quote at 2 is followed
        // by another, so a and one quote are appended and the search goes on from 4; the quote at
        // 5 stands alone, which closes the type as a"b.
        for (;;) {
            const std::size_t quote = line.find('"', i);
            if (quote == std::string_view::npos)
                refuseLine("has a type whose opening quote is never closed (a quote inside a quoted type is doubled)");
            type_.append(line.substr(i, quote - i));
            if (quote + 1 < line.size() && line[quote + 1] == '"') {
                type_ += '"';
                i = quote + 2;
                continue;
            }
            tail = line.substr(quote + 1);
            break;
        }
        // A view into the member type_ rather than a local string, as the type must outlast this
        // call and reach the caller through object.type.
        split.type = type_;
    } else {
        // Without a separator the whole line is the type, tail stays empty and the count is 1.
        const std::size_t end = std::min(line.find(sep), line.size());
        split.type = line.substr(0, end);
        if (split.type.find('"') != std::string_view::npos)
            refuseLine("has a quote in a type that is not in quotes: such a type is written in double quotes, each "
                       "quote inside doubled");
        tail = line.substr(end);
    }
    if (!tail.empty() && tail.front() != sep)
        refuseLine("has " + charShown(tail.front()) + " after the type's closing quote, where '" + sep +
                   (format.lastFieldEnded ? "'" : "' or the line's end") + " must follow" +
                   (format.quoting == TypeQuoting::WhenNeeded ? " (a quote inside a quoted type is doubled)" : ""));
    if (split.type.empty()) refuseLine("has an empty type");

    // The fields after the type's separator; in a form whose fields each
    // end with the separator, the last one may lack it.
    split.fields = 1;
    if (!tail.empty()) {
        split.body = tail.substr(1);
        // Taking off one closing separator makes both spellings count alike: where the separator
        // is ; and the last field may be ended, ;1;2; and ;1;2 after the type both give 3 fields.
        // In a form without that ending, ;1;2; gives 4, the last one empty.
        const bool ended = format.lastFieldEnded && !split.body.empty() && split.body.back() == sep;
        if (ended) split.body.remove_suffix(1);
        if (ended || !split.body.empty() || !format.lastFieldEnded)
            split.fields += 1 + static_cast<std::size_t>(std::count(split.body.begin(), split.body.end(), sep));
    }
    return split;
}

void ObjectListReader::readLine(std::string_view line, ListedObject& object) {
    const LineFormat& format = lineFormat(*form_);
    const Split split = this->split(format, line);
    // fields_ was set to the size of the form's own field table, so this check also keeps
    // format.fields[k] in range below.
    if (split.fields != fields_)
        refuseLine("has " + std::to_string(split.fields) + (split.fields == 1 ? " field" : " fields") + " where " +
                   (format.header ? "the header row has " : "line 1 has ") + std::to_string(fields_));
    std::string_view body = split.body;
    for (std::size_t k = 1; k < fields_; ++k) {
        const std::size_t end = std::min(body.find(format.separator), body.size());
        const std::string_view text = body.substr(0, end);
        // The last field has no separator after it, so the step is cut to what is left, as
        // remove_prefix must not go past the end.
        body.remove_prefix(std::min(end + 1, body.size()));
        const LineField field = format.fields[k];
        if (text.empty()) refuseLine("has an empty " + std::string(lineFieldName(field)) + " field");
        double value = 0;
        const Decimal parsed = parseDecimal(text, value);
        if (parsed == Decimal::NotNumber)
            refuseLine("has " + fieldName(field) + " " + shownText(text) + ", which is not a number");
        if (parsed == Decimal::OutOfRange)
            refuseLine("has " + fieldName(field) + " " + shownText(text) + ", beyond the range of numbers");
        if (!std::isfinite(value))
            refuseLine("has " + fieldName(field) + " " + shownText(text) + ", which is not a finite number");
        // Only x and y are kept, but the other numbers are checked as well, so a bad one refuses
        // the line. If that happens after this point, object already holds the new x or y beside
        // the old type and line.
        if (field == LineField::X) object.x = value;
        if (field == LineField::Y) object.y = value;
    }
    // The view points into buffer_ or, for a quoted CSV type, into type_. The next call may
    // overwrite either, so a caller that keeps the type must copy it.
    object.type = split.type;
    object.line = line_;
}

}  // namespace velstra2

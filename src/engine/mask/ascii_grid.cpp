/*
 * Reads a text grid of heights: a header of key and value lines, then the numbers in row order,
 * streamed rather than held in memory. Words cuts the source into blank-separated words that
 * remember their line and column, and AsciiGrid turns those into header fields and heights.
 * Opening parses the whole header, so the grid's size is known before the first row; the caller
 * then calls readRow once per row and finish after the last. Anything malformed is thrown as a
 * HeightmapError, mostly with the place it stands at.
 */
#include "engine/mask/ascii_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mask/decimal_text.h"

namespace velstra2 {

namespace {

[[noreturn]] void refuse(const std::string& reason) { throw HeightmapError(reason); }

// Unlike std::isspace, this does not depend on the locale, and bytes above 127, negative where
// char is signed, need no cast.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isByteOrderMark(const char* b, std::size_t n) { return n >= 3 && b[0] == '\xEF' && b[1] == '\xBB' && b[2] == '\xBF'; }

// A word of the text, where it starts.
struct Word {
    // The characters are copied out of the read buffer, so a word stays valid after the buffer is
    // refilled. Only the first `size` of them are set.
    std::array<char, kMaxGridWord> text;
    std::size_t size = 0;
    std::int64_t line = 0, column = 0;
    std::string_view view() const { return {text.data(), size}; }
};

std::string place(std::int64_t line, std::int64_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}
std::string place(const Word& w) { return place(w.line, w.column); }

// The word in quotes as it may be shown.
std::string shown(const Word& w) { return shownText(w.view(), kMaxGridWord); }

// The text a word at a time, through a buffer of the source.
class Words {
public:
    // The buffer is as large as the source but at most kBlock, and at least one byte even for an
    // empty source, so that fill always asks for something. Skipping the byte order mark leaves
    // column_ at 1, so reported columns do not count it.
    explicit Words(RandomAccessSource& source)
        : source_(source),
          buffer_(static_cast<std::size_t>(std::clamp<std::uint64_t>(source.size(), 1, kBlock))) {
        // A UTF-8 byte order mark is no part of the text.
        if (fill() && isByteOrderMark(buffer_.data(), end_)) at_ = 3;
    }

    // Where the next byte lies.
    std::int64_t line() const { return line_; }
    std::int64_t column() const { return column_; }

    // The next word; false at the end of the text.
    bool next(Word& w) {
        // Skips blanks and keeps the position up to date. The buffer may run out anywhere, so each
        // step refills it before looking at a byte.
        for (;;) {
            if (at_ == end_ && !fill()) return false;
            const char c = buffer_[at_];
            if (!isSpace(c)) break;
            ++at_;
            // A line ends in LF, CR LF or CR.
            if (c == '\n' || c == '\r') {
                if (c == '\r' || !afterCr_) ++line_;
                column_ = 1;
            } else {
                ++column_;
            }
            afterCr_ = c == '\r';
        }
        // The flag must not outlive the blanks: an LF that follows this word ends a line of its
        // own.
        afterCr_ = false;
        w.line = line_;
        w.column = column_;
        w.size = 0;
        for (;;) {
            // The end of the text also ends a word, so a last number without a line end still
            // counts. A word cut by the end of a block goes on in the next one.
            if (at_ == end_ && !fill()) break;
            const char c = buffer_[at_];
            if (isSpace(c)) break;
            // Checked before storing, so a word of exactly kMaxGridWord characters passes and the
            // next character is refused before it could overrun the array.
            if (w.size == kMaxGridWord)
                refuse("the word at " + place(w) + " is longer than " + std::to_string(kMaxGridWord) +
                       " characters, too long for a number or a header key");
            w.text[w.size++] = c;
            ++at_;
            ++column_;
        }
        return true;
    }

private:
    static constexpr std::uint64_t kBlock = std::uint64_t{64} << 10;

    // Replaces the used-up buffer with the next bytes of the source; call it only when at_ ==
    // end_, or unread bytes are lost. A read of no bytes is either the plain end (false) or a
    // failure, told apart by the source's error text. A short read is no end: the next call goes
    // on from offset_.
    bool fill() {
        at_ = end_ = 0;
        const std::size_t got = source_.readAt(offset_, reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size());
        if (got == 0) {
            const std::string why = source_.error();
            if (!why.empty()) refuse(why);
            return false;
        }
        offset_ += got;
        end_ = got;
        return true;
    }

    RandomAccessSource& source_;
    std::vector<char> buffer_;
    std::uint64_t offset_ = 0;  // of the buffer's end in the source
    std::size_t at_ = 0, end_ = 0;
    std::int64_t line_ = 1, column_ = 1;
    bool afterCr_ = false;
};

// A value out of range still counts as a number here; readRow refuses it later with its own
// message.
bool isNumber(std::string_view t) {
    double v;
    return parseDecimal(t, v) != Decimal::NotNumber;
}

// The header's keys, in the usual order and spelling.
enum Key { kNcols, kNrows, kXllcorner, kXllcenter, kYllcorner, kYllcenter, kCellsize, kNodata, kKeys };
// Indexed by Key, so the names must stay in the order of the enumerators; keyOf casts a position
// in this array straight back to a Key.
constexpr const char* kAsciiGridKeys[kKeys] = {"ncols",     "nrows",     "xllcorner", "xllcenter",
                                               "yllcorner", "yllcenter", "cellsize",  "NODATA_value"};

std::optional<Key> keyOf(std::string_view word) {
    for (int k = 0; k < kKeys; ++k) {
        const std::string_view name = kAsciiGridKeys[k];
        if (name.size() == word.size() &&
            std::equal(name.begin(), name.end(), word.begin(), [](char a, char b) { return lower(a) == lower(b); }))
            return static_cast<Key>(k);
    }
    return std::nullopt;
}

class AsciiGrid final : public HeightRowReader {
public:
    explicit AsciiGrid(RandomAccessSource& source) : words_(source) { readHeader(); }

    const HeightmapInfo& info() const override { return info_; }

    // Fills `heights`, which needs room for info().width values. Line breaks carry no meaning
    // here: a row is simply the next `width` words, so it may span several lines or share one.
    void readRow(double* heights) override {
        const std::int64_t width = info_.width;
        for (std::int64_t x = 0; x < width; ++x) {
            Word w;
            if (!nextWord(w)) endsEarly(x);
            double v = 0;
            const Decimal p = parseDecimal(w.view(), v);
            if (p != Decimal::Number) {
                refuse(sample(x) + " is " + shown(w) +
                       (p == Decimal::OutOfRange ? ", beyond the range of numbers" : ", which is not a number") +
                       " (" + place(w) + ")");
            }
            // Tested before the finite check, so a NODATA_value of nan or infinity is accepted as
            // a gap. NaN equals nothing, itself included, hence the separate test.
            if (info_.nodata && (v == *info_.nodata || (std::isnan(v) && std::isnan(*info_.nodata)))) {
                heights[x] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            if (!std::isfinite(v))
                refuse(sample(x) + " is " + shown(w) + ": a height must be a finite number (" + place(w) + ")");
            heights[x] = v;
        }
        ++row_;
    }

    // Call after the last row. Blanks at the end are accepted, but one more word means the
    // header's size and the data disagree.
    void finish() override {
        Word w;
        if (nextWord(w))
            refuse("the grid holds more than its header's " + size() + " numbers: " + shown(w) +
                   " follows its last row (" + place(w) + ")");
    }

private:
    // Hands out the word read ahead, if there is one, before reading on. All reading in this class
    // must go through here, or that word would be skipped.
    bool nextWord(Word& w) {
        if (pending_) {
            w = *pending_;
            pending_.reset();
            return true;
        }
        return words_.next(w);
    }

    std::string size() const { return std::to_string(info_.width) + " x " + std::to_string(info_.height); }
    std::string sample(std::int64_t x) const {
        return "row " + std::to_string(row_ + 1) + ", column " + std::to_string(x + 1) + " of the grid";
    }

    [[noreturn]] void endsEarly(std::int64_t x) const {
        const std::string where = " (" + place(words_.line(), words_.column()) + "): a grid of " + size() +
                                  " holds " + std::to_string(info_.width * info_.height) + " numbers";
        // row_ counts complete rows, so x == 0 means the text stopped between rows. With row_ 2
        // and x 3 it stopped in row 3 after 3 numbers.
        if (x == 0)
            refuse("the file ends after row " + std::to_string(row_) + " of the grid's " +
                   std::to_string(info_.height) + where);
        refuse("the file ends in row " + std::to_string(row_ + 1) + " of the grid's " + std::to_string(info_.height) +
               ", after " + std::to_string(x) + " of its " + std::to_string(info_.width) + " numbers" + where);
    }

    // The header's keys and values, up to the first word that is a number.
    void readHeader() {
        // Keeping the whole word lets a repeated key be reported with the line it first stood on.
        // An entry of `value` means something only where keyAt is set.
        std::array<std::optional<Word>, kKeys> keyAt;  // where each key stands
        std::array<double, kKeys> value{};
        Word w;
        bool more = nextWord(w);
        for (; more; more = nextWord(w)) {
            const std::optional<Key> key = keyOf(w.view());
            if (!key) {
                // A word of letters that is no number ("nan") is a key this
                // reader does not know; any other word starts the grid.
                const char c = lower(w.text[0]);
                if (((c >= 'a' && c <= 'z') || c == '_') && !isNumber(w.view()))
                    refuse("the header has an unknown key " + shown(w) + " (" + place(w) + ")");
                break;
            }
            const char* name = kAsciiGridKeys[*key];
            if (keyAt[*key])
                refuse(std::string("the header gives ") + name + " twice, at line " +
                       std::to_string(keyAt[*key]->line) + " and at line " + std::to_string(w.line));
            // The key that excludes this one: corner and centre are two ways to give the same
            // coordinate. Other keys map to themselves and skip the check below.
            const Key other = *key == kXllcorner   ? kXllcenter
                              : *key == kXllcenter ? kXllcorner
                              : *key == kYllcorner ? kYllcenter
                              : *key == kYllcenter ? kYllcorner
                                                   : *key;
            if (other != *key && keyAt[other])
                refuse(std::string("the header gives both ") + kAsciiGridKeys[other] + " and " + name + " (" +
                       place(w) + "): one of them places the grid");
            keyAt[*key] = w;
            Word v;
            if (!nextWord(v) || v.line != w.line)
                refuse(std::string("the header key ") + name + " has no value on its line (" + place(w) + ")");
            value[*key] = valueOf(*key, v);
            // A header line holds a key and its value alone.
            Word after;
            if (nextWord(after)) {
                if (after.line == v.line)
                    refuse("the header line " + std::to_string(v.line) + " holds more than a key and its value: " +
                           shown(after) + " follows " + name + "'s value (" + place(after) + ")");
                // The word after the value is already the next key or the first number, so it is
                // put back for the loop. For "ncols 4", then "nrows 2", reading nrows proves the
                // first line complete.
                pending_ = after;
            }
        }
        // The word that ended the loop is the grid's first number and must reach readRow.
        if (more) pending_ = w;

        const std::string start = more ? "the grid's numbers start at " + place(w) : "the file ends after its header";
        // Requires at least one of two keys; passing the same key twice requires that one and
        // picks the wording for a single key.
        auto need = [&](Key a, Key b) {
            if (!keyAt[a] && !keyAt[b]) {
                refuse(std::string("the header gives ") + (a == b ? "no " : "neither ") + kAsciiGridKeys[a] +
                       (a == b ? "" : std::string(" nor ") + kAsciiGridKeys[b]) + " (" + start + ")");
            }
        };
        need(kNcols, kNcols);
        need(kNrows, kNrows);
        need(kXllcorner, kXllcenter);
        need(kYllcorner, kYllcenter);
        need(kCellsize, kCellsize);

        const double cell = value[kCellsize];
        info_.format = "ESRI ASCII grid";
        info_.samples = "decimal text";
        info_.width = static_cast<std::int64_t>(value[kNcols]);
        info_.height = static_cast<std::int64_t>(value[kNrows]);
        info_.spacing = std::array<double, 2>{cell, cell};
        // info_ holds the centre of the lower-left sample, so a corner is moved by half a cell:
        // xllcorner 100 with cellsize 10 gives 105. A centre is taken as given.
        const double x = keyAt[kXllcenter] ? value[kXllcenter] : value[kXllcorner] + cell / 2;
        const double y = keyAt[kYllcenter] ? value[kYllcenter] : value[kYllcorner] + cell / 2;
        // Each value is finite by itself, but the sum of a huge corner and half a huge cell can
        // still overflow.
        if (!std::isfinite(x) || !std::isfinite(y))
            refuse("the header's corner and cellsize place the lower-left sample beyond the range of numbers");
        info_.lowerLeftCentre = std::array<double, 2>{x, y};
        if (keyAt[kNodata]) info_.nodata = value[kNodata];
    }

    // A header key's value, checked.
    static double valueOf(Key key, const Word& v) {
        const std::string what = std::string("the header's ") + kAsciiGridKeys[key] + " is " + shown(v);
        const std::string at = " (" + place(v) + ")";
        if (key == kNcols || key == kNrows) {
            // Digits alone, after an optional '+'.
            std::string_view t = v.view();
            // A lone "+" keeps its sign and so fails the digit test; "+12" is read as 12, while
            // "12.0" is refused.
            if (t.size() > 1 && t[0] == '+') t.remove_prefix(1);
            std::int64_t n = 0;
            const bool whole = !t.empty() && std::all_of(t.begin(), t.end(), isDigit);
            if (whole && std::from_chars(t.data(), t.data() + t.size(), n).ec != std::errc{})
                n = kMaxHeightmapSide + 1;  // too many digits for 64 bits
            if (!whole || n < 1 || n > kMaxHeightmapSide)
                refuse(what + ": it must be a whole number from 1 to " + std::to_string(kMaxHeightmapSide) + at);
            return static_cast<double>(n);
        }
        double d = 0;
        const Decimal p = parseDecimal(v.view(), d);
        if (p == Decimal::NotNumber) refuse(what + ", which is not a number" + at);
        if (p == Decimal::OutOfRange) refuse(what + ", beyond the range of numbers" + at);
        // Written as a negated condition so that NaN, for which d > 0 is false, is refused too.
        if (key == kCellsize && !(std::isfinite(d) && d > 0)) refuse(what + ": it must be a finite number above 0" + at);
        // Only NODATA_value may be infinite or NaN, since it is compared with samples and never
        // used in arithmetic.
        if (key != kNodata && !std::isfinite(d)) refuse(what + ", which is not a finite number" + at);
        return d;
    }

    Words words_;
    std::optional<Word> pending_;  // a word read ahead
    HeightmapInfo info_;
    std::int64_t row_ = 0;  // rows read
};

}  // namespace

// Looks only at the first word, which must be a header key in any letter case. `bytes` may be just
// the start of a file, but must reach past that word: "nco" does not match. Empty or blank input
// gives false.
bool startsAsAsciiGrid(const std::uint8_t* bytes, std::size_t size) {
    const auto* b = reinterpret_cast<const char*>(bytes);
    std::size_t at = isByteOrderMark(b, size) ? 3 : 0;
    while (at < size && isSpace(b[at])) ++at;
    std::size_t end = at;
    while (end < size && !isSpace(b[end])) ++end;
    return keyOf(std::string_view(b + at, end - at)).has_value();
}

// The reader keeps a reference to `source`, which must outlive it. The header is parsed here, so a
// bad one throws before any reader is returned.
std::unique_ptr<HeightRowReader> openAsciiGrid(RandomAccessSource& source) {
    return std::make_unique<AsciiGrid>(source);
}

}  // namespace velstra2

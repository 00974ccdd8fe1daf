// The forms an object list's lines take, each described once: its fields in
// order, the separator and whether the last field ends with it too, how the
// type is quoted, and the header row a list of it starts with. The writers
// (write/object_line, write/full_line) take their separators, field order,
// quoting and header from here, and the list reader (mask/object_list)
// reads by the same descriptions, so what is written is what is read.
//
//   five  "type";x;y;0;direction;
//   full  "type";x;y;yaw;pitch;roll;scale;elevation;
//   csv   type,x,y,elevation,yaw,pitch,roll,scale       after its header row
//
// Every line ends in kLineEnd.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velstra2 {

// The forms: the five-field line (the window's, the default), the terrain
// editors' full line, CSV for other engines' importers.
enum class LineForm { Five, Full, Csv };

// What a field of a line holds. The five-field line's height is always
// written "0" (kFiveLineHeight); its direction is in degrees from -180 to
// 180, the others' yaw from 0 to 360.
enum class LineField : std::uint8_t { Type, X, Y, Height, Direction, Yaw, Pitch, Roll, Scale, Elevation };

// How the type field is written.
enum class TypeQuoting : std::uint8_t {
    // In double quotes, byte for byte: a quote inside stays a single quote.
    Always,
    // As RFC 4180 has it: as it is, or in double quotes with each quote
    // inside doubled where it holds the separator, a quote, a CR or an LF.
    WhenNeeded,
};

// One form's lines.
struct LineFormat {
    LineForm form;
    std::string_view name;              // "five", "full", "csv"
    std::span<const LineField> fields;  // in the order they stand, the type first
    char separator;                     // between two fields
    bool lastFieldEnded;                // the last field ends with the separator too
    TypeQuoting quoting;
    bool header;  // the list starts with a row of the fields' names (lineFieldName)
};

// The line end of every line of every form, on every platform.
inline constexpr std::string_view kLineEnd = "\r\n";

// The text of the five-field line's height field.
inline constexpr std::string_view kFiveLineHeight = "0";

// The name of a field in a header row: "type", "x", "y", "height",
// "direction", "yaw", "pitch", "roll", "scale", "elevation".
constexpr std::string_view lineFieldName(LineField field) {
    switch (field) {
        case LineField::Type: return "type";
        case LineField::X: return "x";
        case LineField::Y: return "y";
        case LineField::Height: return "height";
        case LineField::Direction: return "direction";
        case LineField::Yaw: return "yaw";
        case LineField::Pitch: return "pitch";
        case LineField::Roll: return "roll";
        case LineField::Scale: return "scale";
        case LineField::Elevation: return "elevation";
    }
    return "";
}

namespace detail {

inline constexpr LineField kFiveFields[] = {LineField::Type, LineField::X, LineField::Y, LineField::Height,
                                            LineField::Direction};
inline constexpr LineField kFullFields[] = {LineField::Type,  LineField::X,    LineField::Y,     LineField::Yaw,
                                            LineField::Pitch, LineField::Roll, LineField::Scale, LineField::Elevation};
inline constexpr LineField kCsvFields[] = {LineField::Type,      LineField::X,   LineField::Y,
                                           LineField::Elevation, LineField::Yaw, LineField::Pitch,
                                           LineField::Roll,      LineField::Scale};

}  // namespace detail

inline constexpr LineFormat kFiveLine{LineForm::Five, "five", detail::kFiveFields, ';', true, TypeQuoting::Always,
                                      false};
inline constexpr LineFormat kFullLine{LineForm::Full, "full", detail::kFullFields, ';', true, TypeQuoting::Always,
                                      false};
inline constexpr LineFormat kCsvLine{LineForm::Csv, "csv", detail::kCsvFields, ',', false, TypeQuoting::WhenNeeded,
                                     true};

// Every form, in the order of LineForm.
inline constexpr std::array<const LineFormat*, 3> kLineFormats = {&kFiveLine, &kFullLine, &kCsvLine};

constexpr const LineFormat& lineFormat(LineForm form) { return *kLineFormats[static_cast<std::size_t>(form)]; }

namespace detail {

// The header row of a form with its line end, as characters; empty for a
// form without one.
constexpr std::size_t headerLineSize(const LineFormat& f) {
    if (!f.header) return 0;
    std::size_t n = f.fields.size() - 1 + kLineEnd.size();
    for (const LineField field : f.fields) n += lineFieldName(field).size();
    return n;
}

template <const LineFormat& kFormat>
constexpr auto headerLineChars() {
    std::array<char, headerLineSize(kFormat)> text{};
    if constexpr (headerLineSize(kFormat) > 0) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < kFormat.fields.size(); ++i) {
            if (i > 0) text[at++] = kFormat.separator;
            for (const char c : lineFieldName(kFormat.fields[i])) text[at++] = c;
        }
        for (const char c : kLineEnd) text[at++] = c;
    }
    return text;
}

inline constexpr auto kCsvHeaderChars = headerLineChars<kCsvLine>();

}  // namespace detail

// The header row of a form's lists with its line end, "" for a form that
// has none: the fields' names joined by the separator.
constexpr std::string_view headerLine(LineForm form) {
    if (form == LineForm::Csv) return {detail::kCsvHeaderChars.data(), detail::kCsvHeaderChars.size()};
    return {};
}
static_assert(!kFiveLine.header && !kFullLine.header, "headerLine holds the header of every form that has one");

// The type as the form's type field, without the separator after it.
std::string typeField(const LineFormat& format, std::string_view type);

}  // namespace velstra2

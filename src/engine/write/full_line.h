// The lines that carry each object's own size and lean: the terrain
// editors' full line of eight fields, and CSV rows of the same numbers for
// other engines' importers. Every byte of those lines is written here.
//
//   "type";x;y;yaw;pitch;roll;scale;elevation;\r\n
//   type,x,y,elevation,yaw,pitch,roll,scale\r\n      (after the header row)
//
// Every number in fixed notation with six decimals (formatFixed6). x and y
// are the object's single-precision position widened to double plus the
// map origin, summed in double.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/place/variation.h"
#include "engine/write/fixed_format.h"
#include "engine/write/fixed_format_fast.h"

namespace velstra2 {

// The forms a list's lines take: the five-field line (the window's, the
// default), the full line, CSV.
enum class LineForm { Five, Full, Csv };

// "five", "full", "csv".
const char* lineFormName(LineForm form);

// What every line of a run's lists shares: the form, and the map origin in
// metres added to every x and y of the full line and CSV (the five-field
// line has none: its six significant digits would print whole metres).
struct LineSettings {
    LineForm form = LineForm::Five;
    double originEast = 0, originNorth = 0;
    bool operator==(const LineSettings&) const = default;
};

// The header row of a CSV list, with its line end; not an object.
constexpr std::string_view kCsvHeader = "type,x,y,elevation,yaw,pitch,roll,scale\r\n";

// The type as a CSV field: as it is, or in double quotes with its own
// quotes doubled where it holds a comma, a quote, a CR or an LF (RFC 4180).
std::string csvField(std::string_view type);

// The yaw's text: a yaw that would print 360.000000 prints 0.000000.
inline char* writeYaw(char* out, double yaw) noexcept {
    char* end = detail::formatFixed6Fast(out, yaw);
    if (end - out == 10 && std::memcmp(out, "360.000000", 10) == 0) {
        std::memcpy(out, "0.000000", 8);
        return out + 8;
    }
    return end;
}

// Writes the lines of one list of the full line or CSV into a caller's
// buffer.
class FullLineMaker {
public:
    FullLineMaker(std::string_view type, const LineSettings& settings);

    // Room one line needs, with what the writer may overwrite past its end:
    // positions, angles and scales stay below kShortFixedLimit; an elevation
    // over the ground takes the ground's height, which may be any.
    std::size_t maxLine() const { return prefix_.size() + 6 * (kMaxShortFixedChars + 1) + kMaxFixedChars + 4; }

    // The line of an object at out; returns its end.
    char* line(char* out, float x, float y, const Pose& pose) const noexcept {
        std::memcpy(out, prefix_.data(), prefix_.size());
        char* p = out + prefix_.size();
        const char sep = csv_ ? ',' : ';';
        p = detail::formatFixed6Fast(p, static_cast<double>(x) + east_);
        *p++ = sep;
        p = detail::formatFixed6Fast(p, static_cast<double>(y) + north_);
        *p++ = sep;
        if (csv_) {
            p = detail::formatFixed6Fast(p, pose.elevation);
            *p++ = sep;
        }
        p = writeYaw(p, pose.yaw);
        *p++ = sep;
        p = detail::formatFixed6Fast(p, pose.pitch);
        *p++ = sep;
        p = detail::formatFixed6Fast(p, pose.roll);
        *p++ = sep;
        p = detail::formatFixed6Fast(p, pose.scale);
        if (!csv_) {
            *p++ = sep;
            p = detail::formatFixed6Fast(p, pose.elevation);
            *p++ = sep;
        }
        *p++ = '\r';
        *p++ = '\n';
        return p;
    }

private:
    std::string prefix_;  // the type and its separator
    bool csv_ = false;
    double east_ = 0, north_ = 0;
};

}  // namespace velstra2

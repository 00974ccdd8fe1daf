// The lines that carry each object's own size and lean: the terrain
// editors' full line of eight fields, and CSV rows of the same numbers for
// other engines' importers. Every byte of those lines is written here, in
// the fields' order, with the separators, the type's quoting and the header
// row their descriptions give (mask/line_forms.h).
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
#include <utility>

#include "engine/mask/line_forms.h"
#include "engine/place/variation.h"
#include "engine/write/fixed_format.h"
#include "engine/write/fixed_format_fast.h"
#include "engine/write/object_line.h"

namespace velstra2 {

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
constexpr std::string_view kCsvHeader = headerLine(LineForm::Csv);

// The yaw's text: a yaw that would print 360.000000 prints 0.000000.
inline char* writeYaw(char* out, double yaw) noexcept {
    char* end = detail::formatFixed6Fast(out, yaw);
    if (end - out == 10 && std::memcmp(out, "360.000000", 10) == 0) {
        std::memcpy(out, "0.000000", 8);
        return out + 8;
    }
    return end;
}

// The yaw's text of a classic object from its fraction draw, which decides
// its direction (at most "359.989014"). Made on first use.
class YawTexts : public FractionTexts {
public:
    static const YawTexts& get();

private:
    YawTexts();
};

namespace detail {

// Field i of a form.
template <LineForm kForm, std::size_t kIndex>
inline constexpr LineField kFieldOf = lineFormat(kForm).fields[kIndex];

// The text of a pose's pitch, roll, scale or elevation at out; returns its
// end. Most objects keep some of them at their defaults, 0 (of either sign,
// which prints without one) and a scale of 1: those texts are copied rather
// than formatted.
inline char* writePoseValue(char* out, double v) noexcept {
    if (v == 0 || v == 1) {
        std::memcpy(out, v == 0 ? "0.000000" : "1.000000", 8);
        return out + 8;
    }
    return formatFixed6Fast(out, v);
}

// The text of one number field of the full line or CSV at out; returns its
// end. The yaw is copied from `yaw` (its YawTexts entry) unless that is
// null.
template <LineField kField>
inline char* writeFullField(char* out, double x, double y, const Pose& pose,
                            const FractionTexts::Entry* yaw) noexcept {
    if constexpr (kField == LineField::X) return formatFixed6Fast(out, x);
    else if constexpr (kField == LineField::Y) return formatFixed6Fast(out, y);
    else if constexpr (kField == LineField::Yaw) return yaw != nullptr ? FractionTexts::write(yaw, out, 0) : writeYaw(out, pose.yaw);
    else if constexpr (kField == LineField::Pitch) return writePoseValue(out, pose.pitch);
    else if constexpr (kField == LineField::Roll) return writePoseValue(out, pose.roll);
    else if constexpr (kField == LineField::Scale) return writePoseValue(out, pose.scale);
    else if constexpr (kField == LineField::Elevation) return writePoseValue(out, pose.elevation);
    else static_assert(kField == LineField::X, "a field the full line and CSV do not have");
}

// The fields after the type of a line of the form at out, each followed by
// the separator as the form says, then the line end; returns the end.
template <LineForm kForm>
inline char* writeFullFields(char* out, double x, double y, const Pose& pose,
                             const FractionTexts::Entry* yaw) noexcept {
    constexpr const LineFormat& format = lineFormat(kForm);
    static_assert(format.fields[0] == LineField::Type, "the type comes first");
    constexpr std::size_t n = format.fields.size();
    [&]<std::size_t... kIndex>(std::index_sequence<kIndex...>) {
        ((out = writeFullField<kFieldOf<kForm, kIndex + 1>>(out, x, y, pose, yaw),
          (kIndex + 2 < n || format.lastFieldEnded) ? void(*out++ = format.separator) : void()),
         ...);
    }(std::make_index_sequence<n - 1>{});
    std::memcpy(out, kLineEnd.data(), kLineEnd.size());
    return out + kLineEnd.size();
}

}  // namespace detail

// Writes the lines of one list of the full line or CSV into a caller's
// buffer.
class FullLineMaker {
public:
    FullLineMaker(std::string_view type, const LineSettings& settings);

    // Room one line needs, with what the writer may overwrite past its end:
    // positions, angles and scales stay below kShortFixedLimit; an elevation
    // over the ground takes the ground's height, which may be any. Both forms
    // have the type and seven numbers, each with its separator (or line end).
    std::size_t maxLine() const { return prefix_.size() + 6 * (kMaxShortFixedChars + 1) + kMaxFixedChars + 4; }

    // The line of an object at out; returns its end. A classic object's yaw
    // may be given as its YawTexts entry (the entry of its fraction draw),
    // which holds the text pose.yaw prints.
    char* line(char* out, float x, float y, const Pose& pose,
               const FractionTexts::Entry* yaw = nullptr) const noexcept {
        std::memcpy(out, prefix_.data(), prefix_.size());
        char* p = out + prefix_.size();
        const double east = static_cast<double>(x) + east_, north = static_cast<double>(y) + north_;
        return csv_ ? detail::writeFullFields<LineForm::Csv>(p, east, north, pose, yaw)
                    : detail::writeFullFields<LineForm::Full>(p, east, north, pose, yaw);
    }

private:
    std::string prefix_;  // the type field and its separator
    bool csv_ = false;
    double east_ = 0, north_ = 0;
};

// Lines of the full line or CSV made a batch at a time: each object's place,
// pose and yaw's text (its YawTexts entry, or null) held as it is placed, the
// entry asked for, and the lines then written together, so that placing
// the batch's objects does not wait on their formatting. The caller keeps
// the count of objects held (in a local, as the stores of the line bytes go
// through char pointers).
struct FullLineBatch {
    static constexpr int kSize = 64;

    // Holds object i of the batch.
    void hold(int i, float objectX, float objectY, const Pose& objectPose,
              const FractionTexts::Entry* yawText) noexcept {
        x[i] = objectX;
        y[i] = objectY;
        pose[i] = objectPose;
        yaw[i] = yawText;
        if (yawText != nullptr) FractionTexts::prefetch(yawText, 0);
    }

    // Writes the lines of the first n objects held at out and returns their
    // end.
    char* write(int n, const FullLineMaker& maker, char* out) const noexcept {
        for (int i = 0; i < n; ++i) out = maker.line(out, x[i], y[i], pose[i], yaw[i]);
        return out;
    }

    float x[kSize], y[kSize];
    Pose pose[kSize];
    const FractionTexts::Entry* yaw[kSize];
};

}  // namespace velstra2

#include "engine/write/full_line.h"

#include "engine/place/placing.h"

namespace velstra2 {

// The descriptions' names are string literals, so their text ends in a NUL.
const char* lineFormName(LineForm form) { return lineFormat(form).name.data(); }

const YawTexts& YawTexts::get() {
    static const YawTexts texts;
    return texts;
}

YawTexts::YawTexts() : FractionTexts([](char* out, int r1) { return writeYaw(out, yawOf(classicDirection(r1))); }) {}

FullLineMaker::FullLineMaker(std::string_view type, const LineSettings& settings)
    : csv_(settings.form == LineForm::Csv), east_(settings.originEast), north_(settings.originNorth) {
    const LineFormat& format = lineFormat(csv_ ? LineForm::Csv : LineForm::Full);
    prefix_ = typeField(format, type) + format.separator;
}

}  // namespace velstra2

#include "engine/write/full_line.h"

namespace velstra2 {

// The descriptions' names are string literals, so their text ends in a NUL.
const char* lineFormName(LineForm form) { return lineFormat(form).name.data(); }

FullLineMaker::FullLineMaker(std::string_view type, const LineSettings& settings)
    : csv_(settings.form == LineForm::Csv), east_(settings.originEast), north_(settings.originNorth) {
    const LineFormat& format = lineFormat(csv_ ? LineForm::Csv : LineForm::Full);
    prefix_ = typeField(format, type) + format.separator;
}

}  // namespace velstra2

#include "engine/write/full_line.h"

namespace velstra2 {

const char* lineFormName(LineForm form) {
    switch (form) {
        case LineForm::Five: return "five";
        case LineForm::Full: return "full";
        case LineForm::Csv: return "csv";
    }
    return "";
}

std::string csvField(std::string_view type) {
    if (type.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(type);
    std::string field = "\"";
    for (const char c : type) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}

FullLineMaker::FullLineMaker(std::string_view type, const LineSettings& settings)
    : csv_(settings.form == LineForm::Csv), east_(settings.originEast), north_(settings.originNorth) {
    prefix_ = csv_ ? csvField(type) + "," : "\"" + std::string(type) + "\";";
}

}  // namespace velstra2

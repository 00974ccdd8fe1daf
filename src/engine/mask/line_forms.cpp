/*
 * Writes an object's type as the text of a line's type field, quoted as the form's description
 * asks.
 */
#include "engine/mask/line_forms.h"

namespace velstra2 {

std::string typeField(const LineFormat& format, std::string_view type) {
    const char needsQuotes[] = {format.separator, '"', '\r', '\n'};
    if (format.quoting == TypeQuoting::WhenNeeded &&
        type.find_first_of(std::string_view(needsQuotes, sizeof needsQuotes)) == std::string_view::npos)
        return std::string(type);
    std::string field = "\"";
    for (const char c : type) {
        // For csv, a"b becomes "a""b"; the Always forms keep the inner quote single.
        if (c == '"' && format.quoting == TypeQuoting::WhenNeeded) field += '"';
        field += c;
    }
    return field + "\"";
}

}  // namespace velstra2

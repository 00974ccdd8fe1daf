#include "object_line.h"

#include "number_format.h"

namespace velstra2 {

void appendObjectLine(std::string& line, std::string_view type, float x, float y, float direction) {
    char nums[3 * kMaxNumberChars + 8];
    char* p = nums;
    *p++ = ';';
    p = formatNumber(p, x);
    *p++ = ';';
    p = formatNumber(p, y);
    *p++ = ';';
    *p++ = '0';
    *p++ = ';';
    p = formatNumber(p, direction);
    *p++ = ';';
    *p++ = '\r';
    *p++ = '\n';
    line += '"';
    line += type;
    line += '"';
    line.append(nums, static_cast<std::size_t>(p - nums));
}

}  // namespace velstra2

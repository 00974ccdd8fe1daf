// How the window reads a number out of a spin control's text.
#pragma once

#include <string_view>

namespace velstra2 {

// The value of a spin control whose field holds `text`, always within
// [min, max]: the text is read as a decimal integer from its start (leading
// blanks skipped, an optional sign); a number outside the range gives the
// nearest bound; text that does not begin with a number gives min.
// GTK's spin button keeps its previous value for text it cannot parse, so the
// window reads every spin control through this rule instead.
int spinValueFromText(std::string_view text, int min, int max) noexcept;

}  // namespace velstra2

// One line of text with "~" marks written straight into video memory in two colours: each
// "~" switches between the normal and the highlight colour and takes no column.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvelan {

// The third argument is the highlight colour, the fourth the normal one; the first piece
// is always in the normal colour. Row and column are 1-based on the whole screen.
void HighlightWrite(std::uint8_t row, std::uint8_t column, std::uint8_t highlightAttr,
                    std::uint8_t normalAttr, std::string_view text);

// Hands one piece to the console kit's direct string write.
void WriteAt(std::uint8_t row, std::uint8_t column, std::uint8_t attr, std::string_view piece);

}  // namespace korvelan

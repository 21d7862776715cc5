#include "console/highlight.h"

#include "base/short_string.h"
#include "platform/platform.h"

namespace korvelan {

void WriteAt(std::uint8_t row, std::uint8_t column, std::uint8_t attr, std::string_view piece) {
  if (piece.empty()) return;
  Dos().console().FastWrite(piece, row, column, attr);
}

void HighlightWrite(std::uint8_t row, std::uint8_t column, std::uint8_t highlightAttr,
                    std::uint8_t normalAttr, std::string_view text) {
  const LongString copy(text);
  std::string_view rest = copy.view();
  bool inHighlight = false;
  std::size_t mark = rest.find('~');
  while (mark != std::string_view::npos) {
    WriteAt(row, column, inHighlight ? highlightAttr : normalAttr, rest.substr(0, mark));
    rest.remove_prefix(mark + 1);
    column = static_cast<std::uint8_t>(column + mark);  // 8-bit column, as the writer keeps it
    mark = rest.find('~');
    inHighlight = !inHighlight;
  }
  WriteAt(row, column, inHighlight ? highlightAttr : normalAttr, rest);
}

}  // namespace korvelan

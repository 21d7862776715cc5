#include "terminal/screen_text.h"

#include <algorithm>

#include "vga/cp437.h"

namespace korvelan {

std::string ScreenTextLines(const Screen& screen) {
  int first = kRows, last = -1;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (screen.at(r, c).ch != ' ' && screen.at(r, c).ch != 0) {
        first = std::min(first, r);
        last = std::max(last, r);
      }
    }
  }
  std::string text;
  for (int r = first; r <= last; ++r) {
    std::string line;
    for (int c = 0; c < kColumns; ++c) line += Cp437Utf8(screen.at(r, c).ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

bool BottomRowBlank(const Screen& screen) {
  for (int c = 0; c < kColumns; ++c) {
    if (screen.at(kRows - 1, c).ch != ' ') return false;
  }
  return true;
}

}  // namespace korvelan

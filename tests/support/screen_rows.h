// A row of the viewer's text screen as the bytes of its characters, for comparing.
#pragma once

#include <string>

#include "vga/screen.h"

namespace korvelan::testing {

inline std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int c = 0; c < kColumns; ++c) text += static_cast<char>(screen.at(row, c).ch);
  return text;
}

}  // namespace korvelan::testing

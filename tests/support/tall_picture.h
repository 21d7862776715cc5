// A picture taller than the screen: after a clear, lines "L001", "L002", ... each with CR LF,
// so that every row that scrolls off can be told from the others.
#pragma once

#include <string>

namespace korvelan::testing {

inline std::string TallPicture(int lines) {
  std::string s = "\x1b[2J";
  for (int n = 1; n <= lines; ++n) {
    std::string label = std::to_string(n);
    label.insert(0, 3 - label.size(), '0');
    s += "L" + label + "\r\n";
  }
  return s;
}

}  // namespace korvelan::testing

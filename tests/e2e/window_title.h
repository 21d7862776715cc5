// Pictures with credits, and a model of the terminal's window-title stack that reads the
// viewer's output back, for the tests of the window title.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvelan::testing {

inline std::string Padded(std::string text, std::size_t size) {
  text.resize(size, ' ');
  return text;
}

// A picture with a SAUCE record after its Ctrl+Z: character data, iCE flag as asked, the
// picture's size as it is (or `size_over` bytes more, as some editors leave it).
inline std::string WithSauce(const std::string& picture, bool ice, const std::string& title,
                             const std::string& author, const std::string& group,
                             const std::string& date, std::uint32_t size_over = 0) {
  std::string record =
      "SAUCE00" + Padded(title, 35) + Padded(author, 20) + Padded(group, 20) + Padded(date, 8);
  const std::uint32_t size = static_cast<std::uint32_t>(picture.size()) + size_over;
  for (int i = 0; i < 4; ++i) record += static_cast<char>((size >> (8 * i)) & 0xFF);
  record += '\x01';                // character data
  record += '\x01';                // ANSI
  record += std::string(8, '\0');  // info words
  record += '\0';                  // no comment lines
  record += ice ? '\x01' : '\0';   // flags
  record += std::string(22, '\0');
  EXPECT_EQ(record.size(), 128u);
  return picture + '\x1a' + record;
}

// A terminal's window title and its stack, as xterm keeps them: OSC 0/2 set the title,
// CSI 22;0 t pushes it, CSI 23;0 t pops it (nothing when the stack is empty). The stack
// starts with titles of other programs below the viewer's, so a pop the viewer did not push
// shows: `lowest` goes below 0.
struct TitleStack {
  explicit TitleStack(std::string initial) : title(std::move(initial)) {
    stack = {"another program's title"};
  }

  void Feed(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out.compare(i, 7, "\x1b[22;0t") == 0) {
        stack.push_back(title);
        ++depth;
      } else if (out.compare(i, 7, "\x1b[23;0t") == 0) {
        if (!stack.empty()) {
          title = stack.back();
          stack.pop_back();
        }
        --depth;
        lowest = std::min(lowest, depth);
      } else if (out.compare(i, 4, "\x1b]2;") == 0 || out.compare(i, 4, "\x1b]0;") == 0) {
        const std::size_t end = out.find_first_of("\x07\x1b", i + 4);
        title = out.substr(i + 4, end - (i + 4));
      }
    }
  }

  std::string title;
  std::vector<std::string> stack;
  int depth = 0;   // the viewer's pushes less its pops
  int lowest = 0;  // the least depth seen: below 0, a pop took a title it had not pushed
};

// The title and the stack after `out`, starting from `initial`.
inline TitleStack TitlesAfter(const std::string& out, const std::string& initial) {
  TitleStack t(initial);
  t.Feed(out);
  return t;
}

// Balanced: the viewer popped every title it pushed and none other, and the title is back.
#define EXPECT_TITLE_BALANCED(out, initial)                                    \
  do {                                                                         \
    const ::korvelan::testing::TitleStack t_ = TitlesAfter((out), (initial));  \
    EXPECT_EQ(t_.depth, 0) << "pushes less pops";                              \
    EXPECT_GE(t_.lowest, 0) << "a pop took a title the viewer had not pushed"; \
    EXPECT_EQ(t_.title, (initial));                                            \
  } while (false)

}  // namespace korvelan::testing

#include "terminal/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelan {
namespace {

struct Put {
  int row, col;
  std::string text;  // CP437 bytes
};

Screen ScreenWith(const std::vector<Put>& puts) {
  Screen screen;
  for (const Put& p : puts) {
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      screen.at(p.row, p.col + static_cast<int>(i)).ch = static_cast<std::uint8_t>(p.text[i]);
    }
  }
  return screen;
}

TEST(ScreenTextTest, LinesFromTheFirstToTheLastRowInUse) {
  using namespace std::string_literals;
  struct Row {
    const char* name;
    std::vector<Put> puts;
    std::string text;
  } rows[] = {
      {"a blank screen", {}, ""},
      {"one word", {{3, 0, "WORD"}}, "WORD\n"},
      {"leading blanks stay, trailing go", {{0, 4, "hi"}}, "    hi\n"},
      {"blank rows between stay", {{1, 0, "A"}, {4, 2, "B"}}, "A\n\n\n  B\n"},
      {"NUL is a blank", {{2, 0, "\0\0"s}, {5, 0, "X\0\0"s}}, "X\n"},
      {"the last column", {{24, 79, "Z"}}, std::string(79, ' ') + "Z\n"},
      {"CP437 to UTF-8", {{0, 0, "\xdb\xb0\x01"}}, "\u2588\u2591\u263a\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ScreenTextLines(ScreenWith(row.puts)), row.text);
  }
}

TEST(ScreenTextTest, BottomRowBlankOnlyWithSpaces) {
  using namespace std::string_literals;
  struct Row {
    const char* name;
    std::vector<Put> puts;
    bool blank;
  } rows[] = {
      {"a blank screen", {}, true},
      {"text above", {{23, 0, "usage"}}, true},
      {"text in the bottom row", {{24, 10, "x"}}, false},
      {"its last column", {{24, 79, "x"}}, false},
      {"a NUL counts as text there", {{24, 0, "\0"s}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BottomRowBlank(ScreenWith(row.puts)), row.blank);
  }
}

}  // namespace
}  // namespace korvelan

#include "console/highlight.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

constexpr std::uint8_t kHi = 0x1E, kNo = 0x1F, kOld = 0x07;

// The cells a write leaves: one letter per cell, 'h' for the highlight colour, 'n' for the
// normal one and '.' for a cell left as it was.
struct Row {
  const char* name;
  std::string text;
  int column;
  std::string chars;  // from `column` on
  std::string colours;
};

const Row kRows[] = {
    {"worked example", " ~ERROR~ : Can", 1, " ERROR : Can", "nhhhhhnnnnnn"},
    {"no mark", "ABC", 1, "ABC", "nnn"},
    {"leading mark", "~AB", 1, "AB", "hh"},
    {"two marks in a row", "A~~B", 1, "AB", "nn"},
    {"trailing mark", "AB~", 1, "AB.", "nn."},
    {"empty text", "", 1, "..", ".."},
    {"a later column", "x~y", 10, "xy", "nh"},
};

TEST(HighlightWriteTest, MarksSwitchColoursAndTakeNoColumn) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    testing::FakePlatform dos;
    dos.screen().Fill(Cell{'.', kOld});
    const Cursor cursor = dos.screen().cursor;
    HighlightWrite(3, static_cast<std::uint8_t>(r.column), kHi, kNo, r.text);
    for (std::size_t i = 0; i < r.chars.size(); ++i) {
      const Cell c = dos.screen().at(2, r.column - 1 + static_cast<int>(i));
      EXPECT_EQ(c.ch, static_cast<std::uint8_t>(r.chars[i])) << i;
      const std::uint8_t want = r.colours[i] == 'h' ? kHi : r.colours[i] == 'n' ? kNo : kOld;
      EXPECT_EQ(c.attr, want) << i;
    }
    EXPECT_EQ(dos.screen().at(2, r.column - 1 + static_cast<int>(r.chars.size())).ch, '.');
    EXPECT_EQ(dos.screen().cursor, cursor);
  }
}

TEST(HighlightWriteTest, TextPastTheLastColumnGoesOnInTheNextRow) {
  testing::FakePlatform dos;
  HighlightWrite(1, 79, kHi, kNo, "abc~d");
  EXPECT_EQ(dos.screen().at(0, 78).ch, 'a');
  EXPECT_EQ(dos.screen().at(0, 79).ch, 'b');
  EXPECT_EQ(dos.screen().at(1, 0).ch, 'c');
  EXPECT_EQ(dos.screen().at(1, 1), (Cell{'d', kHi}));
}

TEST(HighlightWriteTest, TheColumnWrapsIn8Bits) {
  testing::FakePlatform dos;
  // 250 + 10 characters wraps the column to 4: the piece after the mark starts there.
  HighlightWrite(2, 250, kHi, kNo, std::string(10, 'x') + "~Q");
  EXPECT_EQ(dos.screen().at(1, 3), (Cell{'Q', kHi}));
}

TEST(ConsoleKitTest, DirectWritesStayInsideVideoMemory) {
  testing::FakePlatform dos;
  ConsoleKit& kit = dos.console();
  kit.FastWrite(std::string(255, 'z'), 25, 80, 0x4F);  // runs past the last cell
  EXPECT_EQ(dos.screen().at(24, 79), (Cell{'z', 0x4F}));
  kit.FastWrite("ab", 0, 0, 0x4F);  // row 0, column 0: before video memory
  EXPECT_EQ(dos.screen().at(0, 0).ch, ' ');
  kit.FastWrite(std::string(90, 'y'), 0, 1, 0x4F);  // starts before, runs into row 1
  EXPECT_EQ(dos.screen().at(0, 9).ch, 'y');
  EXPECT_EQ(dos.screen().at(0, 10).ch, ' ');
  const Cursor before = dos.screen().cursor;
  kit.FastWrite("q", 255, 255, 0x4F);  // far past the end: nothing
  EXPECT_EQ(dos.screen().cursor, before);
  EXPECT_EQ(kit.text_attr(), 0x07);
}

TEST(ConsoleKitTest, TextOutputWrapsAndScrollsInsideTheWindow) {
  testing::FakePlatform dos;
  ConsoleKit& kit = dos.console();
  dos.screen().Fill(Cell{'.', 7});
  kit.SetWindow(11, 2, 20, 3);  // 10 columns, 2 rows
  kit.SetTextAttr(0x1F);
  kit.Write("0123456789ABCDEFGHIJxyz");
  EXPECT_EQ(testing::RowText(dos.screen(), 1).substr(10, 10), "ABCDEFGHIJ");
  EXPECT_EQ(testing::RowText(dos.screen(), 2).substr(10, 10), "xyz       ");
  EXPECT_EQ(testing::RowText(dos.screen(), 2).substr(20, 1), ".") << "outside the window untouched";
  kit.SetWindow(50, 1, 40, 1);  // not valid: nothing changes
  EXPECT_EQ(kit.window_left(), 11);
  kit.SetWindow(1, 1, 81, 25);
  EXPECT_EQ(kit.window_right(), 20);
}

}  // namespace
}  // namespace korvelan

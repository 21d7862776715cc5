// The colours of today's art (--modern), case by case: sequence in, the cell's attribute and
// exact colours out. Each case is also fed byte by byte and split at every position, and must
// give the same screen; and without the option each input draws what DOS drew.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/dos_console.h"
#include "vga/ansi_driver.h"

namespace korvelan {
namespace {

struct Rig {
  Screen screen;
  ConsoleKit kit{screen};
  DosConsole console;
  explicit Rig(bool modern) : console(kit, false, false, modern) {}
  void Feed(std::string_view s) { console.Write(s); }
  const Cell& at(int row1, int col1) const { return screen.at(row1 - 1, col1 - 1); }
  std::string Row(int row1, int to1) const {
    std::string out;
    for (int c = 1; c <= to1; ++c) out += static_cast<char>(at(row1, c).ch);
    return out;
  }
  bool SameAs(const Rig& o) const {
    return screen.cells() == o.screen.cells() && screen.cursor == o.screen.cursor &&
           console.driver().attr() == o.console.driver().attr() &&
           console.driver().exact_fg() == o.console.driver().exact_fg() &&
           console.driver().exact_bg() == o.console.driver().exact_bg();
  }
};

std::string Esc(std::string_view s) { return "\x1b[" + std::string(s); }

constexpr std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
  return (1u << 24) | r << 16 | g << 8 | b;
}

struct Case {
  const char* name;
  std::string input;
  std::string row;  // row 1 from column 1, as drawn
  std::uint8_t attr;
  std::uint32_t fg, bg;  // of the cell that holds the X
};

const Case kCases[] = {
    // The editor's 24-bit sequence.
    {"ESC[1;R;G;Bt sets the foreground", Esc("1;255;128;0t") + "X", "X", 0x07, Rgb(255, 128, 0), 0},
    {"ESC[0;R;G;Bt sets the background", Esc("0;1;2;3t") + "X", "X", 0x07, 0, Rgb(1, 2, 3)},
    {"both, then text", Esc("0;0;0;255t") + Esc("1;255;255;0t") + "X", "X", 0x07, Rgb(255, 255, 0),
     Rgb(0, 0, 255)},
    {"a component past 255 is DOS's: the t is drawn", Esc("1;256;0;0t") + "X", "tX", 0x07, 0, 0},
    {"a first parameter of 2 is DOS's", Esc("2;1;2;3t") + "X", "tX", 0x07, 0, 0},
    {"three parameters are too few", Esc("1;2;3t") + "X", "tX", 0x07, 0, 0},
    {"five are too many", Esc("1;2;3;4;5t") + "X", "tX", 0x07, 0, 0},
    {"a four-digit component", Esc("1;1000;0;0t") + "X", "tX", 0x07, 0, 0},
    {"the sequence leaves the attribute", Esc("1;31m") + Esc("1;9;9;9t") + "X", "X", 0x0C,
     Rgb(9, 9, 9), 0},
    // xterm's forms.
    {"38;5;n: the cube", Esc("38;5;208m") + "X", "X", 0x07, Rgb(0xFF, 0x87, 0x00), 0},
    {"48;5;n: a grey", Esc("48;5;244m") + "X", "X", 0x07, 0, Rgb(0x80, 0x80, 0x80)},
    {"38;5;n below 16: the VGA's colour", Esc("38;5;9m") + "X", "X", 0x07, Rgb(0xFF, 0x55, 0x55),
     0},
    {"38;2;r;g;b", Esc("38;2;10;20;30m") + "X", "X", 0x07, Rgb(10, 20, 30), 0},
    {"48;2;r;g;b", Esc("48;2;10;20;30m") + "X", "X", 0x07, 0, Rgb(10, 20, 30)},
    {"38:2::r:g:b, an empty colour space", Esc("38:2::10:20:30m") + "X", "X", 0x07, Rgb(10, 20, 30),
     0},
    {"38:2:r:g:b", Esc("38:2:10:20:30m") + "X", "X", 0x07, Rgb(10, 20, 30), 0},
    {"48:2:cs:r:g:b with a colour space", Esc("48:2:1:10:20:30m") + "X", "X", 0x07, 0,
     Rgb(10, 20, 30)},
    {"38:5:n", Esc("38:5:196m") + "X", "X", 0x07, Rgb(0xFF, 0, 0), 0},
    {"the 5 of 38;5 does not blink", Esc("38;5;1m") + "X", "X", 0x07, Rgb(0xAA, 0, 0), 0},
    {"the 2 of 38;2 is no SGR 2, its 0s no reset", Esc("1;38;2;0;0;0m") + "X", "X", 0x0F,
     Rgb(0, 0, 0), 0},
    {"with DOS parameters around it", Esc("1;38;2;1;2;3;44m") + "X", "X", 0x1F, Rgb(1, 2, 3), 0},
    {"and after it", Esc("38;5;208;1;5m") + "X", "X", 0x8F, Rgb(0xFF, 0x87, 0), 0},
    {"a component past 255 sets nothing", Esc("38;2;256;0;0m") + "X", "X", 0x07, 0, 0},
    {"an index past 255 sets nothing", Esc("38;5;300m") + "X", "X", 0x07, 0, 0},
    {"too few components set nothing", Esc("38;2;1;2m") + "X", "X", 0x07, 0, 0},
    {"no index sets nothing", Esc("38;5m") + "X", "X", 0x07, 0, 0},
    {"after an unknown kind, the next parameter is an SGR of its own", Esc("38;3;1m") + "X", "X",
     0x0F, 0, 0},
    {"too few with colons set nothing", Esc("38:2:1:2m") + "X", "X", 0x07, 0, 0},
    {"a colon group ends at a semicolon", Esc("38:2:1:2:3;1m") + "X", "X", 0x0F, Rgb(1, 2, 3), 0},
    {"sub-parameters of other SGRs are left alone", Esc("4:3m") + "X", "X", 0x01, 0, 0},
    // Clearing and swapping.
    {"SGR 0 clears both", Esc("38;2;1;2;3;48;2;4;5;6m") + Esc("0m") + "X", "X", 0x07, 0, 0},
    {"a foreground of the 16 clears the foreground",
     Esc("38;2;1;2;3;48;2;4;5;6m") + Esc("31m") + "X", "X", 0x04, 0, Rgb(4, 5, 6)},
    {"a background of the 16 clears the background",
     Esc("38;2;1;2;3;48;2;4;5;6m") + Esc("44m") + "X", "X", 0x17, Rgb(1, 2, 3), 0},
    {"SGR 1 and 5 keep them", Esc("38;2;1;2;3m") + Esc("1;5m") + "X", "X", 0x8F, Rgb(1, 2, 3), 0},
    {"SGR 7 swaps them", Esc("38;2;1;2;3m") + Esc("7m") + "X", "X", 0x70, 0, Rgb(1, 2, 3)},
    {"the 24-bit sequence is cleared the same way", Esc("1;9;9;9t") + Esc("0m") + "X", "X", 0x07, 0,
     0},
    // Cells made by other commands.
    {"blanks of EL take the exact background", Esc("48;2;4;5;6m") + "X" + Esc("K"), "X", 0x07, 0,
     Rgb(4, 5, 6)},
};

class ModernColours : public ::testing::TestWithParam<Case> {};

TEST_P(ModernColours, CellsAndColours) {
  const Case& c = GetParam();
  Rig whole(true);
  whole.Feed(c.input);
  EXPECT_EQ(whole.Row(1, static_cast<int>(c.row.size())), c.row);
  const Cell& x = whole.at(1, static_cast<int>(c.row.size()));
  EXPECT_EQ(x.ch, 'X');
  EXPECT_EQ(x.attr, c.attr);
  EXPECT_EQ(x.fg, c.fg);
  EXPECT_EQ(x.bg, c.bg);

  Rig bytewise(true);
  for (const char b : c.input) bytewise.Feed(std::string_view(&b, 1));
  EXPECT_TRUE(bytewise.SameAs(whole)) << "byte by byte";
  for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
    Rig split(true);
    split.Feed(std::string_view(c.input).substr(0, cut));
    split.Feed(std::string_view(c.input).substr(cut));
    EXPECT_TRUE(split.SameAs(whole)) << "split at " << cut;
  }
}

// The same with text after it, long enough that the sequences are read in one go (the first
// of them by DOS's reading, which hands them on), whole and split at every position.
TEST_P(ModernColours, ReadInOneGoTheSame) {
  const Case& c = GetParam();
  const std::string input = c.input + std::string(48, '.');
  Rig whole(true);
  whole.Feed(input);
  const Cell& x = whole.at(1, static_cast<int>(c.row.size()));
  EXPECT_EQ(whole.Row(1, static_cast<int>(c.row.size())), c.row);
  EXPECT_EQ(x.attr, c.attr);
  EXPECT_EQ(x.fg, c.fg);
  EXPECT_EQ(x.bg, c.bg);
  for (std::size_t cut = 1; cut < input.size(); ++cut) {
    Rig split(true);
    split.Feed(std::string_view(input).substr(0, cut));
    split.Feed(std::string_view(input).substr(cut));
    EXPECT_TRUE(split.SameAs(whole)) << "split at " << cut;
  }
}

TEST_P(ModernColours, WithoutTheOptionNoCellHasAnExactColour) {
  const Case& c = GetParam();
  Rig dos(false);
  dos.Feed(c.input);
  for (const Cell& cell : dos.screen.cells()) ASSERT_FALSE(cell.has_exact_colour());
}

INSTANTIATE_TEST_SUITE_P(Forms, ModernColours, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name + "_" + std::to_string(info.index);
                         });

// What DOS does with the same bytes, which the option must not change when it is off.
TEST(ModernColoursOff, DosReadsTheSequencesAsItAlwaysDid) {
  Rig t(false);
  t.Feed(Esc("1;255;128;0t") + "X");
  EXPECT_EQ(t.Row(1, 2), "tX");
  Rig blink(false);
  blink.Feed(Esc("38;5;208m") + "X");
  EXPECT_EQ(blink.at(1, 1).attr, 0x87);  // the 5 blinks
  Rig colon(false);
  colon.Feed(Esc("38:5:1m") + "X");
  EXPECT_EQ(colon.Row(1, 6), ":5:1mX");
}

// A scroll blanks the new row, and ED the screen, in the exact background, as a terminal does.
TEST(ModernColoursFill, ScrollAndEraseTakeTheExactBackground) {
  Rig r(true);
  r.Feed(Esc("48;2;4;5;6m") + Esc("25;1H") + "\n");
  for (int c = 1; c <= kColumns; ++c) ASSERT_EQ(r.at(25, c).bg, Rgb(4, 5, 6)) << c;
  EXPECT_EQ(r.at(24, 1).bg, 0u);
  r.Feed(Esc("38;2;7;8;9m") + Esc("2J"));
  for (const Cell& cell : r.screen.cells()) {
    ASSERT_EQ(cell.bg, Rgb(4, 5, 6));
    ASSERT_EQ(cell.fg, Rgb(7, 8, 9));
  }
}

// The colours last from one picture to the next, as the attribute does.
TEST(ModernColoursState, LastFromOneFeedToTheNext) {
  Rig r(true);
  r.Feed(Esc("1;1;2;3t"));
  r.Feed("A");
  r.Feed(Esc("0m") + "B");
  EXPECT_EQ(r.at(1, 1).fg, Rgb(1, 2, 3));
  EXPECT_EQ(r.at(1, 2).fg, 0u);
}

TEST(Xterm256Colour, TheCubeTheGreysAndTheSixteen) {
  EXPECT_EQ(AnsiDriver::Xterm256Colour(16), Rgb(0, 0, 0));
  EXPECT_EQ(AnsiDriver::Xterm256Colour(231), Rgb(255, 255, 255));
  EXPECT_EQ(AnsiDriver::Xterm256Colour(67), Rgb(0x5F, 0x87, 0xAF));
  EXPECT_EQ(AnsiDriver::Xterm256Colour(232), Rgb(8, 8, 8));
  EXPECT_EQ(AnsiDriver::Xterm256Colour(255), Rgb(0xEE, 0xEE, 0xEE));
  EXPECT_EQ(AnsiDriver::Xterm256Colour(3), Rgb(0xAA, 0x55, 0x00));  // brown, as the VGA has it
  EXPECT_EQ(AnsiDriver::Xterm256Colour(12), Rgb(0x55, 0x55, 0xFF));
}

}  // namespace
}  // namespace korvelan

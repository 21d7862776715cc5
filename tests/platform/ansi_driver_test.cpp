// The console driver, case by case as docs/console-driver.md gives them: sequence in, cells and
// cursor out. Every case is also fed split at every byte position and byte by byte, and
// must give the same screen, so a child writing in chunks of any size draws the same.
#include "vga/ansi_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos_console.h"

namespace korvelan {
namespace {

struct Rig {
  Screen screen;
  ConsoleKit kit{screen};
  DosConsole console;
  int bells = 0;
  explicit Rig(bool lf_new_line = false) : console(kit, lf_new_line) {
    kit.SetBell([this] { ++bells; });
  }
  void Feed(std::string_view s) { console.Write(s); }
  const Cell& at(int row1, int col1) const { return screen.at(row1 - 1, col1 - 1); }
  std::string Row(int row1, int from1, int to1) const {
    std::string out;
    for (int c = from1; c <= to1; ++c) out += static_cast<char>(at(row1, c).ch);
    return out;
  }
  bool operator==(const Rig& o) const {
    return screen.cells() == o.screen.cells() && screen.cursor == o.screen.cursor &&
           console.driver().attr() == o.console.driver().attr() &&
           console.driver().wrap() == o.console.driver().wrap() && bells == o.bells;
  }
};

std::string Esc(std::string_view s) { return "\x1b[" + std::string(s); }
std::string Times(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }
std::string FullScreenOf(char c) { return Times(kCells, c); }

struct Case {
  const char* name;
  std::string input;
  std::function<void(const Rig&)> expect;
  bool lf_new_line = false;  // the port's option: a bare LF also returns to column 1
};

void ExpectCursor(const Rig& r, int row1, int col1) {
  EXPECT_EQ(r.screen.cursor.row + 1, row1);
  EXPECT_EQ(r.screen.cursor.col + 1, col1);
}

const Case kCases[] = {
    {"80 characters wrap at once", Times(80, 'A'), [](const Rig& r) { ExpectCursor(r, 2, 1); }},
    {"80 characters then CR LF leave an empty row", Times(80, 'A') + "\r\nB",
     [](const Rig& r) {
       EXPECT_EQ(r.at(3, 1).ch, 'B');
       EXPECT_EQ(r.Row(2, 1, 80), Times(80, ' '));
     }},
    {"the bottom-right cell scrolls, the new row in the current attribute",
     Esc("25;1H") + Esc("1;33;44m") + Times(80, 'Z'),
     [](const Rig& r) {
       EXPECT_EQ(r.Row(24, 1, 80), Times(80, 'Z'));
       EXPECT_EQ(r.at(24, 1).attr, 0x1E);
       EXPECT_EQ(r.at(25, 40).attr, 0x1E);
       EXPECT_EQ(r.at(25, 40).ch, ' ');
       ExpectCursor(r, 25, 1);
     }},
    {"LF goes down in the same column", "AB\nCD",
     [](const Rig& r) { EXPECT_EQ(r.Row(2, 3, 4), "CD"); }},
    {"with the option, LF also returns to column 1, in text and ending a sequence",
     "AB\nCD" + Esc("3") + "\nE",
     [](const Rig& r) {
       EXPECT_EQ(r.Row(2, 1, 2), "CD");
       EXPECT_EQ(r.at(3, 1).ch, 'E');
       ExpectCursor(r, 3, 2);
     },
     true},
    {"CR and BS, which never erase", "ABCD\rX\b\bY\b\b\bZ",
     [](const Rig& r) {
       EXPECT_EQ(r.Row(1, 1, 4), "ZBCD");
       ExpectCursor(r, 1, 2);
     }},
    {"CUU stops at row 1", Esc("5;5H") + Esc("10A"), [](const Rig& r) { ExpectCursor(r, 1, 5); }},
    {"CUD stops at row 25", Esc("5;5H") + Esc("99B"), [](const Rig& r) { ExpectCursor(r, 25, 5); }},
    {"CUF stops at column 80", Esc("5;5H") + Esc("200C"),
     [](const Rig& r) { ExpectCursor(r, 5, 80); }},
    {"parameters count modulo 256", Esc("5;5H") + Esc("300C"),
     [](const Rig& r) { ExpectCursor(r, 5, 49); }},
    {"CUB stops at column 1", Esc("5;5H") + Esc("10D"),
     [](const Rig& r) { ExpectCursor(r, 5, 1); }},
    {"a row past 25 ignores the whole position", Esc("10;10H") + Esc("30;90H") + "X",
     [](const Rig& r) { EXPECT_EQ(r.at(10, 10).ch, 'X'); }},
    {"a column past 80 is clamped", Esc("10;90H") + "X",
     [](const Rig& r) {
       EXPECT_EQ(r.at(10, 80).ch, 'X');
       ExpectCursor(r, 11, 1);
     }},
    {"missing and zero coordinates are 1",
     Esc("3;3H") + Esc(";5Ha") + Esc("5Hb") + Esc("0;0Hc") + Esc("7;7fd"),
     [](const Rig& r) {
       EXPECT_EQ(r.at(1, 5).ch, 'a');
       EXPECT_EQ(r.at(5, 1).ch, 'b');
       EXPECT_EQ(r.at(1, 1).ch, 'c');
       EXPECT_EQ(r.at(7, 7).ch, 'd');
     }},
    {"ED with any parameter clears all in the current attribute and homes",
     FullScreenOf('x') + Esc("44m") + Esc("10;10H") + Esc("1J"),
     [](const Rig& r) {
       for (const Cell& c : r.screen.cells()) ASSERT_EQ(c, (Cell{' ', 0x17}));
       ExpectCursor(r, 1, 1);
     }},
    {"EL with any parameter clears to the end of the row",
     Times(160, 'x') + Esc("2;10H") + Esc("2K"),
     [](const Rig& r) {
       EXPECT_EQ(r.Row(2, 1, 9), Times(9, 'x'));
       EXPECT_EQ(r.Row(2, 10, 80), Times(71, ' '));
       ExpectCursor(r, 2, 10);
     }},
    {"SGR masks: 8, 1;8, 4 and 7 keep bits 3 and 7",
     Esc("0;8m") + "e" + Esc("0;1;8m") + "f" + Esc("0;4m") + "g" + Esc("32;1;5;46;7m") + "k",
     [](const Rig& r) {
       EXPECT_EQ(r.at(1, 1).attr, 0x00);
       EXPECT_EQ(r.at(1, 2).attr, 0x08);
       EXPECT_EQ(r.at(1, 3).attr, 0x01);
       EXPECT_EQ(r.at(1, 4).attr, 0xF8);
     }},
    {"SGR worked values",
     Esc("1;5;37;44m") + "a" + Esc("0;31;42m") + "b" + Esc("0;35;1m") + "c" + Esc("m") + "d",
     [](const Rig& r) {
       EXPECT_EQ(r.at(1, 1).attr, 0x9F);
       EXPECT_EQ(r.at(1, 2).attr, 0x24);
       EXPECT_EQ(r.at(1, 3).attr, 0x0D);
       EXPECT_EQ(r.at(1, 4).attr, 0x07);
     }},
    {"256-colour SGR applies its 5 as blink", Esc("38;5;208m") + "X",
     [](const Rig& r) { EXPECT_EQ(r.at(1, 1).attr, 0x87); }},
    {"an unknown final byte is drawn", "A" + Esc("5X") + "B",
     [](const Rig& r) { EXPECT_EQ(r.Row(1, 1, 4), "AXB "); }},
    {"ESC before another byte is dropped", "A\x1bxB",
     [](const Rig& r) { EXPECT_EQ(r.Row(1, 1, 4), "AxB "); }},
    {"ESC ESC [ starts a sequence", "A\x1b" + Esc("31m") + "B",
     [](const Rig& r) {
       EXPECT_EQ(r.Row(1, 1, 3), "AB ");
       EXPECT_EQ(r.at(1, 2).attr, 0x04);
     }},
    {"wrap off writes column 80 over", Esc("?7l") + Esc("1;75H") + "0123456789",
     [](const Rig& r) {
       EXPECT_EQ(r.Row(1, 75, 80), "012349");
       ExpectCursor(r, 1, 80);
       EXPECT_FALSE(r.console.driver().wrap());
     }},
    {"wrap on again", Esc("=7l") + Esc("7h") + Esc("1;80H") + "ab",
     [](const Rig& r) {
       EXPECT_EQ(r.at(1, 80).ch, 'a');
       EXPECT_EQ(r.at(2, 1).ch, 'b');
     }},
    {"CR inside a sequence is a CR", "A" + Esc("3") + "\r1mB",
     [](const Rig& r) { EXPECT_EQ(r.Row(1, 1, 3), "1mB"); }},
    {"ESC inside a sequence shows its glyph", Esc("3") + "\x1b" + "B",
     [](const Rig& r) {
       EXPECT_EQ(r.Row(1, 1, 2),
                 "\x1b"
                 "B");
     }},
    {"NUL is a blank glyph that advances", std::string("A\0B", 3),
     [](const Rig& r) {
       EXPECT_EQ(r.at(1, 2).ch, 0);
       EXPECT_EQ(r.at(1, 3).ch, 'B');
     }},
    {"DOS expands TAB from its own counter, escape bytes counted", Esc("31m") + "A\tB",
     [](const Rig& r) { EXPECT_EQ(r.at(1, 5).ch, 'B'); }},
    {"TAB from column 1", "A\tB", [](const Rig& r) { EXPECT_EQ(r.at(1, 9).ch, 'B'); }},
    {"a device status report changes nothing", "A" + Esc("6n") + "B",
     [](const Rig& r) {
       EXPECT_EQ(r.Row(1, 1, 3), "AB ");
       ExpectCursor(r, 1, 3);
     }},
    {"a video mode clears to 0720h and homes, the attribute unchanged",
     Esc("44m") + "abc" + Esc("=3h") + "d",
     [](const Rig& r) {
       EXPECT_EQ(r.at(1, 1), (Cell{'d', 0x17}));
       EXPECT_EQ(r.at(1, 2), (Cell{' ', 0x07}));
       ExpectCursor(r, 1, 2);
     }},
    {"video mode 0 when h has no parameter", "abc" + Esc("h"),
     [](const Rig& r) { EXPECT_EQ(r.at(1, 1).ch, ' '); }},
    {"modes that are not video modes are ignored", "abc" + Esc("25l") + Esc("?25h"),
     [](const Rig& r) { EXPECT_EQ(r.Row(1, 1, 3), "abc"); }},
    {"key reassignment is parsed and thrown away", Esc("\"abc\"pB") + Esc("0;68;\"dir\";13p") + "C",
     [](const Rig& r) { EXPECT_EQ(r.Row(1, 1, 3), "BC "); }},
    {"save and restore the position", Esc("5;6H") + Esc("s") + Esc("1;1H") + Esc("u") + "x",
     [](const Rig& r) { EXPECT_EQ(r.at(5, 6).ch, 'x'); }},
    {"restore without save goes home", Esc("5;6H") + Esc("u") + "x",
     [](const Rig& r) { EXPECT_EQ(r.at(1, 1).ch, 'x'); }},
    {"BEL sounds, draws nothing", "A\aB",
     [](const Rig& r) {
       EXPECT_EQ(r.Row(1, 1, 2), "AB");
       EXPECT_EQ(r.bells, 1);
     }},
    {"CAN and SUB end a sequence and show their glyphs",
     Esc("31") + "\x18" + "A" + Esc("1") + "\x1a",
     [](const Rig& r) {
       EXPECT_EQ(r.Row(1, 1, 3),
                 "\x18"
                 "A\x1a");
       EXPECT_EQ(r.at(1, 1).attr, 0x07);
       EXPECT_TRUE(r.console.driver().in_ground());
     }},
    {"20-digit parameters count modulo 256", Esc("99999999999999999999;1H") + "x",
     [](const Rig& r) {
       // 99...9 (20 digits) mod 256 is 255: a row past 25, so the position is ignored.
       EXPECT_EQ(r.at(1, 1).ch, 'x');
     }},
    {"10,000 parameters reuse the last slot",
     Esc("") +
         [] {
           std::string p;
           for (int i = 0; i < 10000; ++i) p += "1;";
           return p + "34m";
         }() +
         "x",
     [](const Rig& r) { EXPECT_EQ(r.at(1, 1).attr, 0x09); }},
    {"a sequence cut at the end stays pending", "a" + Esc("1;3"),
     [](const Rig& r) {
       EXPECT_EQ(r.Row(1, 1, 2), "a ");
       EXPECT_FALSE(r.console.driver().in_ground());
     }},
};

TEST(AnsiDriverTest, CasesGiveTheirScreens) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.lf_new_line);
    rig.Feed(c.input);
    c.expect(rig);
  }
}

TEST(AnsiDriverTest, AnySplitOfTheInputGivesTheSameScreen) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig whole(c.lf_new_line);
    whole.Feed(c.input);
    const std::size_t n = c.input.size();
    const std::size_t step = n > 400 ? n / 97 + 1 : 1;  // long inputs: a spread of splits
    for (std::size_t split = 0; split <= n; split += step) {
      Rig parts(c.lf_new_line);
      parts.Feed(std::string_view(c.input).substr(0, split));
      parts.Feed(std::string_view(c.input).substr(split));
      ASSERT_TRUE(parts == whole) << "split at " << split;
    }
    if (n <= 4000) {
      Rig bytes(c.lf_new_line);
      for (const char ch : c.input) bytes.Feed(std::string_view(&ch, 1));
      ASSERT_TRUE(bytes == whole) << "byte by byte";
    }
  }
}

TEST(AnsiDriverTest, StateLastsFromOnePictureToTheNext) {
  Rig rig;
  rig.Feed("x" + Esc("3"));  // the first picture ends inside a sequence
  rig.Feed("1mX");           // the second goes on with it
  EXPECT_EQ(rig.at(1, 2).ch, 'X');
  EXPECT_EQ(rig.at(1, 2).attr, 0x04);
  rig.Feed(Esc("s") + "\r\n");
  EXPECT_EQ(rig.console.driver().attr(), 0x04) << "the colour carries into the next picture";
}

// A write of nothing changes nothing, in whatever state it finds the console, also from a
// buffer that has no storage yet (its data is null: the C library may not be handed it).
TEST(AnsiDriverTest, AnEmptyWriteChangesNothing) {
  for (const std::string& before : {std::string("ab\tc"), "x" + Esc("3"), std::string("y\x1b")}) {
    SCOPED_TRACE(before);
    Rig written, untouched;
    written.Feed(before);
    untouched.Feed(before);
    written.console.Write(std::span<const std::uint8_t>());
    written.console.Write(std::vector<std::uint8_t>());
    ASSERT_TRUE(written == untouched);
    EXPECT_EQ(written.console.carpos(), untouched.console.carpos());
  }
}

TEST(AnsiDriverTest, EveryByteInEveryStateStaysInBoundsAndEndsInGround) {
  const std::string prefixes[] = {"", "\x1b", "\x1b[", "\x1b[1;", "\x1b[\"", "\x1b[?"};
  for (const std::string& prefix : prefixes) {
    for (int b = 0; b < 256; ++b) {
      Rig rig;
      rig.Feed(Esc("25;80H"));
      rig.Feed(prefix + static_cast<char>(b));
      rig.Feed("\x18");  // CAN ends whatever was going on
      ASSERT_LT(rig.screen.cursor.row, kRows);
      ASSERT_LT(rig.screen.cursor.col, kColumns);
      ASSERT_TRUE(rig.console.driver().in_ground()) << "prefix " << prefix.size() << " byte " << b;
    }
  }
}

}  // namespace
}  // namespace korvelan

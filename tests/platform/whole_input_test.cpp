// Input that comes in large pieces takes other roads through the console path than input that
// comes byte by byte: sequences read in one go, scrolls that leave the rows of the screen out
// of order until the piece is done, and DOS's column counted 64 bytes at a time. Each road
// must give what the byte-by-byte one gives: the same screen, the same rows handed to the
// scrollback, the same screen seen by the bell, the same TAB stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_console.h"

namespace korvelan {
namespace {

struct Rig {
  Screen screen;
  ConsoleKit kit{screen};
  DosConsole console;
  std::vector<std::string> rows_left;     // the rows the scroll hook saw, as text
  std::vector<std::string> bell_screens;  // the screen's first column when the bell rang
  explicit Rig(bool modern = false, bool lf_new_line = false)
      : console(kit, lf_new_line, false, modern) {
    kit.SetScrollHook([this](std::span<const Cell, kColumns> row) {
      std::string text;
      for (const Cell& c : row) text += static_cast<char>(c.ch);
      rows_left.push_back(text);
    });
    kit.SetBell([this] {
      std::string column;
      for (int r = 0; r < kRows; ++r) column += static_cast<char>(screen.at(r, 0).ch);
      bell_screens.push_back(column);
    });
  }
  void Write(const std::string& bytes, std::size_t piece) {
    if (piece == 0) {
      console.Write(bytes);
      return;
    }
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      console.Write(std::string_view(bytes).substr(at, piece));
    }
  }
};

void ExpectSame(const Rig& whole, const Rig& bytewise) {
  EXPECT_EQ(whole.screen.cells(), bytewise.screen.cells());
  EXPECT_EQ(whole.screen.cursor, bytewise.screen.cursor);
  EXPECT_EQ(whole.console.driver().attr(), bytewise.console.driver().attr());
  EXPECT_EQ(whole.console.driver().wrap(), bytewise.console.driver().wrap());
  EXPECT_EQ(whole.console.driver().exact_fg(), bytewise.console.driver().exact_fg());
  EXPECT_EQ(whole.console.driver().exact_bg(), bytewise.console.driver().exact_bg());
  EXPECT_EQ(whole.console.carpos(), bytewise.console.carpos());
  EXPECT_EQ(whole.rows_left, bytewise.rows_left);
  EXPECT_EQ(whole.bell_screens, bytewise.bell_screens);
}

std::string Esc(const std::string& s) { return "\x1b[" + s; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Text after each sequence, long enough that the sequence lies whole in the input with room
// to spare, so that a whole write reads it in one go.
const std::string kAfter = "<after the sequence, long enough to leave room>";

struct Case {
  const char* name;
  std::string input;
};

// clang-format off
const Case kSequences[] = {
    {"SGR of one to eight parameters",
     Esc("1m") + "a" + Esc("0;31m") + "b" + Esc("1;33;44m") + "c" + Esc("5;1;7;8;0;36;41m") + "d" +
     Esc("1;2;3;4;5;30;40;37m") + "e"},
    {"nine parameters, past the ones read in one go", Esc("1;1;1;1;1;1;1;31;44m") + "x"},
    {"empty parameters", Esc(";m") + Esc(";;5H") + "x" + Esc("m") + "y" + Esc(";7H") + "z"},
    {"numbers of three and four digits, kept in 8 bits",
     Esc("287m") + "a" + Esc("1;0287m") + "b" + Esc("999;7H") + "c" + Esc("0000031m") + "d"},
    {"cursor moves on the pen", Esc("12;40H") + "a" + Esc("3A") + "b" + Esc("B") + "c" +
     Esc("5C") + "d" + Esc("2D") + "e" + Esc("99B") + "f" + Esc("99A") + Esc("99C") + "g" +
     Esc("99D") + "h" + Esc("0;0f") + "i" + Esc("26;1H") + "j" + Esc("25;81H") + "k"},
    {"save and restore", Esc("7;9H") + Esc("s") + Esc("1;1H") + "a" + Esc("u") + "b" + Esc("u")},
    {"rows of saves, passed over five at a time and one at a time",
     Esc("3;4H") + Repeat(Esc("s"), 23) + Esc("1;1H") + "a" + Esc("u") + "b" + Esc("5;5H") +
     Repeat(Esc("s"), 6) + "\x1b[su" + Esc("1;1H") + Esc("u") + "c" + Esc("9;9H") +
     Repeat(Esc("s"), 4) + "\x1b[" + Esc("s") + Esc("u") + "d"},
    {"erase, modes and the commands that do nothing",
     "abc" + Esc("2;2H") + Esc("K") + Esc("44m") + Esc("2J") + "d" + Esc("7l") +
     std::string(90, 'w') + Esc("7h") + Esc("3h") + "e" + Esc("6n") + Esc("0q") + Esc("R") + "f"},
    {"the marks = and ? that the states ignore", Esc("?7l") + std::string(85, 'q') + Esc("=7h")},
    {"quoted strings", Esc("\"abc\"p") + "x" + Esc("65;'z';66p") + "y" + Esc("\"a") + "\x18" + "z"},
    {"bytes that are no command, drawn as text",
     Esc("1;255;0;0t") + "a" + Esc("5X") + Esc("3\r") + "b" + Esc("4\n") + "c" + Esc("2\x07") +
     Esc("1\b") + Esc("7\x1b") + "d" + Esc("[") + Esc("\x01") + Esc("\xb0")},
    {"ESC without [", "\x1bx" + std::string("\x1b\x1b[31mred")},
    {"a sequence at the end of the input", "text" + Esc("1;3")},
};
// clang-format on

TEST(WholeInputTest, SequencesReadInOneGoActAsReadByteByByte) {
  for (const Case& c : kSequences) {
    SCOPED_TRACE(c.name);
    const std::string input = c.input + kAfter;
    Rig whole, bytewise;
    whole.Write(input, 0);
    bytewise.Write(input, 1);
    ExpectSame(whole, bytewise);
  }
}

// Numbered rows, so that each row that leaves the screen can be told apart.
std::string NumberedLines(int n, const std::string& end) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "row " + std::to_string(i) + end;
  return s;
}

// With --modern: the exact colours, the forms the states read and the ones read in one go.
// clang-format off
const Case kModernSequences[] = {
    {"24-bit sequences and the shapes that are none",
     Esc("0;10;20;30t") + "a" + Esc("1;255;0;128t") + "b" + Esc("1;256;0;0t") + "c" +
     Esc("2;1;2;3t") + "d" + Esc("1;2;3t") + "e" + Esc("1;2;3;4;5t") + "f" + Esc("t") + "g"},
    {"SGR on exact colours: clear, swap, keep",
     Esc("1;200;100;50t") + Esc("0;1;2;3t") + "a" + Esc("7m") + "b" + Esc("1;5m") + "c" +
     Esc("31m") + "d" + Esc("1;9;9;9t") + Esc("44m") + "e" + Esc("1;9;9;9t") + Esc("0m") + "f" +
     Esc("0;7;7;7t") + Esc("7;39;7m") + "g" + Esc("49;1;4m") + "h"},
    {"extended colours, with and without exact colours set",
     Esc("38;5;196m") + "a" + Esc("48;2;1;2;3m") + "b" + Esc("38:2::4:5:6m") + "c" +
     Esc("0m") + Esc("1;38;5;21;44m") + "d" + Esc("294m") + "e" + Esc("0m") + Esc("38;5m") + "f" +
     Esc("48;2;1;2m") + "g" + Esc("4:3m") + "h"},
    {"exact colours through scrolls, erases and cursor moves",
     Esc("1;1;2;3t") + Esc("0;4;5;6t") + NumberedLines(30, "\r\n") + Esc("K") + Esc("12;5H") +
     Esc("s") + "x" + Esc("u") + Esc("2J") + "y" + Esc("3C") + "z"},
    // With no exact colour set, DOS's reading runs and hands these on to the modern one.
    {"with no exact colour, each sequence that the option reads otherwise than DOS",
     Esc("294m") + "a" + Esc("1;300m") + "b" + Esc("256;44m") + "c" + Esc("4:3m") + "d" +
     Esc("5t") + "e" + Esc("0;1;2;3;4t") + "f" + Esc("1;2;3;4t") + "g" + Esc("0m") + "h" +
     Esc("1;38;5;9m") + "i" + Esc("0m") + Esc("5;48;2;1;2;3m") + "j" + Esc("31;1m") + "k" +
     Esc("0m") + Esc("1;38:5:1m") + "l" + Esc("0m") + Esc("1:2H") + "m" + Esc("7;48m") + "n" +
     Esc("0;0;0;0t") + "o"},
    {"sequences that start as the 24-bit one does and are another",
     Esc("0;1;40;34m") + "a" + Esc("1;2;3m") + "b" + Esc("1;1;2;3m") + "c" + Esc("0;5H") + "d" +
     Esc("1;38;2;3t") + "e" + Esc("1;2;3;1000t") + "f" + Esc("0;5;5;5m") + "g" +
     Esc("1;7;7;7H") + "h" + Esc("1;2;3:4t") + "i" + Esc("0;9;9t") + "j" + Esc("1;;;t") + "k"},
    {"exact colours cleared between sequences and before text",
     Esc("1;1;2;3t") + "a" + Esc("0m") + Esc("1;31m") + "b" + Esc("0;4;5;6t") + Esc("49m") + "c" +
     Esc("1;9;9;9t") + Esc("39m") + Esc("7m") + "d" + Esc("1;9;9;9t") + Esc("0m") + "\r\n" +
     Esc("0;4;5;6t") + Esc("44m") + Esc("s") + Esc("1;9;9;9t") + Esc("37m") + Esc("2;2H") + "e"},
};
// clang-format on

TEST(WholeInputTest, ModernSequencesReadInOneGoActAsReadByteByByte) {
  for (const Case& c : kModernSequences) {
    SCOPED_TRACE(c.name);
    const std::string input = c.input + kAfter;
    for (const std::size_t piece : {std::size_t{0}, std::size_t{7}, std::size_t{40}}) {
      SCOPED_TRACE(piece);
      Rig pieces(true), bytewise(true);
      pieces.Write(input, piece);
      bytewise.Write(input, 1);
      ExpectSame(pieces, bytewise);
    }
  }
}

// A run of `n` glyphs ended by `end`, for each n from 0 to 40: the run's end falls at every
// place of a step of the scan for its end, and at a row's end.
std::string RunsEndedBy(const std::string& end) {
  std::string s;
  for (int n = 0; n <= 40; ++n) s += std::string(static_cast<std::size_t>(n), 'a' + n % 26) + end;
  return s;
}

// Runs of glyphs, drawn cell by cell when the input comes byte by byte and a run at a time
// otherwise.
const Case kRuns[] = {
    {"runs ended by CR LF", RunsEndedBy("\r\n")},
    {"runs ended by sequences", RunsEndedBy(Esc("1;3") + std::to_string(7) + "m")},
    {"runs ended by BS, BEL and ESC without [", RunsEndedBy("\b") + RunsEndedBy("\a") +
                                                    RunsEndedBy("\x1b"
                                                                "x")},
    {"glyphs below 20h inside runs", std::string("abc") + '\0' +
                                         "\x01\x02"
                                         "def" +
                                         std::string(20, 'x') + "\x1a\x1f\x10\x0b\x0c" +
                                         std::string(30, 'y') + "\x7f\xff\x1e" +
                                         std::string(17, '\0') + "z"},
    {"rows filled to the end, wrap on and off",
     Esc("1;70H") + std::string(200, '\xb1') + Esc("7l") + std::string(200, '\xb2') + "\r\n" +
         std::string(79, 'q') + "r" + Esc("7h") + std::string(79 * 30, '\xdb')},
};

TEST(WholeInputTest, RunsOfGlyphsActAsDrawnByteByByte) {
  for (const bool modern : {false, true}) {
    SCOPED_TRACE(modern ? "--modern" : "DOS");
    for (const Case& c : kRuns) {
      SCOPED_TRACE(c.name);
      // With --modern, under an exact colour too, which the cells must carry.
      const std::string input = (modern ? Esc("1;1;2;3t") + Esc("0;4;5;6t") : "") + c.input;
      for (const std::size_t piece : {std::size_t{0}, std::size_t{7}, std::size_t{300}}) {
        SCOPED_TRACE(piece);
        Rig pieces(modern), bytewise(modern);
        pieces.Write(input, piece);
        bytewise.Write(input, 1);
        ExpectSame(pieces, bytewise);
      }
    }
  }
}

const Case kScrolls[] = {
    {"CR LF past the bottom, many times", NumberedLines(200, "\r\n")},
    {"wrap at the bottom-right cell", Esc("25;1H") + std::string(80 * 30, 'w') + "end"},
    {"a bell while the rows are out of order",
     NumberedLines(40, "\r\n") + "\a" + "x" + NumberedLines(3, "\r\n") + "\a"},
    {"erase, save, restore and moves after scrolls",
     NumberedLines(30, "\r\n") + Esc("s") + NumberedLines(7, "\n") + Esc("K") + Esc("u") + "u" +
         Esc("3A") + "a" + Esc("10;10H") + "h" + NumberedLines(5, "\r\n") + Esc("2J") + "j"},
    {"mode change after scrolls",
     NumberedLines(30, "\r\n") + Esc("3h") + NumberedLines(26, "\r\n")},
    {"LF in the same column", NumberedLines(60, "\n")},
};

TEST(WholeInputTest, ScrollsHandTheSameRowsOnAndLeaveTheSameScreen) {
  for (const Case& c : kScrolls) {
    SCOPED_TRACE(c.name);
    for (const std::size_t piece : {std::size_t{0}, std::size_t{7}, std::size_t{300}}) {
      SCOPED_TRACE(piece);
      Rig pieces, bytewise;
      pieces.Write(c.input, piece);
      bytewise.Write(c.input, 1);
      ExpectSame(pieces, bytewise);
    }
  }
}

// DOS's column counted byte by byte, as the console path is specified to count it;
// `lf_new_line` (--lf): a bare LF starts a line too.
std::uint8_t CarposOf(const std::string& bytes, std::uint8_t carpos = 0, bool lf_new_line = false) {
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b == 0x0D || (lf_new_line && b == 0x0A)) {
      carpos = 0;
    } else if (b == 0x08) {
      --carpos;
    } else if (b >= 0x20 && b != 0x7F) {
      ++carpos;
    }
  }
  return carpos;
}

// Every byte value, in an order that puts the ones DOS does not count (controls, 7Fh, BS)
// in every lane of a group.
std::string AllBytesExceptCrAndTab(int repeat) {
  std::string s;
  for (int r = 0; r < repeat; ++r) {
    for (int b = 0; b < 256; ++b) {
      const int v = (b * 7 + r) % 256;
      if (v != 0x0D && v != 0x09 && v != 0x1A) s += static_cast<char>(v);
    }
  }
  return s;
}

TEST(WholeInputTest, DosColumnCountsLongLinesAsByteByByte) {
  const std::string mixed = AllBytesExceptCrAndTab(3);
  const Case cases[] = {
      {"one long line of every byte", mixed},
      {"a CR inside the last 64 bytes", mixed + "\r" + mixed.substr(0, 20)},
      {"a CR just before a group", mixed.substr(0, 100) + "\r" + mixed.substr(0, 128)},
      {"only BS, which goes below 0", std::string(200, '\b')},
      {"300 glyphs, past 255", std::string(300, 'x')},
      {"escape bytes count", Esc("1;31;44m") + std::string(70, '\xdb') + Esc("0m")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{65}}) {
      SCOPED_TRACE(piece);
      Rig r;
      r.Write(c.input, piece);
      EXPECT_EQ(r.console.carpos(), CarposOf(c.input));
      // And a TAB after it stops where that column says.
      Rig tab;
      tab.Write(Esc("1;1H") + c.input + "\tT", piece);
      const std::uint8_t before_tab = CarposOf(Esc("1;1H") + c.input);
      EXPECT_EQ(tab.console.carpos(), static_cast<std::uint8_t>((before_tab / 8 + 1) * 8 + 1));
    }
  }
}

// The input with each TAB replaced by the spaces DOS expands it to, counted byte by byte.
std::string ExpandTabs(const std::string& bytes, bool lf_new_line = false) {
  std::string out;
  for (const char ch : bytes) {
    if (ch != '\t') {
      out += ch;
      continue;
    }
    out += std::string(8 - CarposOf(out, 0, lf_new_line) % 8, ' ');
  }
  return out;
}

// DOS expands a TAB before the driver sees it, so a TAB in a sequence or a quoted string is
// the spaces there: a space ends a sequence and is drawn, and a quoted space is a parameter.
// clang-format off
const Case kTabs[] = {
    {"in text and runs", "a\tb\t\tc" + std::string(30, 'x') + "\t" + std::string(90, 'y') + "\tz"},
    {"after ESC and after ESC [", "a\x1b\tb" + Esc("\tc")},
    {"inside and after the parameters",
     Esc("1;\t") + "a" + Esc("31\tm") + "b" + Esc("1;33;44\t") + "c" + Esc("12;4\tH") + "d"},
    {"in a quoted string", Esc("\"a\tb\"p") + "e" + Esc("'\t'") + "f"},
    {"after a row of saves and after text of every kind",
     Repeat(Esc("s"), 12) + "\t" + Esc("1;31m") + "\r\t\x01\t\b\t\x7f\t" + Esc("5C") + "\tg"},
};
// clang-format on

TEST(WholeInputTest, TabsActAsTheSpacesDosExpandsThemTo) {
  for (const bool modern : {false, true}) {
    SCOPED_TRACE(modern ? "--modern" : "DOS");
    for (const Case& c : kTabs) {
      SCOPED_TRACE(c.name);
      const std::string input = c.input + kAfter;
      Rig expanded(modern);
      expanded.Write(ExpandTabs(input), 1);
      for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(piece);
        Rig tabs(modern);
        tabs.Write(input, piece);
        ExpectSame(tabs, expanded);
      }
    }
  }
}

// TABs that end a write or lie in its last bytes (which are read apart from the rest), and
// after a bare LF, from which DOS's column counts with --lf.
std::vector<Case> TabsNearTheEnd() {
  std::vector<Case> cases = {
      {"a TAB last", "ab\t"},
      {"after ESC, last", "ab\x1b\t"},
      {"after ESC [, last", "ab" + Esc("\t")},
      {"inside the parameters, last", "ab" + Esc("1;31\t")},
      {"in a quoted string, last", Esc("\"a\t")},
      {"before a sequence whose final byte ends the write", "\ta" + Esc("1;31m")},
      {"after a bare LF, in text and ending a sequence",
       Esc("31m") + "abc\n\td" + Esc("2\n\t") + "e\r\n\tf\n"},
  };
  // Each TAB at every distance from the end, across the end of the bytes read in one go.
  for (int k = 0; k <= 45; ++k) {
    cases.push_back({"TABs, then glyphs", "\t" + Esc("1;31m") + Esc("3\t") + "x\x1b\t" +
                                              Esc("s\t") +
                                              std::string(static_cast<std::size_t>(k), 'y')});
  }
  return cases;
}

TEST(WholeInputTest, TabsNearTheEndAndAfterABareLfActAsTheirSpaces) {
  struct Mode {
    const char* name;
    bool modern, lf_new_line;
    std::string start;
  };
  const Mode modes[] = {{"DOS", false, false, ""},
                        {"DOS, --lf", false, true, ""},
                        {"--modern", true, false, ""},
                        {"--modern, exact colours", true, false, Esc("1;1;2;3t") + Esc("0;4;5;6t")},
                        {"--modern, --lf", true, true, ""}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    for (const Case& c : TabsNearTheEnd()) {
      SCOPED_TRACE(c.name + (" " + std::to_string(c.input.size())));
      const std::string input = m.start + Esc("3;1H") + c.input;
      Rig expanded(m.modern, m.lf_new_line);
      expanded.Write(ExpandTabs(input, m.lf_new_line), 1);
      EXPECT_EQ(expanded.console.carpos(),
                CarposOf(ExpandTabs(input, m.lf_new_line), 0, m.lf_new_line));
      for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{6}}) {
        SCOPED_TRACE(piece);
        Rig tabs(m.modern, m.lf_new_line);
        tabs.Write(input, piece);
        ExpectSame(tabs, expanded);
      }
    }
  }
}

// A row of its own in every cell: its number, then a letter of its own to the end.
std::string FullRow(int n) {
  const std::string number = "row " + std::to_string(n);
  return number + std::string(kColumns - number.size(), static_cast<char>('a' + n % 26));
}

// The rows kept as a ring, read after every number of scrolls: each time in order, the rows
// that left in the order they left.
TEST(WholeInputTest, EveryTurnOfTheRingGivesTheRowsInOrder) {
  for (int scrolls = 0; scrolls <= 2 * kRows + 1; ++scrolls) {
    SCOPED_TRACE(scrolls);
    std::string input;
    for (int n = 1; n < kRows + scrolls; ++n) input += FullRow(n);  // each wraps to the next row
    Rig r;
    r.Write(input + "last", 0);
    for (int row = 0; row < kRows; ++row) {
      std::string text;
      for (int col = 0; col < kColumns; ++col) text += static_cast<char>(r.screen.at(row, col).ch);
      const std::string expected =
          row == kRows - 1 ? "last" + std::string(kColumns - 4, ' ') : FullRow(scrolls + row + 1);
      EXPECT_EQ(text, expected) << "row " << row;
    }
    ASSERT_EQ(r.rows_left.size(), static_cast<std::size_t>(scrolls));
    for (int i = 0; i < scrolls; ++i) EXPECT_EQ(r.rows_left[i], FullRow(i + 1));
  }
}

}  // namespace
}  // namespace korvelan

// The answers of real terminals (as kitty, xterm -ti vt340 and a text-only xterm give them),
// mixed with keys typed meanwhile, fed whole and split at every byte.
#include "terminal/terminal_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace korvelan {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string keys;  // what reaches the key decoder
  TerminalAnswers want;
  bool done;
};

void ExpectAnswers(const TerminalAnswers& got, const TerminalAnswers& want, const char* name) {
  EXPECT_EQ(got.kitty, want.kitty) << name;
  EXPECT_EQ(got.device_attributes, want.device_attributes) << name;
  EXPECT_EQ(got.sixel, want.sixel) << name;
  EXPECT_EQ(got.colour_registers, want.colour_registers) << name;
  EXPECT_EQ(got.sixel_max_width, want.sixel_max_width) << name;
  EXPECT_EQ(got.sixel_max_height, want.sixel_max_height) << name;
  EXPECT_EQ(got.window_width, want.window_width) << name;
  EXPECT_EQ(got.window_height, want.window_height) << name;
  EXPECT_EQ(got.cell_width, want.cell_width) << name;
  EXPECT_EQ(got.cell_height, want.cell_height) << name;
}

TerminalAnswers Answers(bool kitty, bool sixel, int registers, int max_w, int max_h, int win_w,
                        int win_h, int cell_w, int cell_h) {
  TerminalAnswers a;
  a.kitty = kitty;
  a.device_attributes = true;
  a.sixel = sixel;
  a.colour_registers = registers;
  a.sixel_max_width = max_w;
  a.sixel_max_height = max_h;
  a.window_width = win_w;
  a.window_height = win_h;
  a.cell_width = cell_w;
  a.cell_height = cell_h;
  return a;
}

const Case kCases[] = {
    {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[4;500;792t\x1b[6;20;9t\x1b[?62;c", "",
     Answers(true, false, 0, 0, 0, 792, 500, 9, 20), true},
    {"xterm vt340, keys around the answers",
     "a\x1b[?1;0;16S\x1b[A\x1b[?2;0;1000;1000S\x1b[4;400;640t\x1b[6;16;8tb\x1b[?63;1;2;4;6;9;15;"
     "22c",
     "a\x1b[Ab", Answers(false, true, 16, 1000, 1000, 640, 400, 8, 16), true},
    {"a text xterm: an error for sixel, no Kitty",
     "\x1b[?1;3S\x1b[?2;3S\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "",
     Answers(false, false, 0, 0, 0, 0, 0, 0, 0), true},
    {"a Kitty error names another id or says no",
     "\x1b_Gi=310;OK\x1b\\\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?6c", "",
     Answers(false, false, 0, 0, 0, 0, 0, 0, 0), true},
    {"nothing answers; typed keys stay in order", "x\x1b\x1bOPy\x1b[15~", "x\x1b\x1bOPy\x1b[15~",
     TerminalAnswers{}, false},
    {"a sequence cut by a control byte", "\x1b[12\rz", "\x1b[12\rz", TerminalAnswers{}, false},
};

TEST(ReplyScannerTest, AnswersAreKeptAndEverythingElseIsAKeyInOrder) {
  for (const Case& c : kCases) {
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
      ReplyScanner scanner;
      std::string keys;
      scanner.Feed(std::string_view(c.input).substr(0, split), keys);
      scanner.Feed(std::string_view(c.input).substr(split), keys);
      scanner.Finish(keys);
      EXPECT_EQ(keys, c.keys) << c.name << " split at " << split;
      EXPECT_EQ(scanner.done(), c.done) << c.name;
      ExpectAnswers(scanner.answers(), c.want, c.name);
    }
  }
}

TEST(ReplyScannerTest, AnOpenSequenceAtTheEndWasTyped) {
  ReplyScanner scanner;
  std::string keys;
  scanner.Feed("\x1b[1;5", keys);
  EXPECT_EQ(keys, "");
  scanner.Finish(keys);
  EXPECT_EQ(keys, "\x1b[1;5");
}

TEST(ReplyScannerTest, TheQueriesEndWithTheDeviceAttributes) {
  const std::string q = TerminalQueries();
  EXPECT_EQ(q.rfind("\x1b_Ga=q,i=31,", 0), 0u);
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
}

}  // namespace
}  // namespace korvelan

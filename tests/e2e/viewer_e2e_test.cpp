// The real viewer on a pseudo-terminal, read back by libvterm as a user would see it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"
#include "terminal/frame_pacer.h"
#include "vga/cp437.h"

namespace korvelan::testing {
namespace {

bool Rgb(const SeenColour& c, int r, int g, int b) {
  return !c.indexed && c.r == r && c.g == g && c.b == b;
}

TEST(ViewerE2eTest, UsageScreenClimbsFromTheBottom) {
  TempDir dir;
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {}));
  EXPECT_EQ(s.WaitExit(), 1);
  EXPECT_NE(s.screen().RowText(3).find("KORVELAN"), std::string::npos) << s.screen().RowText(3);
  EXPECT_EQ(s.screen().RowText(23).substr(0, 8), "etc.....");
  EXPECT_EQ(s.screen().cursor_row(), 24) << "the host cursor in the empty bottom row";
  EXPECT_EQ(s.screen().bells(), 1);
  EXPECT_TRUE(s.screen().cursor_visible());
  EXPECT_TRUE(SameTerminalSettings(s.Settings(), s.settings_before()));
}

TEST(ViewerE2eTest, NotFoundPromptBlinksAndEndsWithZeroAfterAKey) {
  TempDir dir;
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"nosuch.txt"}));
  ASSERT_TRUE(s.WaitForText("ERROR : Can Not Find The File - NOSUCH.TXT"));
  const VtermScreen& v = s.screen();
  EXPECT_TRUE(Rgb(v.Cell(24, 0).bg, 0, 0, 170));
  EXPECT_TRUE(Rgb(v.Cell(24, 7).fg, 255, 255, 255)) << "the sentence in bright white";
  // ERROR blinks: yellow in one phase, drawn in its blue background in the other.
  EXPECT_TRUE(
      s.WaitFor([](const VtermScreen& t) { return Rgb(t.Cell(24, 1).fg, 0, 0, 170); }, 2000));
  EXPECT_TRUE(
      s.WaitFor([](const VtermScreen& t) { return Rgb(t.Cell(24, 1).fg, 255, 255, 85); }, 2000));
  EXPECT_FALSE(v.cursor_visible());
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(s.screen().cursor_visible());
  EXPECT_TRUE(SameTerminalSettings(s.Settings(), s.settings_before()));
}

TEST(ViewerE2eTest, SmallAndResizedTerminalsKeepThePromptRow) {
  TempDir dir;
  SessionOptions o = ViewerIn(dir.path(), {"nosuch.txt"});
  o.rows = 5;
  o.cols = 20;
  PtySession s(KORVELAN_BIN, o);
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) {
    return v.RowText(4).find(" ERROR : Can Not") == 0;
  })) << "row 25 in the terminal's last row: "
      << s.screen().RowText(4);
  s.Resize(25, 80);
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) {
    return v.RowText(24).find("Can Not Find The File - NOSUCH.TXT") != std::string::npos;
  })) << "redrawn whole after the resize";
  s.Resize(100, 300);
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) {
    return v.RowText(24).find("NOSUCH.TXT") != std::string::npos &&
           v.RowText(99).find_first_not_of(' ') == std::string::npos;
  }));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(SameTerminalSettings(s.Settings(), s.settings_before()));
}

// A terminal smaller than the screen shows part of it; at the end one line on standard error
// says so, after the terminal is restored. A terminal of 80 x 25 or more hears nothing.
TEST(ViewerE2eTest, ASmallTerminalIsToldAtTheEndThatTheScreenNeedsEightyByTwentyFive) {
  constexpr const char* kNote =
      "korvelan: the terminal was 60x20; the screen needs 80x25, so part of it was not shown";
  struct Case {
    int rows, cols;
    bool told;
  };
  for (const Case c : {Case{20, 60, true}, Case{25, 80, false}, Case{30, 100, false}}) {
    SCOPED_TRACE(c.cols);
    TempDir dir;
    SessionOptions o =
        ViewerIn(dir.path(), {"-c", std::string(KORVELAN_BIN) + " nosuch.txt 2>err.txt"});
    o.rows = c.rows;
    o.cols = c.cols;
    PtySession s("/bin/sh", o);
    ASSERT_TRUE(s.WaitForText("Can Not Find"));
    s.Send("x");
    EXPECT_EQ(s.WaitExit(), 0);
    std::ifstream in(dir.path() + "/err.txt");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err, c.told ? std::string(kNote) + "\n" : "");
  }
  // On the terminal itself the line comes below the restored screen.
  TempDir dir;
  SessionOptions o = ViewerIn(dir.path(), {"nosuch.txt"});
  o.rows = 20;
  o.cols = 60;
  PtySession s(KORVELAN_BIN, o);
  ASSERT_TRUE(s.WaitForText("Can Not Find"));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  const std::string& out = s.output();
  EXPECT_GT(out.rfind("korvelan: the terminal was 60x20"), out.rfind("\x1b[?25h"));
}

// A picture with every attribute and every character that TYPE and the console let through,
// typed by the real viewer and read back cell by cell, in each colour mode.
TEST(ViewerE2eTest, EveryAttributeAndGlyphReachesTheTerminal) {
  constexpr int kRgb[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                               {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                               {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                               {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  constexpr int k256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto acted_on = [](int c) {
    return c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 0x1A || c == 0x1B;
  };
  TempDir dir;
  std::string picture = "\x1b[3;1H";
  for (int i = 0; i < 256; ++i) {
    if (i % 32 == 0) picture += "\x1b[" + std::to_string(3 + i / 32) + ";1H";
    picture += "\x1b[0;" + std::string(i & 8 ? "1;" : "") + (i & 0x80 ? "5;" : "") + "3" +
               std::to_string(kAnsi[i & 7]) + ";4" + std::to_string(kAnsi[(i >> 4) & 7]) + "m";
    picture += static_cast<char>(acted_on(i) ? 'x' : i);
  }
  picture += "\x1b[0m\x1b[12;1HALL DRAWN";
  dir.Write("all.ans", picture);
  dir.Write("show.txt", "all.ans\r\n");
  struct Mode {
    const char* colorterm;
    const char* term;
    int kind;  // 0 24-bit, 1 256, 2 16
  } modes[] = {{"truecolor", "xterm-256color", 0}, {"", "xterm-256color", 1}, {"", "xterm", 2}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.term + std::string(" ") + m.colorterm);
    SessionOptions o = ViewerIn(dir.path(), {"show.txt", "5000"});
    o.env = {Env("COLORTERM", m.colorterm), Env("TERM", m.term), "COMSPEC"};
    PtySession s(KORVELAN_BIN, o);
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("ALL DRAWN"));
    auto colour_is = [&](const SeenColour& c, int vga) {
      if (m.kind == 0)
        return !c.indexed && c.r == kRgb[vga][0] && c.g == kRgb[vga][1] && c.b == kRgb[vga][2];
      const int index = m.kind == 1 ? k256[vga] : (vga & 8) + kAnsi[vga & 7];
      return c.indexed && c.index == index;
    };
    for (int i = 0; i < 256; ++i) {
      const SeenCell cell = s.screen().Cell(2 + i / 32, i % 32);
      const std::uint8_t code = acted_on(i) ? 'x' : static_cast<std::uint8_t>(i);
      ASSERT_EQ(cell.ch, code == 0 ? U' ' : Cp437ToUnicode(code)) << "cell " << i;
      ASSERT_TRUE(colour_is(cell.bg, (i >> 4) & 7)) << "background of attribute " << i;
      // A blinking cell may be in its off phase, drawn in its background colour.
      ASSERT_TRUE(colour_is(cell.fg, i & 15) || ((i & 0x80) && colour_is(cell.fg, (i >> 4) & 7)))
          << "foreground of attribute " << i;
    }
    ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
    s.Send("x");
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

std::string RowLabel(int n) {
  const std::string digits = std::to_string(n);
  return "R" + std::string(4 - digits.size(), '0') + digits;
}

// A picture of `rows` rows "R0000 " and shaded blocks in changing colours, so that a screen
// drawn part way through it differs from the final one in almost every cell.
std::string ColouredRows(int rows) {
  std::string s = "\x1b[2J";
  for (int n = 0; n < rows; ++n) {
    s += "\x1b[0m" + RowLabel(n) + " ";
    for (int i = 0; i < 18; ++i) {
      s += "\x1b[" + std::to_string(n % 2) + ";3" + std::to_string((n + i) % 8) +
           "m\xdb\xb2\xb1\xb0";
    }
    s += "\r\n";
  }
  return s;
}

// Bytes the viewer sends from the key that starts a show of `entry` in `dir` until the row
// labelled `last_row` is on the terminal and the output has settled; `took_ms`, when given,
// is how long that row took to come.
std::size_t BytesForShow(TempDir& dir, const std::string& entry, const std::string& last_row,
                         long* took_ms = nullptr) {
  dir.Write("show.txt", entry + "\r\n");
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"show.txt", "60000"}));
  EXPECT_TRUE(s.WaitForText("Begin Slides"));
  s.Pump(200);
  const std::size_t before = s.output().size();
  const auto start = std::chrono::steady_clock::now();
  s.Send("\r");
  EXPECT_TRUE(s.WaitForText(last_row, 20000)) << "the last row reaches the terminal";
  if (took_ms != nullptr) {
    *took_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  }
  s.Pump(300);
  return s.output().size() - before;
}

// A child's output that scrolls screen after screen past goes by too fast to watch: the
// terminal gets about one frame, not one for each short break in the child's writing. The
// program writes 6,000 rows (about 1.5 MB) in 30 parts, 5 ms apart.
TEST(ViewerE2eTest, ATallPictureReachesTheTerminalAsAboutOneFrame) {
  TempDir dir;
  dir.Write("ONE.ANS", ColouredRows(24));
  const std::size_t one_screen = BytesForShow(dir, "ONE.ANS", RowLabel(23));
  constexpr int kParts = 30, kRowsPerPart = 200;
  const std::string tall = ColouredRows(kParts * kRowsPerPart);
  const std::size_t part = tall.size() / kParts + 1;
  std::string program = "#!/bin/sh\n";
  for (int i = 0; i < kParts; ++i) {
    dir.Write("part" + std::to_string(i), tall.substr(i * part, part));
    program += "cat part" + std::to_string(i) + "; sleep 0.005\n";
  }
  dir.Write("TALL.MXE", program, 0755);
  long took_ms = 0;
  const std::size_t tall_bytes =
      BytesForShow(dir, "TALL.MXE", RowLabel(kParts * kRowsPerPart - 1), &took_ms);
  EXPECT_GT(one_screen, 5000u) << "a full frame of coloured cells";
  // A child that writes for longer than the busy interval (a loaded machine makes it slow)
  // shows its progress with a frame each interval; beyond those, about one frame.
  const std::size_t frames = 2 + static_cast<std::size_t>(took_ms) / FramePacer::kBusyFrameMs;
  EXPECT_LE(tall_bytes, frames * one_screen)
      << "one screen: " << one_screen << " bytes; the program's rows took " << took_ms << " ms";
}

TEST(ViewerE2eTest, PlainOutputWhenNotATerminal) {
  TempDir dir;
  const std::string cmd = std::string(KORVELAN_BIN) + " > out.txt 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  std::ifstream in(dir.path() + "/out.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("\x1b"), std::string::npos) << "no terminal sequences";
  EXPECT_NE(text.find("Usage   : KORVELAN slidefilename [Delay (1-255) /C ]"), std::string::npos)
      << text;
  EXPECT_NE(text.find("etc....."), std::string::npos);
}

}  // namespace
}  // namespace korvelan::testing

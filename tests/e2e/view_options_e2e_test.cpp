// The port's view options through the real viewer on a pseudo-terminal: iCE colours and
// credits from a picture's SAUCE record, the window title and its restore, the line's pace,
// the view over a tall picture in pause mode and the pan during its pause.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"
#include "support/tall_picture.h"

namespace korvelan::testing {
namespace {

std::string Bin() {
  const char* b = std::getenv("KORVELAN_BIN_UNDER_TEST");
  return b ? b : KORVELAN_BIN;
}

std::string Padded(std::string text, std::size_t size) {
  text.resize(size, ' ');
  return text;
}

// A picture with a SAUCE record after its Ctrl+Z: character data, iCE flag as asked, the
// picture's size as it is (or `size_over` bytes more, as some editors leave it).
std::string WithSauce(const std::string& picture, bool ice, const std::string& title,
                      const std::string& author, const std::string& group, const std::string& date,
                      std::uint32_t size_over = 0) {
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

// The window title the terminal shows after `out`, starting from `initial`: OSC 0/2 set it,
// CSI 22;0 t pushes it, CSI 23;0 t pops it.
std::string TitleAfter(const std::string& out, const std::string& initial) {
  std::vector<std::string> stack;
  std::string title = initial;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 7, "\x1b[22;0t") == 0) stack.push_back(title);
    if (out.compare(i, 7, "\x1b[23;0t") == 0 && !stack.empty()) {
      title = stack.back();
      stack.pop_back();
    }
    if (out.compare(i, 4, "\x1b]2;") == 0 || out.compare(i, 4, "\x1b]0;") == 0) {
      const std::size_t end = out.find_first_of("\x07\x1b", i + 4);
      title = out.substr(i + 4, end - (i + 4));
    }
  }
  return title;
}

std::string Tall(int lines) { return testing::TallPicture(lines); }

bool RowStarts(const VtermScreen& v, int row, const std::string& text) {
  return v.RowText(row).rfind(text, 0) == 0;
}

constexpr const char* kIcePicture = "\x1b[2J\x1b[3;3H\x1b[0;5;44;37mICE TEXT\x1b[0m";

TEST(ViewOptionsE2eTest, AnIcePictureShowsBrightBackgroundsWithSauceAndBlinksWithout) {
  TempDir dir;
  dir.Write("ice.ans", WithSauce(kIcePicture, true, "Ice", "", "", ""));
  dir.Write("show.txt", "ice.ans\r\n");
  for (const bool sauce : {false, true}) {
    SCOPED_TRACE(sauce);
    std::vector<std::string> args = {"show.txt", "1500"};
    if (sauce) args.insert(args.begin(), "--sauce");
    PtySession s(Bin(), ViewerIn(dir.path(), args));
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("ICE TEXT"));
    const SeenColour bg = s.screen().Cell(2, 2).bg;
    // The off phase draws the glyph in its background colour.
    const bool vanishes =
        s.WaitFor([](const VtermScreen& v) { return v.Cell(2, 2).fg == v.Cell(2, 2).bg; }, 1000);
    if (sauce) {
      EXPECT_EQ(bg, (SeenColour{false, false, -1, 0x55, 0x55, 0xFF})) << "light blue";
      EXPECT_FALSE(vanishes) << "nothing blinks";
    } else {
      EXPECT_EQ(bg, (SeenColour{false, false, -1, 0x00, 0x00, 0xAA})) << "blue";
      EXPECT_TRUE(vanishes) << "the text blinks";
    }
    s.Send("\x1b");
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// Records as real files have them: a picture size past the bytes before the record, a
// control byte in the title. The record still gives iCE colours and the title.
TEST(ViewOptionsE2eTest, ARecordWithALargeSizeAndAControlByteStillCounts) {
  TempDir dir;
  dir.Write("ice.ans", WithSauce(kIcePicture, true, "Bay\x01 at\x1b night", "Ann", "", "", 4000));
  dir.Write("show.txt", "ice.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--sauce", "show.txt", "1500"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("ICE TEXT"));
  EXPECT_EQ(s.screen().Cell(2, 2).bg, (SeenColour{false, false, -1, 0x55, 0x55, 0xFF}))
      << "light blue: the record's iCE flag";
  EXPECT_TRUE(s.WaitFor([&](const VtermScreen&) {
    return TitleAfter(s.output(), "before") == "Bay at night - Ann";
  })) << TitleAfter(s.output(), "before");
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(ViewOptionsE2eTest, TheWindowTitleShowsTheCreditsAndComesBackOnEveryWayOut) {
  TempDir dir;
  dir.Write("art.ans",
            WithSauce("\x1b[2JCREDITED", false, "Night \x82t\xe9", "Ann", "Crew", "19960214"));
  dir.Write("plain.ans", "\x1b[2JUNCREDITED");
  dir.Write("show.txt", "art.ans\r\nplain.ans\r\n");
  const std::string credits = "Night \u00e9t\u0398 - Ann / Crew - 1996-02-14";
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal);
    PtySession s(Bin(), ViewerIn(dir.path(), {"--sauce", "show.txt", "1500"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    EXPECT_EQ(TitleAfter(s.output(), "before"), "before") << "pushed, not changed";
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("CREDITED"));
    ASSERT_TRUE(
        s.WaitFor([&](const VtermScreen&) { return TitleAfter(s.output(), "before") == credits; }));
    ASSERT_TRUE(s.WaitForText("UNCREDITED", 5000));
    EXPECT_EQ(TitleAfter(s.output(), "before"), "before") << "a picture without credits";
    if (by_signal) {
      s.Signal(SIGTERM);
      EXPECT_EQ(s.WaitExit(), 128 + SIGTERM);
    } else {
      s.Send("\x1b");
      EXPECT_EQ(s.WaitExit(), 0);
    }
    const std::string& out = s.output();
    EXPECT_EQ(TitleAfter(out, "before"), "before");
    EXPECT_GT(out.rfind("\x1b[23;0t"), out.rfind("\x1b]2;")) << "popped after the last title";
  }
}

TEST(ViewOptionsE2eTest, WithoutSauceTheTitleIsNeverTouched) {
  TempDir dir;
  dir.Write("art.ans", WithSauce("\x1b[2JCREDITED", true, "T", "A", "G", "20000101"));
  dir.Write("show.txt", "art.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"show.txt", "300"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.output().find("\x1b[22;0t"), std::string::npos);
  EXPECT_EQ(s.output().find("\x1b]2;"), std::string::npos);
}

TEST(ViewOptionsE2eTest, AtNinetySixHundredBaudAScreenHalfWayShowsAPartialPicture) {
  TempDir dir;
  std::string picture = "\x1b[2J";
  for (int r = 0; r < 24; ++r) picture += std::string(78, static_cast<char>('a' + r)) + "\r\n";
  dir.Write("slow.ans", picture);  // 1,924 bytes: 2 s at 9600
  dir.Write("show.txt", "slow.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--baud=9600", "show.txt", "500"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return RowStarts(v, 11, "llll"); }, 5000));
  EXPECT_FALSE(RowStarts(s.screen(), 23, "xxxx")) << "the last rows are still on the line";
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return RowStarts(v, 23, "xxxx"); }, 5000));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(ViewOptionsE2eTest, CtrlCEndsAPacedPictureAtOnce) {
  TempDir dir;
  dir.Write("slow.ans", "\x1b[2J" + std::string(20000, 'z') + "\x1b[1;1HFINISHED");  // 70 s
  dir.Write("after.ans", "\x1b[2JAFTER");
  dir.Write("show.txt", "slow.ans\r\nafter.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--baud=2400", "show.txt", "300"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("zzzz"));
  s.Send("\x03");
  ASSERT_TRUE(s.WaitForText("AFTER", 3000));
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
}

// Between the bytes of a paced line the viewer sleeps: a few wake-ups a second, no spinning.
TEST(ViewOptionsE2eTest, APacedLineTakesAlmostNoCpuBetweenItsBytes) {
  TempDir dir;
  dir.Write("slow.ans", "\x1b[2J" + std::string(20000, 'z'));  // 11 minutes at 300
  dir.Write("show.txt", "slow.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--baud=300", "show.txt", "300"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("zzz"));
  const long before = CpuMs(s.pid());
  s.Pump(3000);
  const long used_ms = CpuMs(s.pid()) - before;
  std::printf("3 s of a line at 300 bits/s took %ld ms of CPU time\n", used_ms);
  EXPECT_LE(used_ms, 150);
  const std::string row = s.screen().RowText(0);
  EXPECT_GE(std::count(row.begin(), row.end(), 'z'), 60) << "30 bytes a second kept coming";
  s.Send("\x03");
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
}

bool PauseLine(const VtermScreen& v) { return v.RowText(24).find("Spacebar") != std::string::npos; }

TEST(ViewOptionsE2eTest, ScrollbackShowsTheFirstRowsAfterHomeAndTheLiveScreenAfterSpace) {
  TempDir dir;
  dir.Write("tall.ans", Tall(100));
  dir.Write("show.txt", "tall.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--scrollback", "show.txt", "1000", "/C"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return RowStarts(v, 0, "L077"); }));
  s.Send("p");  // pause mode when the pause is over
  ASSERT_TRUE(s.WaitFor(PauseLine, 5000));
  s.Send("\x1b[H");  // Home
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) {
    return RowStarts(v, 0, "L001") && RowStarts(v, 23, "L024") && PauseLine(v);
  })) << s.screen().RowText(0);
  s.Send("\x1b[6~");  // PgDn
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return RowStarts(v, 0, "L025"); }));
  s.Send(" ");
  ASSERT_TRUE(s.WaitFor(
      [](const VtermScreen& v) { return RowStarts(v, 0, "L077") && !PauseLine(v); }, 5000))
      << "the live screen, the show going on";
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(ViewOptionsE2eTest, ThePanShowsTheTopEarlyInThePauseAndTheFinalScreenAtItsEnd) {
  TempDir dir;
  dir.Write("tall.ans", Tall(100));
  dir.Write("show.txt", "tall.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--pan", "show.txt", "4000"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  // 77 positions over 4 s: the first rows in the first half second.
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return RowStarts(v, 0, "L00"); }, 3000));
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return RowStarts(v, 0, "L04"); }, 5000))
      << "half-way";
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return RowStarts(v, 0, "L077"); }, 5000))
      << "the final screen";
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

// With --lf a TAB after a bare LF counts from the new line's start: column 9, the first tab
// stop, whatever the line before held (a short line, and one long enough to be counted a
// group of bytes at a time).
TEST(ViewOptionsE2eTest, ATabAfterABareLfCountsFromTheNewLine) {
  TempDir dir;
  dir.Write("tabs.ans", "\x1b[2J\x1b[3;1HABC\n\tX\n" + std::string(70, 'w') + "\n\tY\nAB\tZ");
  dir.Write("show.txt", "tabs.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--lf", "show.txt", "1500"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("Z"));
  EXPECT_EQ(s.screen().RowText(3).substr(0, 9), "        X");
  EXPECT_EQ(s.screen().RowText(5).substr(0, 9), "        Y");
  EXPECT_EQ(s.screen().RowText(6).substr(0, 9), "AB      Z");
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
}

// Art saved with LF line ends: with --lf each line starts in column 1; without it the lines
// climb down in a staircase, as on DOS.
TEST(ViewOptionsE2eTest, LfAloneStartsANewLine) {
  TempDir dir;
  dir.Write("unix.ans", "\x1b[2J\x1b[5;1HFIRST\nSECOND\nTHIRD");
  dir.Write("show.txt", "unix.ans\r\n");
  for (const bool lf : {false, true}) {
    SCOPED_TRACE(lf);
    std::vector<std::string> args = {"show.txt", "1500"};
    if (lf) args.insert(args.begin(), "--lf");
    PtySession s(Bin(), ViewerIn(dir.path(), args));
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("THIRD"));
    if (lf) {
      EXPECT_TRUE(RowStarts(s.screen(), 5, "SECOND"));
      EXPECT_TRUE(RowStarts(s.screen(), 6, "THIRD"));
    } else {
      EXPECT_TRUE(RowStarts(s.screen(), 5, "     SECOND"));
      EXPECT_TRUE(RowStarts(s.screen(), 6, "           THIRD"));
    }
    s.Send("\x1b");
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

}  // namespace
}  // namespace korvelan::testing

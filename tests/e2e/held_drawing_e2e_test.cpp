// Keys while the drawing is held back (--baud paces it, or a music string's notes play),
// through the real viewer on a pseudo-terminal: ESC lets the rest of a picture or a program's
// output through at full speed, the pause after it is not waited and the show ends as ESC
// ends it; any other key, and ESC once the drawing is done, waits for the end of the entry
// as without the option.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

std::string Bin() {
  const char* b = std::getenv("KORVELAN_BIN_UNDER_TEST");
  return b ? b : KORVELAN_BIN;
}

// 20,000 bytes: 83 s at 2400 bits/s. The last thing drawn is FINISHED at the top left.
const std::string kSlowPicture = "\x1b[2J" + std::string(20000, 'z') + "\x1b[1;1HFINISHED";

TEST(HeldDrawingE2eTest, EscLetsTheRestThroughAndEndsTheShowWithoutThePause) {
  struct Case {
    const char* name;
    std::string entry;                 // the show's first line; AFTER.ANS follows it
    std::vector<std::string> options;  // before the script's name
    std::vector<std::string> env;      // beside the viewer's
    const char* first_key = nullptr;   // typed before the ESC: ESC still ends the show
  };
  TempDir dir;
  const std::string wav = dir.path() + "/out.wav";
  const Case cases[] = {
      {"a picture typed by the built-in", "slow.ans", {"--baud=2400"}, {}},
      {"a picture typed by the interpreter",
       "slow.ans",
       {"--baud=2400"},
       {Env("KORVELAN_NO_BUILTIN", "1")}},
      {"a music program's output", "slow.mxe", {"--baud=2400"}, {}},
      {"a music string's notes (180 s)", "tune.ans", {"--music-wav=" + wav}, {}},
      {"a picture typed by the built-in, another key first", "slow.ans", {"--baud=2400"}, {}, "x"},
      {"a music string's notes, another key first", "tune.ans", {"--music-wav=" + wav}, {}, "x"},
  };
  std::string tune = "\x1b[MF T120 L4 O2 ";
  for (int i = 0; i < 45; ++i) tune += "CDEFGABC";  // 360 quarter notes
  dir.Write("slow.ans", kSlowPicture);
  dir.Write("slow.mxe", "#!/bin/sh\ncat slow.ans\n", 0755);
  dir.Write("tune.ans", "\x1b[2Jzzzz" + tune + "\x0e\x1b[1;1HFINISHED");
  dir.Write("after.ans", "\x1b[2JAFTER");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("show.txt", c.entry + "\r\nafter.ans\r\n");
    // A pause of 60 s after each picture (the command line's delay is in milliseconds): the
    // viewer ends long before it.
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"show.txt", "60000"});
    PtySession s(Bin(), ViewerIn(dir.path(), args, c.env));
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("zzzz", 10000));
    if (c.first_key != nullptr) {
      s.Send(c.first_key);
      EXPECT_FALSE(s.WaitForText("FINISHED", 500)) << "another key keeps the hold";
    }
    s.Send("\x1b");
    EXPECT_TRUE(s.WaitForText("FINISHED", 10000)) << "the rest is drawn at full speed";
    EXPECT_EQ(s.WaitExit(10000), 0) << "the pause is not waited and ESC ends the show";
    EXPECT_TRUE(s.ScreenHas("FINISHED"));
    EXPECT_FALSE(s.ScreenHas("AFTER")) << "the next entry never starts";
  }
}

// SPACE while the line is held keeps its own meaning: the picture comes at the line's pace and
// pause mode begins after it.
TEST(HeldDrawingE2eTest, AnotherKeyWaitsForTheEndOfTheEntry) {
  TempDir dir;
  dir.Write("paced.ans", "\x1b[2J" + std::string(1500, 'z') + "\x1b[1;1HFINISHED");  // 6 s
  dir.Write("after.ans", "\x1b[2JAFTER");
  dir.Write("show.txt", "paced.ans\r\nafter.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--baud=2400", "show.txt", "1000"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("zzzz", 10000));
  s.Send(" ");
  EXPECT_FALSE(s.WaitForText("FINISHED", 1500)) << "the line keeps its pace";
  ASSERT_TRUE(s.WaitForText("Spacebar - Auto", 20000)) << "pause mode, after the entry";
  EXPECT_TRUE(s.ScreenHas("FINISHED"));
  EXPECT_FALSE(s.ScreenHas("AFTER"));
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
}

// Once the picture is drawn, nothing holds it: ESC in the pause waits for the pause's end.
TEST(HeldDrawingE2eTest, EscInThePauseAfterAPacedPictureWaitsForItsEnd) {
  TempDir dir;
  dir.Write("short.ans", "\x1b[2JFINISHED");  // 40 ms at 2400 bits/s
  dir.Write("after.ans", "\x1b[2JAFTER");
  dir.Write("show.txt", "short.ans\r\nafter.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--baud=2400", "show.txt", "3000"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("FINISHED", 10000));
  s.Send("\x1b");
  s.Pump(1500);
  const char state = ProcessState(s.pid());
  EXPECT_TRUE(state != 0 && state != 'Z') << "the 3 s pause is waited";
  EXPECT_EQ(s.WaitExit(10000), 0);
  EXPECT_FALSE(s.ScreenHas("AFTER"));
}

}  // namespace
}  // namespace korvelan::testing

// The real viewer on a pseudo-terminal, read back by libvterm as a user would see it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include <string>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {


bool Rgb(const SeenColour& c, int r, int g, int b) { return !c.indexed && c.r == r && c.g == g && c.b == b; }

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
  EXPECT_TRUE(s.WaitFor([](const VtermScreen& t) { return Rgb(t.Cell(24, 1).fg, 0, 0, 170); }, 2000));
  EXPECT_TRUE(s.WaitFor([](const VtermScreen& t) { return Rgb(t.Cell(24, 1).fg, 255, 255, 85); }, 2000));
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
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return v.RowText(4).find(" ERROR : Can Not") == 0; }))
      << "row 25 in the terminal's last row: " << s.screen().RowText(4);
  s.Resize(25, 80);
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) {
    return v.RowText(24).find("Can Not Find The File - NOSUCH.TXT") != std::string::npos;
  })) << "redrawn whole after the resize";
  s.Resize(100, 300);
  ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) {
    return v.RowText(24).find("NOSUCH.TXT") != std::string::npos && v.RowText(99).find_first_not_of(' ') == std::string::npos;
  }));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(SameTerminalSettings(s.Settings(), s.settings_before()));
}

TEST(ViewerE2eTest, PlainOutputWhenNotATerminal) {
  TempDir dir;
  const std::string cmd = std::string(KORVELAN_BIN) + " > out.txt 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  std::ifstream in(dir.path() + "/out.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("\x1b"), std::string::npos) << "no terminal sequences";
  EXPECT_NE(text.find("Usage   : KORVELAN slidefilename [Delay (1-255) /C ]"), std::string::npos) << text;
  EXPECT_NE(text.find("etc....."), std::string::npos);
}

}  // namespace
}  // namespace korvelan::testing

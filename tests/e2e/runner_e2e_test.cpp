// Real children through the runner, the pseudo-terminal and the console driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <string>
#include <tuple>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

SessionOptions Probe(const std::string& dir, std::vector<std::string> args) {
  SessionOptions o;
  o.cwd = dir;
  o.args = std::move(args);
  o.env = {Env("COMSPEC", KORVELAN_CMD_BIN), Env("TERM", "xterm-256color"),
           Env("COLORTERM", "truecolor")};
  return o;
}

std::string Results(const PtySession& s) {
  for (int r = 0; r < s.screen().rows(); ++r) {
    const std::string row = s.screen().RowText(r);
    const std::size_t at = row.find("R:");
    if (at != std::string::npos) return row.substr(at, row.find(" END") - at);
  }
  return "";
}

TEST(RunnerE2eTest, PicturesThroughTheInterpreterAndProgramsDirectly) {
  TempDir dir;
  dir.Write("pic.ans", "\x1b[2J\x1b[5;10H\x1b[1;33mHELLO\x1a never shown");
  dir.Write("tool.mxe", "#!/bin/sh\nprintf '\\033[7;3Hargs:%s' \"$*\"\nexit 3\n", 0755);
  dir.Write("plain.mxe", "not a program at all", 0755);
  dir.Write("noexec.mxe", "#!/bin/sh\n", 0644);
  dir.MakeDir("folder.mxe");
  PtySession s(
      KORVELAN_RUN_PROBE,
      Probe(dir.path(), {"S:TYPE PIC.ANS", "D:TOOL.MXE /Q", "D:MISSING.MXE", "D: TOOL.MXE",
                         "D:PLAIN.MXE", "D:NOEXEC.MXE", "D:FOLDER.MXE", "S:TYPE NOSUCH.ANS"}));
  ASSERT_EQ(s.WaitExit(10000), 0);
  EXPECT_EQ(Results(s), "R: 0 0 2 2 11 5 5 0") << "exit codes are not fetched; exec errors are";
  // The host cursor stands below the screen at the end: everything is one row up.
  EXPECT_EQ(s.screen().RowText(3).substr(9, 5), "HELLO");
  EXPECT_EQ(s.screen().RowText(3).find("never"), std::string::npos);
  EXPECT_NE(s.screen().RowText(5).find("args:/Q"), std::string::npos) << s.screen().RowText(5);
  EXPECT_TRUE(s.ScreenHas("File not found - NOSUCH.ANS"));
}

TEST(RunnerE2eTest, ComspecProblemsGiveDosErrors) {
  TempDir dir;
  dir.MakeDir("adir");
  dir.Write("notexec", "x", 0644);
  struct Row {
    std::string comspec;  // "" unsets it
    std::string result;
  } rows[] = {{"", "R: 2"}, {"adir", "R: 5"}, {"notexec", "R: 5"}, {"nosuch-cmd", "R: 2"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.comspec);
    SessionOptions o = Probe(dir.path(), {"S:TYPE X.ANS"});
    o.env[0] = r.comspec.empty() ? "COMSPEC" : Env("COMSPEC", r.comspec);
    PtySession s(KORVELAN_RUN_PROBE, o);
    ASSERT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(Results(s), r.result);
  }
}

TEST(RunnerE2eTest, FloodsEarlyClosesAndSignalsLeaveNothingBehind) {
  TempDir dir;
  dir.Write("flood.mxe", "#!/bin/sh\nhead -c 10000000 /dev/zero | tr '\\0' 'x'\n", 0755);
  dir.Write("closer.mxe", "#!/bin/sh\nexec >/dev/null 2>&1\nsleep 0.3\n", 0755);
  dir.Write("killed.mxe", "#!/bin/sh\nkill -9 $$\n", 0755);
  dir.Write("bg.mxe", "#!/bin/sh\n(sleep 30 &)\nprintf done\n", 0755);
  PtySession s(KORVELAN_RUN_PROBE,
               Probe(dir.path(), {"D:FLOOD.MXE", "D:CLOSER.MXE", "D:KILLED.MXE", "D:BG.MXE"}));
  ASSERT_EQ(s.WaitExit(30000), 0);
  EXPECT_EQ(Results(s), "R: 0 0 0 0");
}

TEST(RunnerE2eTest, NoDescriptorOfTheViewerReachesTheChild) {
  TempDir dir;
  // The viewer holds a signal pipe and the child's terminal master: neither may be inherited.
  // The listing goes to a file, not down a pipe: while it is taken, the shell of a pipeline
  // still holds the pipe's read end, which would be seen as inherited.
  dir.Write("fds.mxe",
            "#!/bin/sh\nprintf '\\033[5;1H'\n"
            "ls -l /proc/$$/fd > fds.txt\n"
            "if grep -qE 'pipe:|ptmx|socket:' fds.txt; then printf LEAKED;\n"
            "elif grep -q ' 0 -> /dev/pts/' fds.txt; then printf CLEAN; else printf UNLISTED; fi\n",
            0755);
  PtySession s(KORVELAN_RUN_PROBE, Probe(dir.path(), {"D:FDS.MXE"}));
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(s.ScreenHas("CLEAN"));
  EXPECT_FALSE(s.ScreenHas("LEAKED"));
}

TEST(RunnerE2eTest, TypeOfThirtyKilobytesIsQuick) {
  TempDir dir;
  std::string picture;
  while (picture.size() < 30000)
    picture += "\x1b[1;3" + std::to_string(picture.size() % 8) + "m\xdb\xb2\xb1\xb0";
  dir.Write("big.ans", picture);
  std::vector<std::string> args(20, "S:TYPE BIG.ANS");
  timespec a{}, b{};
  clock_gettime(CLOCK_MONOTONIC, &a);
  PtySession s(KORVELAN_RUN_PROBE, Probe(dir.path(), args));
  ASSERT_EQ(s.WaitExit(20000), 0);
  clock_gettime(CLOCK_MONOTONIC, &b);
  const double ms = ((b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6) / 20;
  RecordProperty("ms_per_type", std::to_string(ms));
  EXPECT_LT(ms, 100.0) << "one TYPE of 30 KB through the runner";
}

TEST(CommandInterpreterTest, TypeStopsAtCtrlZAndNamesResolveAsDosDoes) {
  TempDir dir;
  dir.Write("Art/Cats.ans",
            "AB\x1a"
            "CD");
  SessionOptions o;
  o.cwd = dir.path();
  for (const auto& [args, shown, code] :
       std::vector<std::tuple<std::vector<std::string>, std::string, int>>{
           {{"/C", "TYPE", "ART\\CATS.ANS"}, "AB", 0},
           {{"/c", "type", "art/cats.ans"}, "AB", 0},
           {{"/C", "TYPE", "NOSUCH.ANS"}, "File not found - NOSUCH.ANS", 1},
           {{"/C", "FROB"}, "Bad command or file name", 1},
       }) {
    SCOPED_TRACE(shown);
    o.args = args;
    PtySession s(KORVELAN_CMD_BIN, o);
    EXPECT_EQ(s.WaitExit(), code);
    EXPECT_EQ(s.output().substr(0, shown.size()), shown);
    EXPECT_EQ(s.output().find("CD"), std::string::npos);
  }
}

}  // namespace
}  // namespace korvelan::testing

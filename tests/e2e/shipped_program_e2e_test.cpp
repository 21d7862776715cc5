// The music programs a show ships, through the real viewer under a shell on a pseudo-terminal:
// the file checked is the file run, whatever is put at its name meanwhile, and a "#!" script
// (the demo's TUNE.MXE is one) runs from that descriptor.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

PtySession Sh(const std::string& dir, const std::string& command) {
  return PtySession("/bin/sh", ViewerIn(dir, {"-c", command}));
}

TEST(ShippedProgramE2eTest, AScriptRunsFromTheDescriptorItsCheckOpened) {
  TempDir dir;
  // The interpreter is handed the file as /dev/fd/3: the descriptor the check opened.
  dir.Write("who.mxe", "#!/bin/sh\nprintf '\\033[2;1HRAN AS %s' \"$0\"\n", 0755);
  dir.Write("show.txt", "who.mxe\r\n");
  PtySession s = Sh(dir.path(), "exec " + std::string(KORVELAN_BIN) + " show.txt 100");
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS"));
  EXPECT_TRUE(s.ScreenHas("RAN AS /dev/fd/3")) << s.screen().RowText(1);
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(ShippedProgramE2eTest, TheDemosTuneRuns) {
  TempDir dir;
  std::filesystem::copy_file(std::string(KORVELAN_DEMO) + "/TUNE.MXE", dir.path() + "/TUNE.MXE");
  dir.Write("after.ans", "\x1b[2JAFTER THE TUNE");
  dir.Write("show.txt", "tune.mxe\r\nafter.ans\r\n");
  PtySession s = Sh(dir.path(), "exec " + std::string(KORVELAN_BIN) + " show.txt 100");
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("AFTER THE TUNE", 10000));
  EXPECT_GE(s.screen().bells(), 1) << "the tune's bells";
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS"));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

// While the show runs the same program 300 times (a short picture between runs, so that the
// show does not pass over the rest in the moment a link stands at the name), a loop puts a
// symbolic link to another program at its name and the real file back, again and again. The
// linked program never runs: a link is no shipped program, and a file that passed the check
// is the one that runs.
TEST(ShippedProgramE2eTest, ALinkSwappedInAtTheNameNeverRuns) {
  TempDir dir;
  dir.Write("good.sh", "#!/bin/sh\necho good >> good_ran\n", 0755);
  dir.Write("evil.sh", "#!/bin/sh\necho evil >> evil_ran\n", 0755);
  dir.Write("prog.mxe", ReadFile(dir.path() + "/good.sh"), 0755);
  std::string script;
  dir.Write("dot.ans", ".");
  for (int i = 0; i < 300; ++i) script += "prog.mxe\r\ndot.ans\r\n";
  dir.Write("show.txt", script);
  const std::string swap =
      "while :; do ln -sf evil.sh link && mv -f link prog.mxe; "
      "cp good.sh copy && mv -f copy prog.mxe; done";
  PtySession s = Sh(dir.path(), "(" + swap + ") & swapper=$!; " + std::string(KORVELAN_BIN) +
                                    " show.txt 1; kill $swapper");
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 60000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  const std::string good = ReadFile(dir.path() + "/good_ran");
  EXPECT_GT(good.size(), 0u) << "the shipped program ran";
  std::printf("the shipped program ran %zu times of 300\n", good.size() / 5);
  EXPECT_EQ(ReadFile(dir.path() + "/evil_ran"), "") << "the linked program ran";
}

}  // namespace
}  // namespace korvelan::testing

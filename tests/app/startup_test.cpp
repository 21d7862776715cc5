// The main line over the test double, from the command line to the way out.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/playlist.h"
#include "app/prompts.h"
#include "platform/env_block.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

constexpr std::uint16_t kAnyKey = 0x1E61;

struct Outcome {
  int code = -1;
  std::string row1, row4, row24, row25;
  int cursor_row = -1;
  int bells = 0;
  std::vector<testing::RunRecord> runs;
  std::string cwd_after;
  std::uint64_t end = 0;
};

// Runs the viewer with `args` in a temporary drive set up by `setup`.
Outcome Main(const std::vector<std::string>& args,
             const std::function<void(testing::TempDir&)>& setup,
             const std::vector<std::pair<std::uint64_t, std::uint16_t>>& keys = {{1, kAnyKey},
                                                                                 {100000, kAnyKey}},
             const std::string& path_list = "") {
  testing::TempDir dir;
  setup(dir);
  testing::FakePlatform dos(dir.path());
  dos.environment_block() = BuildEnvironmentBlock(
      {"COMSPEC=C:\\BIN\\KORVELAN-CMD", "PATH=" + path_list}, "C:\\BIN\\KORVELAN");
  dos.SetArguments(args);
  for (const auto& [at, word] : keys) dos.KeyAt(at, word);
  const std::string start = dos.CurrentDirectory().str();
  Outcome run;
  try {
    KorvelanMain();
  } catch (const testing::ProgramEnded& e) {
    run.code = e.code;
  }
  run.row1 = testing::RowText(dos.screen(), 0);
  run.row4 = testing::RowText(dos.screen(), 3);
  run.row24 = testing::RowText(dos.screen(), 23);
  run.row25 = testing::RowText(dos.screen(), 24);
  run.cursor_row = dos.screen().cursor.row + 1;
  run.bells = dos.bells();
  run.runs = dos.runs();
  run.cwd_after = dos.CurrentDirectory().str();
  run.end = dos.now();
  EXPECT_EQ(run.cwd_after, start) << "the drive and directory at start are restored";
  return run;
}

void Nothing(testing::TempDir&) {}
bool Has(const std::string& row, const std::string& what) {
  return row.find(what) != std::string::npos;
}

TEST(StartupTest, NoArgumentsShowsTheUsageScreen) {
  const Outcome r = Main({}, Nothing);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.row4, "KORVELAN")) << r.row4;
  EXPECT_EQ(r.row24.substr(0, 8), "etc.....");
  EXPECT_EQ(r.cursor_row, 25);
  EXPECT_EQ(r.bells, 1);
}

TEST(StartupTest, CommandLineRules) {
  struct Row {
    std::vector<std::string> args;
    std::string name;
    std::uint32_t delay;
    bool continuous;
  } rows[] = {
      {{"show.txt", "3000", "/c"}, "SHOW.TXT", 3000, true},
      {{"/c", "3000", "show.txt"}, "SHOW.TXT", 3000, true},
      {{"SHOW.TXT", "0"}, "0", 2000, false},
      {{"-3"}, "-3", 2000, false},
      {{"5", "7"}, "", 7, false},
      {{"70000"}, "", 4464, false},
      {{"65536"}, "", 0, false},
      {{"$FFFF"}, "", 65535, false},
      {{"2147483648"}, "2147483648", 2000, false},
      {{"5x"}, "5X", 2000, false},
      {{"X/CY"}, "", 2000, true},
      {{"a.txt", "b.txt"}, "B.TXT", 2000, false},
      {{std::string(300, 'n')}, std::string(79, 'N'), 2000, false},
      {{"art\\cats.txt"}, "ART\\CATS.TXT", 2000, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args[0]);
    testing::FakePlatform dos;
    dos.SetArguments(r.args);
    ReadCommandLine();
    EXPECT_EQ(TheSettings.SlideFileName.str(), r.name);
    EXPECT_EQ(TheSettings.GivenFileName.str(), r.name);
    EXPECT_EQ(TheSettings.SlideDelayMs, r.delay);
    EXPECT_EQ(TheSettings.ContinuousMode, r.continuous);
  }
}

TEST(StartupTest, NotFoundMessages) {
  struct Row {
    std::vector<std::string> args;
    std::string shown;
  } rows[] = {
      {{"nosuch.txt"}, "Can Not Find The File - NOSUCH.TXT"},
      {{"3000"}, "Can Not Find The File -   ..Any"},
      {{"/C"}, "Can Not Find The File -   ..Any"},
      {{"folder"}, "Can Not Find The File - FOLDER"},
      {{std::string(300, 'q')}, "Can Not Find The File - " + std::string(20, 'Q')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args[0].substr(0, 20));
    const Outcome run = Main(r.args, [](testing::TempDir& d) { d.MakeDir("folder"); });
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(Has(run.row25, r.shown)) << run.row25;
    EXPECT_TRUE(Has(run.row25, "ERROR"));
    EXPECT_TRUE(run.runs.empty());
  }
}

TEST(StartupTest, AScriptWithoutEntries) {
  const Outcome run = Main(
      {"show.txt"}, [](testing::TempDir& d) { d.Write("show.txt", "nothing\r\nmissing.ans\r\n"); });
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(Has(run.row25, "ERROR : Can Not Find Any \".ANS\" Files")) << run.row25;
}

TEST(StartupTest, ADelayOnlyScriptPassesTheEntryTest) {
  const Outcome run =
      Main({"show.txt"}, [](testing::TempDir& d) { d.Write("show.txt", "delay 3\r\n"); });
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(Has(run.row25, "THAT ALL FOLKS")) << run.row25;
}

TEST(StartupTest, AScriptInASubdirectoryPlaysFromThere) {
  const Outcome run = Main({"art\\show.txt"}, [](testing::TempDir& d) {
    d.Write("art/show.txt", "title.ans\r\n");
    d.Write("art/title.ans", "x");
    d.Write("title.ans", "the wrong one");
  });
  EXPECT_EQ(run.code, 0);
  ASSERT_EQ(run.runs.size(), 1u);
  EXPECT_EQ(run.runs[0].parameters, "/C TYPE TITLE.ANS");
  EXPECT_EQ(run.runs[0].cwd, "C:\\ART");
  EXPECT_TRUE(Has(run.row1, "SLIDE SHOW FILE - ART\\SHOW.TXT")) << run.row1;
  EXPECT_TRUE(Has(run.row25, "THAT ALL FOLKS"));
}

TEST(StartupTest, AParentRelativeScriptIsOpenedFromTheStartDirectory) {
  testing::TempDir dir;
  dir.Write("show.txt", "a.ans\r\n");
  dir.Write("a.ans", "x");
  dir.MakeDir("sub");
  ASSERT_EQ(::chdir((dir.path() + "/sub").c_str()), 0);
  testing::FakePlatform dos(dir.path());
  dos.SetArguments({"..\\show.txt"});
  dos.KeyAt(1, kAnyKey);  // keys typed before the start are thrown away
  dos.KeyAt(100000, kAnyKey);
  EXPECT_THROW(KorvelanMain(), testing::ProgramEnded);
  ASSERT_EQ(dos.runs().size(), 1u);
  EXPECT_EQ(dos.runs()[0].cwd, "C:\\");
  EXPECT_EQ(dos.CurrentDirectory().str(), "C:\\SUB");
}

TEST(StartupTest, AScriptAlongPathShowsItsFullPath) {
  const Outcome run = Main(
      {"show.txt"},
      [](testing::TempDir& d) {
        d.Write("slides/show.txt", "a.ans\r\n");
        d.Write("slides/a.ans", "x");
      },
      {{1, kAnyKey}, {100000, kAnyKey}}, "C:\\NOWHERE;C:\\SLIDES");
  ASSERT_EQ(run.runs.size(), 1u);
  EXPECT_EQ(run.runs[0].cwd, "C:\\SLIDES");
  EXPECT_TRUE(Has(run.row1, "SLIDE SHOW FILE - C:\\SLIDES\\SHOW.TXT")) << run.row1;
}

TEST(StartupTest, AKeyDuringTheLastEntryAnswersTheClosingPrompt) {
  const Outcome run = Main({"show.txt"},
                           [](testing::TempDir& d) {
                             d.Write("show.txt", "a.ans\r\nb.ans\r\n");
                             d.Write("a.ans", "x");
                             d.Write("b.ans", "x");
                           },
                           {{1, kAnyKey}, {3000, kAnyKey}});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.runs.size(), 2u);
  EXPECT_EQ(run.end, 4001u) << "the closing prompt took the waiting key at once";
  EXPECT_TRUE(Has(run.row25, "THAT ALL FOLKS"));
  EXPECT_FALSE(Has(run.row25, "Spacebar"));
}

TEST(StartupTest, TheStartPromptWaitsForAnyKeyEscIncluded) {
  const Outcome run = Main({"show.txt"},
                           [](testing::TempDir& d) {
                             d.Write("show.txt", "a.ans\r\n");
                             d.Write("a.ans", "x");
                           },
                           {{700, 0x011B}, {100000, kAnyKey}});
  ASSERT_EQ(run.runs.size(), 1u);
  EXPECT_EQ(run.runs[0].at_ms, 700u);
}

}  // namespace
}  // namespace korvelan

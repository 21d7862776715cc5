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
  int cursor_row = -1, cursor_col = -1;
  bool cursor_visible = true;
  std::vector<std::string> screen;       // every row's characters
  std::vector<std::uint8_t> attributes;  // of every cell, row by row
  int bells = 0;
  std::vector<std::uint16_t> tones;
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
  run.cursor_col = dos.screen().cursor.col + 1;
  run.cursor_visible = dos.screen().cursor.visible;
  for (int row = 0; row < kRows; ++row) run.screen.push_back(testing::RowText(dos.screen(), row));
  for (const Cell& c : dos.screen().cells()) run.attributes.push_back(c.attr);
  run.bells = dos.bells();
  run.tones = dos.tones();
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

// The usage screen as it must read, line by line; it climbs from row 24, so the banner ends
// on row 4 and the cursor on row 25.
// clang-format off
const std::vector<std::string> kUsageScreen = {
    "",
    "",
    "",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the banner joins the version in
    "KORVELAN " KORVELAN_VERSION " - ANSI Slide Show Viewer - (c) 2026 The KORVELAN Developers",
    "Usage   : KORVELAN slidefilename [Delay (1-255) /C ]",
    "",
    "\"slidefilename\" is a TEXT file with the ANSI filenames you want to",
    "display, one file to a line.  This file can be created with any word",
    "processor  or text editor. OPTIONAL : Delay 1 -  255   /C = Continuous ",
    "",
    "EXAMPLE slidefile  :  ( Can be named anything you wish ) ",
    "",
    "#1FILE.ANS",
    "DELAY 1",
    "#2FILE.ANS",
    "MUSIC1.MXE",
    "#3FILE.ANS",
    "DELAY 4",
    "#4FILE.ANS",
    "#5FILE.ANS",
    "MUSIC2.MXE",
    "#6FILE.ANS",
    "DELAY 1",
    "etc.....",
    "",
};
// clang-format on

TEST(StartupTest, NoArgumentsShowsTheUsageScreen) {
  const Outcome r = Main({}, Nothing);
  EXPECT_EQ(r.code, 1);
  std::vector<std::string> expected;
  for (const std::string& line : kUsageScreen)
    expected.push_back(line + std::string(80 - line.size(), ' '));
  EXPECT_EQ(r.screen, expected);
  for (std::size_t i = 0; i < r.attributes.size(); ++i)
    ASSERT_EQ(r.attributes[i], 7) << "cell " << i << ": light grey on black";
  EXPECT_EQ(r.cursor_row, 25);
  EXPECT_EQ(r.cursor_col, 1);
  EXPECT_FALSE(r.cursor_visible);
  EXPECT_EQ(r.bells, 1) << "the bell at the end of the usage line, once";
  EXPECT_TRUE(r.tones.empty()) << "the bell, not the two-tone beep";
}

TEST(StartupTest, TheHelpTextIsTheUsageScreensText) {
  std::vector<std::string> lines(kUsageScreen.begin() + 3, kUsageScreen.end() - 1);
  lines[1] += '\x07';  // the usage line rings the bell
  EXPECT_EQ(std::vector<std::string>(UsageLines().begin(), UsageLines().end()), lines);
}

TEST(StartupTest, WhichPromptsOfTheMainLineBeep) {
  const std::vector<std::uint16_t> kBeep = {150, 400, 0};
  auto script = [](const std::string& text) {
    return [text](testing::TempDir& d) {
      d.Write("show.txt", text);
      d.Write("a.ans", "x");
    };
  };
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::function<void(testing::TempDir&)> setup;
    std::vector<std::pair<std::uint64_t, std::uint16_t>> keys;
    std::string last_line;  // what row 25 shows at the end
    bool beeps;
  } rows[] = {
      {"no script named", {"3000"}, Nothing, {{1, kAnyKey}}, "Can Not Find The File", true},
      {"the script found nowhere", {"nosuch.txt"}, Nothing, {{1, kAnyKey}}, "NOSUCH.TXT", true},
      {"a script without entries",
       {"show.txt"},
       script("nothing\r\n"),
       {{1, kAnyKey}},
       "Can Not Find Any",
       true},
      {"the start prompt and the end of the show",
       {"show.txt"},
       script("a.ans\r\n"),
       {{1, kAnyKey}, {100000, kAnyKey}},
       "THAT ALL FOLKS",
       false},
      {"the start prompt, then ESC",
       {"show.txt"},
       script("a.ans\r\na.ans\r\n"),
       {{1, 0x011B}, {100, 0x011B}},
       "Press ENTER To Begin Slides",
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Outcome run = Main(r.args, r.setup, r.keys);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(Has(run.row25, r.last_line)) << run.row25;
    EXPECT_EQ(run.tones, r.beeps ? kBeep : std::vector<std::uint16_t>{});
    EXPECT_EQ(run.bells, 0);
    EXPECT_FALSE(run.cursor_visible) << "hidden from the start to the end";
  }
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
      // Beside a name that is neither a picture, a folder nor an archive, the last name is the
      // script, and a folder is not one.
      {{"nosuch.txt", "folder"}, "Can Not Find The File - FOLDER"},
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

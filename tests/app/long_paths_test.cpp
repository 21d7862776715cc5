// Host directories deeper than a DOS path: the script, its pictures and programs, the
// search and the way back, over the test double.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/playlist.h"
#include "app/startup.h"
#include "platform/env_block.h"
#include "support/fake_platform.h"
#include "text/locator.h"

namespace korvelan {
namespace {

constexpr std::uint16_t kAnyKey = 0x1E61;
constexpr std::uint16_t kEsc = 0x011B;

// Host components below the drive's root making a relative path of at least `length`.
std::string DeepRelative(std::size_t length, char fill = 'd') {
  std::string path;
  for (int level = 0; path.size() < length; ++level) {
    if (!path.empty()) path += '/';
    path += "level" + std::to_string(level) + "-" + std::string(32, fill);
  }
  return path;
}

std::string Dos(const std::string& relative) {
  std::string out = "C:\\" + relative;
  for (char& c : out) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  return out;
}

struct Outcome {
  int code = -1;
  std::vector<testing::RunRecord> runs;
  std::string start, cwd_after;
};

// The viewer in the host directory `cwd` (below the drive's root) with `args`.
Outcome Main(testing::TempDir& dir, const std::string& cwd, const std::vector<std::string>& args,
             std::vector<std::pair<std::uint64_t, std::uint16_t>> keys = {{1, kAnyKey},
                                                                          {100000, kAnyKey}},
             const std::string& path_list = "") {
  EXPECT_EQ(::chdir((dir.path() + "/" + cwd).c_str()), 0);
  testing::FakePlatform dos(dir.path());
  dos.environment_block() = BuildEnvironmentBlock(
      {"COMSPEC=C:\\BIN\\KORVELAN-CMD", "PATH=" + path_list}, "C:\\BIN\\KORVELAN");
  dos.SetArguments(args);
  for (const auto& [at, word] : keys) dos.KeyAt(at, word);
  Outcome run;
  run.start = dos.WholeCurrentDirectory();
  try {
    KorvelanMain();
  } catch (const testing::ProgramEnded& e) {
    run.code = e.code;
  }
  run.runs = dos.runs();
  run.cwd_after = dos.WholeCurrentDirectory();
  EXPECT_EQ(::chdir(dir.path().c_str()), 0);
  return run;
}

std::vector<std::string> Parameters(const Outcome& run) {
  std::vector<std::string> out;
  for (const auto& r : run.runs) out.push_back(r.parameters);
  return out;
}

TEST(LongPathsTest, AScriptInADeepStartDirectoryPlaysAndTheWayBackIsThere) {
  testing::TempDir dir;
  const std::string deep = DeepRelative(200);
  dir.Write(deep + "/show.txt", "pic.ans\r\n");
  dir.Write(deep + "/pic.ans", "x");
  const Outcome run = Main(dir, deep, {"show.txt"}, {{1, kAnyKey}, {10, kEsc}});
  EXPECT_EQ(run.start.size(), Dos(deep).size());
  EXPECT_EQ(run.start, Dos(deep));
  EXPECT_EQ(Parameters(run), std::vector<std::string>{"/C TYPE PIC.ANS"});
  EXPECT_EQ(run.cwd_after, run.start) << "ESC: back to the whole start directory";
}

// The start directory cut to a path string is itself a real directory with a script of the
// same name: the one in the start directory is still the one opened.
TEST(LongPathsTest, TheCutStartDirectoryIsNotTheOneOpenedFrom) {
  testing::TempDir dir;
  const std::string outer = std::string(40, 'o') + "/" + std::string(35, 'p');  // 79 in DOS
  ASSERT_EQ(Dos(outer).size(), 79u);
  dir.Write(outer + "/show.txt", "wrong.ans\r\n");
  dir.Write(outer + "/wrong.ans", "x");
  dir.Write(outer + "/inner/show.txt", "right.ans\r\n");
  dir.Write(outer + "/inner/right.ans", "x");
  const Outcome run = Main(dir, outer + "/inner", {"show.txt"});
  EXPECT_EQ(Parameters(run), std::vector<std::string>{"/C TYPE RIGHT.ANS"});
  EXPECT_EQ(run.cwd_after, run.start);
}

TEST(LongPathsTest, ADeepAbsoluteScriptItsLongNamesAndItsProgramsAreUsedWhole) {
  testing::TempDir dir;
  const std::string deep = DeepRelative(150);
  const std::string picture = Dos(deep + "/far.ans");
  const std::string program = Dos(deep + "/tune.mxe");
  dir.Write(deep + "/show.txt", "near.ans\r\n" + picture + "\r\n" + program + "\r\n");
  dir.Write(deep + "/near.ans", "x");
  dir.Write(deep + "/far.ans", "x");
  dir.Write(deep + "/tune.mxe", "x", 0755);
  dir.MakeDir("elsewhere");
  const Outcome run = Main(dir, "elsewhere", {Dos(deep + "/show.txt")});
  ASSERT_EQ(run.runs.size(), 3u);
  EXPECT_EQ(run.runs[0].parameters, "/C TYPE NEAR.ANS");
  EXPECT_EQ(run.runs[0].cwd.size(), Dos(deep).substr(0, 255).size())
      << "in the script's own directory";
  EXPECT_EQ(run.runs[1].parameters, "/C TYPE " + picture) << "a long picture name, whole";
  EXPECT_EQ(run.runs[2].program, program) << "a deep program, whole";
  EXPECT_EQ(run.cwd_after, run.start);
}

TEST(LongPathsTest, AScriptAlongPathInADeepDirectoryIsFoundWhole) {
  testing::TempDir dir;
  const std::string deep = DeepRelative(150);
  dir.Write(deep + "/show.txt", "pic.ans\r\n");
  dir.Write(deep + "/pic.ans", "x");
  dir.MakeDir("elsewhere");
  const Outcome run =
      Main(dir, "elsewhere", {"show.txt"}, {{1, kAnyKey}, {100000, kAnyKey}}, Dos(deep));
  EXPECT_EQ(Parameters(run), std::vector<std::string>{"/C TYPE PIC.ANS"});
  EXPECT_EQ(TheSettings.SlideFilePath, Dos(deep) + "\\SHOW.TXT");
  EXPECT_EQ(TheSettings.SlideFileName.str(), TheSettings.SlideFilePath.substr(0, 79))
      << "shown cut";
}

std::vector<std::string> ListEntries() {
  DirectoryList list;
  BuildDirectoryList(list);
  std::vector<std::string> out{list.CurrentDir.str()};
  while (!list.CurrentDir.empty()) {
    NextDirectory(list);
    if (!list.CurrentDir.empty()) out.push_back(list.CurrentDir.str());
  }
  return out;
}

// Each directory of the walk once, each whole: one whose path would not fit a path string,
// or whose name holds ";" or a backslash, is neither listed nor entered.
TEST(LongPathsTest, TheWalkListsEachDirectoryOnceAndWhole) {
  testing::TempDir dir;
  const std::string edge = std::string(40, 'e') + "/" + std::string(34, 'f');  // 78 in DOS
  ASSERT_EQ(Dos(edge).size() + 1, 79u) << "with its backslash it just fits";
  dir.MakeDir(edge + "/under");
  dir.MakeDir(std::string(40, 'e') + "/" + std::string(35, 'g'));  // one too long
  dir.MakeDir("semi;colon");
  dir.Write("semi;colon/inside/x.txt", "x");
  dir.MakeDir("back\\slash");
  dir.MakeDir(std::string(200, 'l'));
  dir.Write("zz/last.txt", "x");
  testing::FakePlatform dos(dir.path());
  dos.environment_block() = BuildEnvironmentBlock({"PATH="}, "C:\\KORVELAN");
  const std::vector<std::string> entries = ListEntries();
  std::vector<std::string> sorted = entries;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no copies";
  const std::vector<std::string> expected = {"C:\\", Dos(std::string(40, 'e')) + "\\",
                                             Dos(edge) + "\\", "C:\\ZZ\\"};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(LocateFile("last.txt"), "C:\\ZZ\\last.txt") << "the siblings after are searched";
}

}  // namespace
}  // namespace korvelan

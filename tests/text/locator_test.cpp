// The locator on real temporary trees, with drive C:'s root at the tree's top.
#include "text/locator.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/env_block.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

void SetPath(testing::FakePlatform& dos, const std::string& path) {
  dos.environment_block() = BuildEnvironmentBlock({"PATH=" + path}, "C:\\BIN\\KORVELAN");
}

TEST(LocatorTest, PathRules) {
  testing::FakePlatform dos;
  EXPECT_EQ(DirectoryOf("C:\\SLIDES\\SHOW.TXT").str(), "C:\\SLIDES\\");
  EXPECT_EQ(DirectoryOf("SHOW.TXT").str(), "");
  EXPECT_EQ(DirectoryOf("C:SHOW.TXT").str(), "C:");
  EXPECT_EQ(DirectoryOf("C:\\" + std::string(100, 'D') + "\\X").size(), 67u);
  EXPECT_EQ(StripTrailingBackslash("C:\\SLIDES\\").str(), "C:\\SLIDES");
  EXPECT_EQ(StripTrailingBackslash("C:\\").str(), "C:\\");
  EXPECT_EQ(StripTrailingBackslash("\\").str(), "\\");
  EXPECT_EQ(StripTrailingBackslash("").str(), "");
  EXPECT_EQ(StripTrailingBackslash(DirectoryOf("C:\\SHOW.TXT").view()).str(), "C:\\");
  EXPECT_EQ(DirectoryWithBackslash("GAMES").str(), "\\GAMES\\");
  EXPECT_EQ(DirectoryWithBackslash("\\GAMES").str(), "\\GAMES\\");
  EXPECT_EQ(DirectoryWithBackslash("C:").str(), "C:\\");
  EXPECT_EQ(DirectoryWithBackslash("A.B").str(), "\\A.B");
  EXPECT_EQ(DirectoryWithBackslash("").str(), "\\");
}

TEST(LocatorTest, TheCurrentDirectoryThenPathThenTheDrive) {
  testing::TempDir dir;
  dir.Write("cur/here.txt", "x");
  dir.Write("cur/ro.txt", "x", 0444);
  dir.Write("onpath/path.txt", "x");
  dir.Write("onpath/ro2.txt", "x", 0444);
  dir.Write("deep/a/b/tree.txt", "x");
  dir.Write("deep/a/b/ro3.txt", "x", 0444);
  dir.MakeDir("cur/dirname.txt");
  ASSERT_EQ(::chdir((dir.path() + "/cur").c_str()), 0);
  testing::FakePlatform dos(dir.path());
  SetPath(dos, "C:\\ONPATH");
  struct Row {
    std::string name, found;
  } rows[] = {
      {"", ""},
      {"here.txt", "C:\\CUR\\here.txt"},
      // Not openable for writing, so the PATH search finds it, by its name itself.
      {"ro.txt", "C:\\CUR\\RO.TXT"},
      {"path.txt", "C:\\ONPATH\\PATH.TXT"},
      {"ro2.txt", "C:\\ONPATH\\RO2.TXT"},
      {"tree.txt", "C:\\DEEP\\A\\B\\tree.txt"},
      {"ro3.txt", ""},
      {"dirname.txt", ""},
      {"nowhere.txt", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(LocateFile(r.name), r.found);
  }
}

TEST(LocatorTest, TheWalkIsPreOrderAndSkipsWhatDosWouldNotEnter) {
  testing::TempDir dir;
  dir.Write("first.txt", "root");  // the root comes before all others
  dir.Write("b/first.txt", "x");
  dir.Write("b/c/only.txt", "x");
  dir.Write(".hidden/h.txt", "x");
  dir.Write("old.dir/e.txt", "x");
  dir.Write("x$$FM$$y/f.txt", "x");
  dir.Write("plain/.hidden2/g.txt", "x");
  testing::FakePlatform dos(dir.path());
  SetPath(dos, "");
  ASSERT_EQ(::chdir((dir.path() + "/b/c").c_str()), 0);
  EXPECT_EQ(LocateFile("first.txt"), "C:\\first.txt");
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  dos.ChangeDirectory("C:\\PLAIN");
  EXPECT_EQ(LocateFile("only.txt"), "C:\\B\\C\\only.txt");
  for (const char* hidden : {"h.txt", "e.txt", "f.txt", "g.txt"}) {
    SCOPED_TRACE(hidden);
    EXPECT_EQ(LocateFile(hidden), "");
  }
  DirectoryList list;
  BuildDirectoryList(list);
  EXPECT_EQ(list.CurrentDir.str(), "C:\\");
  const std::string text(list.ListText.view());
  EXPECT_NE(text.find("\\B;"), std::string::npos) << text;
  EXPECT_NE(text.find("C:\\B\\C;"), std::string::npos) << text;
  EXPECT_LT(text.find("\\B;"), text.find("C:\\B\\C;")) << "a directory before its subdirectories";
  EXPECT_EQ(text.find("HIDDEN"), std::string::npos);
  EXPECT_EQ(text.find("OLD.DIR"), std::string::npos);
}

TEST(LocatorTest, AFullListEndsTheSearchNormally) {
  testing::TempDir dir;
  for (int i = 0; i < 200; ++i) dir.MakeDir("directory" + std::to_string(1000 + i));
  testing::FakePlatform dos(dir.path());
  SetPath(dos, "");
  DirectoryList list;
  BuildDirectoryList(list);
  EXPECT_EQ(list.ListText.size, 1024 - 2) << "the root's own entry was taken off";
  int tried = 0;
  while (!list.CurrentDir.empty() && tried < 1000) {
    NextDirectory(list);
    ++tried;
  }
  EXPECT_TRUE(list.CurrentDir.empty());
  EXPECT_LT(tried, 200) << "the directories past the limit are not searched";
  EXPECT_EQ(LocateFile("nothing.txt"), "");
}

TEST(LocatorTest, AppendEntryCutsInsideAnEntry) {
  DirectoryListText text;
  text.Assign(std::string(1020, 'x'));
  AppendEntry(text, "\\GAMES;");
  EXPECT_EQ(text.size, 1024);
  EXPECT_EQ(std::string(text.view().substr(1020)), "\\GAM");
  AppendEntry(text, "\\MORE;");
  EXPECT_EQ(text.size, 1024);
  DirectoryList list;
  list.ListText.Assign("\\A;\\GAM");
  testing::FakePlatform dos;
  NextDirectory(list);
  EXPECT_EQ(list.CurrentDir.str(), "C:\\A\\");
  EXPECT_EQ(list.SeparatorIndex, 2);
  NextDirectory(list);
  EXPECT_EQ(list.CurrentDir.str(), "C:\\GAM\\") << "the cut entry is tried like the others";
  EXPECT_EQ(list.SeparatorIndex, 65535);
  NextDirectory(list);
  EXPECT_TRUE(list.CurrentDir.empty());
}

TEST(LocatorTest, LinksAndUnreadableDirectoriesDoNotStopTheWalk) {
  testing::TempDir dir;
  dir.Write("a/loop/target.txt", "x");
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir.path() + "/a/back").c_str()), 0);
  dir.MakeDir("locked", 0000);
  dir.Write("z/found.txt", "x");
  testing::FakePlatform dos(dir.path());
  SetPath(dos, "");
  EXPECT_EQ(LocateFile("found.txt"), "C:\\Z\\found.txt");
  EXPECT_EQ(LocateFile("target.txt"), "C:\\A\\LOOP\\target.txt");
}

}  // namespace
}  // namespace korvelan

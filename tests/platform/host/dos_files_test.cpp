// The DOS file services over real temporary directories, and the pure path rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

TEST(DosPathTest, ExpandPath) {
  struct Row {
    std::string path, current, full;
  } rows[] = {
      {".\\", "C:\\SLIDES", "C:\\SLIDES\\"},
      {".\\", "C:\\", "C:\\"},
      {"\\", "C:\\SLIDES", "C:\\"},
      {"show.txt", "C:\\SLIDES", "C:\\SLIDES\\SHOW.TXT"},
      {"..\\a\\.\\b", "C:\\X\\Y", "C:\\X\\A\\B"},
      {"..\\..\\..\\z", "C:\\X", "C:\\Z"},
      {"c:\\a/b/", "C:\\", "C:\\A\\B\\"},
      {"C:rel", "C:\\D", "C:\\D\\REL"},
      {"D:x", "C:\\D", "D:\\X"},
      {"\\GAMES", "C:\\D", "C:\\GAMES"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(ExpandDosPath(r.path, r.current), r.full);
  }
}

TEST(DosPathTest, ArgumentsAndPathLists) {
  EXPECT_EQ(ArgumentToDos("art/cats.txt"), "art\\cats.txt");
  EXPECT_EQ(ArgumentToDos("/c"), "/c");
  EXPECT_EQ(ArgumentToDos("/CONT"), "/CONT");
  EXPECT_EQ(ArgumentToDos("/home/me/show.txt"), "C:\\home\\me\\show.txt");
  EXPECT_EQ(ArgumentToDos("x/cy"), "x\\cy") << "a path, not a switch";
  EXPECT_EQ(HostPathListToDos("/usr/bin:/bin::rel"), "C:\\usr\\bin;C:\\bin;rel");
  EXPECT_EQ(HostToDos("/"), "C:\\");
  EXPECT_EQ(HostToDos("/home/me/Art"), "C:\\HOME\\ME\\ART");
}

TEST(DosPathTest, Wildcards) {
  EXPECT_TRUE(MatchesDosPattern("GAMES", "*."));
  EXPECT_FALSE(MatchesDosPattern("OLD.DIR", "*."));
  EXPECT_TRUE(MatchesDosPattern("..", "*."));
  EXPECT_TRUE(MatchesDosPattern("title.ans", "*.ANS"));
  EXPECT_TRUE(MatchesDosPattern("title.ans", "T?TLE.*"));
  EXPECT_FALSE(MatchesDosPattern("title.ans", "*.MXE"));
}

struct Drive {
  testing::TempDir dir;
  testing::FakePlatform dos{dir.path()};
};

TEST(DosFilesTest, AttributesFromTheHost) {
  Drive d;
  d.dir.Write("Title.ans", "x");
  d.dir.Write(".secret", "x");
  d.dir.Write("ro.txt", "x", 0444);
  d.dir.MakeDir("Art");
  struct Row {
    std::string path;
    DosError error;
    std::uint8_t attributes;
  } rows[] = {
      {"TITLE.ANS", DosError::kNone, 0},
      {"title.ans", DosError::kNone, 0},
      {"C:\\Title.ans", DosError::kNone, 0},
      {"c:/TITLE.ANS", DosError::kNone, 0},
      {".SECRET", DosError::kNone, kAttrHidden},
      {"RO.TXT", DosError::kNone, kAttrReadOnly},
      {"ART", DosError::kNone, kAttrDirectory},
      {"art\\", DosError::kNone, kAttrDirectory},
      {"C:\\", DosError::kNone, kAttrDirectory},
      {"NOSUCH", DosError::kFileNotFound, 0},
      {"NOSUCH\\X", DosError::kPathNotFound, 0},
      {"TITLE.ANS\\X", DosError::kPathNotFound, 0},
      {"D:\\TITLE.ANS", DosError::kInvalidDrive, 0},
      {std::string("TITLE.ANS\0junk", 14), DosError::kFileNotFound, 0},  // no file has a NUL
      {"TITLE.ANS\\", DosError::kPathNotFound, 0},  // a path does not go on past a file
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    std::uint8_t a = 0xFF;
    EXPECT_EQ(d.dos.GetAttributes(r.path, a), r.error);
    if (r.error == DosError::kNone) {
      EXPECT_EQ(a, r.attributes);
    }
    EXPECT_EQ(d.dos.IoResult(), r.error) << "left for the caller";
    EXPECT_EQ(d.dos.IoResult(), DosError::kNone) << "and cleared by reading it";
  }
}

TEST(DosFilesTest, AnExactMatchGoesFirst) {
  Drive d;
  d.dir.Write("abc", "lower");
  d.dir.Write("ABC", "upper");
  d.dir.Write("Mixed", "mixed");
  std::string host;
  bool exists = false;
  auto name = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
  ASSERT_EQ(d.dos.files().paths().Resolve("ABC", host, exists), DosError::kNone);
  EXPECT_EQ(name(host), "ABC");
  ASSERT_EQ(d.dos.files().paths().Resolve("abc", host, exists), DosError::kNone);
  EXPECT_EQ(name(host), "abc");
  ASSERT_EQ(d.dos.files().paths().Resolve("C:\\MIXED", host, exists), DosError::kNone);
  EXPECT_EQ(host, d.dir.path() + "/Mixed");
  // A name in mixed case is found only through the directory's index, which the lookup of
  // MIXED has read: made after that, it is there once the index is read again.
  d.dir.Write("LaTer", "x");
  ASSERT_EQ(d.dos.files().paths().Resolve("C:\\LATER", host, exists), DosError::kNone);
  EXPECT_TRUE(exists);
  EXPECT_EQ(name(host), "LaTer");
}

TEST(DosFilesTest, CurrentDirectoryAndChanges) {
  Drive d;
  d.dir.MakeDir("Art/Cats");
  EXPECT_EQ(d.dos.CurrentDirectory().str(), "C:\\");
  EXPECT_EQ(d.dos.ChangeDirectory("art\\cats"), DosError::kNone);
  EXPECT_EQ(d.dos.CurrentDirectory().str(), "C:\\ART\\CATS");
  EXPECT_EQ(d.dos.ChangeDirectory(".."), DosError::kNone);
  EXPECT_EQ(d.dos.CurrentDirectory().str(), "C:\\ART");
  EXPECT_EQ(d.dos.ChangeDirectory("NOSUCH"), DosError::kPathNotFound);
  EXPECT_EQ(d.dos.ChangeDirectory("E:\\"), DosError::kInvalidDrive);
  EXPECT_EQ(d.dos.ChangeDrive('c'), DosError::kNone);
  EXPECT_EQ(d.dos.ChangeDrive('A'), DosError::kInvalidDrive);
  EXPECT_EQ(d.dos.ChangeDirectory("C:\\"), DosError::kNone);
  EXPECT_EQ(d.dos.CurrentDirectory().str(), "C:\\");
}

TEST(DosFilesTest, OpeningForWritingRespectsReadOnly) {
  Drive d;
  d.dir.Write("rw.txt", "x");
  d.dir.Write("ro.txt", "x", 0444);
  d.dir.MakeDir("dir");
  EXPECT_EQ(d.dos.OpenFile("RW.TXT", 2), DosError::kNone);
  EXPECT_EQ(d.dos.OpenFile("RO.TXT", 2), DosError::kAccessDenied);
  EXPECT_EQ(d.dos.OpenFile("RO.TXT", 0), DosError::kNone);
  EXPECT_EQ(d.dos.OpenFile("DIR", 0), DosError::kAccessDenied);
  EXPECT_EQ(d.dos.OpenFile("NONE", 0), DosError::kFileNotFound);
  std::unique_ptr<TextFile> f;
  EXPECT_EQ(d.dos.OpenTextFile("DIR", f), DosError::kAccessDenied);
}

TEST(DosFilesTest, DirectorySearchNests) {
  Drive d;
  d.dir.MakeDir("one/inner");
  d.dir.MakeDir("two");
  d.dir.MakeDir(".hid");
  d.dir.Write("file.txt", "x");
  d.dir.Write("two/deep.txt", "x");
  ASSERT_EQ(::symlink((d.dir.path() + "/one").c_str(), (d.dir.path() + "/link").c_str()), 0);
  std::vector<std::string> outer_names, inner_names;
  DirSearch outer;
  for (DosError e = d.dos.FindFirst("C:\\*.*", kAttrDirectory, outer); e == DosError::kNone;
       e = d.dos.FindNext(outer)) {
    outer_names.push_back(outer.found.name.str());
    if (outer.found.name == "TWO") {
      DirSearch inner;
      for (DosError i = d.dos.FindFirst("C:\\TWO\\*.*", kAttrDirectory, inner);
           i == DosError::kNone; i = d.dos.FindNext(inner)) {
        inner_names.push_back(inner.found.name.str());
      }
    }
  }
  std::sort(outer_names.begin(), outer_names.end());
  std::sort(inner_names.begin(), inner_names.end());
  EXPECT_EQ(outer_names, (std::vector<std::string>{"FILE.TXT", "ONE", "TWO"}))
      << "no hidden entries, no link to a directory, no . or .. at the root";
  EXPECT_EQ(inner_names, (std::vector<std::string>{".", "..", "DEEP.TXT"}));
  DirSearch none;
  EXPECT_EQ(d.dos.FindFirst("C:\\NOSUCH\\*.*", kAttrDirectory, none), DosError::kPathNotFound);
}

// What the script's reading passes over, told to whoever reports how a script reads.
TEST(DosFilesTest, TheScriptFileTalliesWhatItsReadingPassesOver) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  dir.Write("show.txt", std::string(300, 'x') + "\r\na\nb\r\nc\r\n\x1a" + "rest");
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(dos.OpenTextFile("show.txt", file), DosError::kNone);
  EXPECT_TRUE(file->tally().regular_file);
  LongString line;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // line length, bare LFs so far
  while (!file->Eof()) {
    file->ReadLine(line);
    seen.emplace_back(file->tally().line_length, file->tally().bare_line_feeds);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{300, 0}, {3, 1}, {1, 1}}));
  EXPECT_EQ(file->SkipRest(), 5u) << "the Ctrl+Z and the four bytes after it";
  EXPECT_FALSE(file->tally().stopped_at_limit);

  // A device is read up to the limit, and says that it had more.
  HostFiles whole_host("/");
  ASSERT_EQ(whole_host.OpenTextFile("C:\\DEV\\ZERO", file), DosError::kNone);
  EXPECT_FALSE(file->tally().regular_file);
  ASSERT_FALSE(file->Eof());
  file->ReadLine(line);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(file->tally().line_length, TextFile::kStreamLimit);
  EXPECT_TRUE(file->Eof());
  EXPECT_TRUE(file->tally().stopped_at_limit);
  EXPECT_EQ(file->SkipRest(), 0u);
}

}  // namespace
}  // namespace korvelan

// The host file services on names DOS could not hold: NULs, paths past a file, programs a
// show ships, texts longer than load-and-execute keeps, scripts that never end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/host/exec_texts.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

TEST(HostPathsTest, ANameWithANulNamesNoFile) {
  testing::TempDir dir;
  dir.Write("TITLE.ANS", "x");
  dir.MakeDir("ART");
  testing::FakePlatform dos(dir.path());
  const std::string title("TITLE.ANS\0.MXE", 14);
  const std::string art("ART\0", 4);
  std::uint8_t attributes = 0;
  EXPECT_EQ(dos.GetAttributes(title, attributes), DosError::kFileNotFound);
  EXPECT_EQ(dos.OpenFile(title, 0), DosError::kFileNotFound);
  std::unique_ptr<TextFile> file;
  EXPECT_EQ(dos.OpenTextFile(title, file), DosError::kFileNotFound);
  DirSearch search;
  EXPECT_EQ(dos.FindFirst(std::string("*.*\0", 4), kAttrDirectory, search),
            DosError::kFileNotFound);
  EXPECT_EQ(dos.ChangeDirectory(art), DosError::kPathNotFound);
  EXPECT_EQ(dos.CurrentDirectory().str(), "C:\\");
  EXPECT_FALSE(dos.files().paths().NamesFile(title));
}

TEST(HostPathsTest, APathDoesNotGoOnPastAFile) {
  testing::TempDir dir;
  dir.Write("FILE.ANS", "x");
  dir.MakeDir("ART");
  testing::FakePlatform dos(dir.path());
  std::unique_ptr<TextFile> file;
  EXPECT_EQ(dos.OpenTextFile("FILE.ANS\\", file), DosError::kPathNotFound);
  EXPECT_EQ(dos.OpenFile("FILE.ANS/", 0), DosError::kPathNotFound);
  EXPECT_EQ(dos.ChangeDirectory("ART\\"), DosError::kNone) << "a directory may end in one";
}

TEST(HostPathsTest, OnlyARegularFileNamedMxeIsAShippedProgram) {
  testing::TempDir dir;
  dir.Write("TUNE.MXE", "#!/bin/sh\n", 0755);
  dir.Write("lower.mxe", "#!/bin/sh\n", 0755);
  dir.Write("make", "#!/bin/sh\n", 0755);
  dir.MakeDir("x.mxe");
  ASSERT_EQ(::symlink((dir.path() + "/make").c_str(), (dir.path() + "/play.mxe").c_str()), 0);
  ASSERT_EQ(::symlink("x.mxe", (dir.path() + "/dir.mxe").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/pipe.mxe").c_str(), 0644), 0);
  testing::FakePlatform dos(dir.path());
  struct Row {
    std::string path;
    bool shipped;
  } rows[] = {
      {"TUNE.MXE", true},         {"C:\\LOWER.MXE", true},
      {"PLAY.MXE", false},         // a link to a host program
      {"X.MXE\\..\\MAKE", false},  // the file reached is named otherwise
      {"X.MXE", false},            // a directory
      {"DIR.MXE", false},          // a link to one
      {"PIPE.MXE", false},         // not a regular file
      {"NOSUCH.MXE", false},      {std::string("MAKE\0.MXE", 9), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(dos.IsShippedProgram(r.path), r.shipped);
  }
}

// Load-and-execute keeps 79 characters of the program path and 126 of the parameter text,
// unless the cut would fall inside a name of a real file.
TEST(HostPathsTest, ExecutionCutsOnlyWhatNamesNoFile) {
  testing::TempDir dir;
  const std::string deep(100, 'd');
  dir.Write(deep + "/prog", "x");
  dir.Write(deep + "/pic.ans", "x");
  testing::FakePlatform dos(dir.path());
  const std::string program = "C:\\" + deep + "\\PROG";
  const std::string picture = "C:\\" + deep + "\\PIC.ANS";
  const std::string nothing = "C:\\" + deep + "\\NOTHING";
  struct Row {
    std::string name, program, parameters, program_used, parameters_used;
  } rows[] = {
      {"short texts as they are", "C:\\BIN\\CMD", "/C TYPE X", "C:\\BIN\\CMD", "/C TYPE X"},
      {"a long program that names nothing", nothing, "", nothing.substr(0, 79), ""},
      {"a long program that names a file", program, "", program, ""},
      {"long parameters that name nothing", "P", "/C TYPE " + nothing, "P",
       ("/C TYPE " + nothing).substr(0, 126)},
      {"long parameters whose cut word is a file", "P", "/C TYPE " + picture, "P",
       "/C TYPE " + picture},
      {"a file before the cut keeps nothing after it", "P",
       "/C TYPE PIC.ANS " + std::string(130, 'z'), "P",
       ("/C TYPE PIC.ANS " + std::string(130, 'z')).substr(0, 126)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ExecTexts used = CutExecTexts(dos.files().paths(), r.program, r.parameters);
    EXPECT_EQ(used.program, r.program_used);
    EXPECT_EQ(used.parameters, r.parameters_used);
  }
}

TEST(HostPathsTest, TheWholeCurrentDirectoryIsNeverCut) {
  testing::TempDir dir;
  const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b');
  dir.MakeDir(deep);
  testing::FakePlatform dos(dir.path());
  ASSERT_EQ(::chdir((dir.path() + "/" + deep).c_str()), 0);
  const std::string whole = "C:\\" + std::string(120, 'A') + "\\" + std::string(120, 'B');
  EXPECT_EQ(dos.WholeCurrentDirectory(), whole);
  EXPECT_EQ(dos.CurrentDirectory().str(), whole.substr(0, 255));
  EXPECT_EQ(dos.WholeExpandPath("X.ANS"), whole + "\\X.ANS");
}

// A script that is not a regular file: opening it never waits, the keyboard is watched
// while it is read, and its reading ends at 64 MB.
TEST(HostPathsTest, AScriptThatNeverEndsIsOpenedAndReadWithinReach) {
  testing::TempDir dir;
  const std::string fifo = dir.path() + "/show.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  testing::FakePlatform dos(dir.path());
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(dos.OpenTextFile("SHOW.TXT", file), DosError::kNone) << "no writer: no wait";
  EXPECT_TRUE(file->Eof()) << "and nothing to read";

  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  struct Break {};
  int calls = 0;
  dos.files().SetKeyWatch({keys[0], [&] {
                             ++calls;
                             throw Break{};  // the program would end here
                             return true;
                           }});
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "PIC.ANS\r\n", 9), 9);
  ASSERT_EQ(dos.OpenTextFile("SHOW.TXT", file), DosError::kNone);
  LongString line;
  file->ReadLine(line);
  EXPECT_EQ(line.str(), "PIC.ANS") << "what the writer wrote is read";
  ASSERT_EQ(::write(keys[1], "\x03", 1), 1);
  EXPECT_THROW(file->Eof(), Break) << "the wait for more hands the keyboard its key";
  EXPECT_EQ(calls, 1);
  ::close(writer);
  ::close(keys[0]);
  ::close(keys[1]);

  dos.files().SetKeyWatch({});
  ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "/zero.txt").c_str()), 0);
  ASSERT_EQ(dos.OpenTextFile("ZERO.TXT", file), DosError::kNone);
  int lines = 0;
  while (!file->Eof() && lines < 10) {
    file->ReadLine(line);
    ++lines;
  }
  EXPECT_EQ(lines, 1) << "one line of NULs, ended by the bound";
  EXPECT_EQ(line.size(), 255u);
}

}  // namespace
}  // namespace korvelan

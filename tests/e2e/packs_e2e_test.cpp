// Pictures, folders and art packs named on the command line, through the real binaries on a
// pseudo-terminal: what plays, in what order, and what a pack can never make the viewer do.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

namespace fs = std::filesystem;

std::string Bin() {
  const char* b = std::getenv("KORVELAN_BIN_UNDER_TEST");
  return b ? b : KORVELAN_BIN;
}

constexpr const char* kRight = "\x1b[C";
constexpr const char* kPausePrompt = "Spacebar - Auto";

// A picture of our own: the screen cleared, its caption in yellow on blue on row 3, a line
// of another colour below it.
std::string Picture(const std::string& caption) {
  return "\x1b[0m\x1b[2J\x1b[3;5H\x1b[1;33;44m" + caption + "\x1b[0;32m\r\n\r\n    ~~ " + caption +
         " ~~\x1b[0m\r\n";
}

bool Has(const PtySession& s, const std::string& text) { return s.ScreenHas(text); }

// The whole screen, cell by cell: character, foreground and background.
std::string Cells(const VtermScreen& screen) {
  std::string out;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.cols(); ++c) {
      const SeenCell cell = screen.Cell(r, c);
      out += Utf8(cell.ch == 0 ? U' ' : cell.ch);
      out += "/" + std::to_string(cell.fg.index) + "," + std::to_string(cell.fg.r) + "," +
             std::to_string(cell.fg.g) + "," + std::to_string(cell.fg.b) + ":" +
             std::to_string(cell.bg.index) + "," + std::to_string(cell.bg.r) + "," +
             std::to_string(cell.bg.g) + "," + std::to_string(cell.bg.b) + " ";
    }
    out += "\n";
  }
  return out;
}

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Plays a show at a pause of 300 ms and sees each caption in turn, then the closing prompt.
void PlaysInOrder(const std::string& cwd, const std::vector<std::string>& args,
                  const std::vector<std::string>& captions,
                  const std::vector<std::string>& env = {},
                  const std::vector<std::string>& never = {}) {
  PtySession s(Bin(), ViewerIn(cwd, With(args, {"300"}), env));
  ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides", 10000)) << s.output();
  s.Send("\r");
  for (const std::string& caption : captions) {
    SCOPED_TRACE(caption);
    ASSERT_TRUE(s.WaitFor(
        [&](const VtermScreen&) {
          for (const std::string& n : never) EXPECT_FALSE(Has(s, n)) << n;
          return Has(s, caption);
        },
        10000));
  }
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
  s.Send(" ");
  EXPECT_EQ(s.WaitExit(), 0);
}

// The screen after each step forward in pause mode: the show is paused before its first
// picture, and each right arrow plays the next one (the last step comes round to the first).
std::vector<std::string> SteppedScreens(const std::string& cwd,
                                        const std::vector<std::string>& args,
                                        const std::vector<std::string>& captions) {
  std::vector<std::string> screens;
  PtySession s(Bin(), ViewerIn(cwd, With(args, {"100"})));
  EXPECT_TRUE(s.WaitForText("Press ENTER To Begin Slides", 10000)) << s.output();
  s.Send("\rx");
  EXPECT_TRUE(s.WaitForText(kPausePrompt, 10000));
  for (const std::string& caption : captions) {
    s.Send(kRight);
    const bool shown = s.WaitFor(
        [&](const VtermScreen&) { return Has(s, caption) && Has(s, kPausePrompt); }, 10000);
    EXPECT_TRUE(shown) << caption;
    s.Pump(100);
    screens.push_back(Cells(s.screen()));
  }
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
  return screens;
}

// The art of the folder tests: a tree in which the show order is not the order of the names.
void MakeArtFolder(TempDir& d, const std::string& base) {
  d.Write(base + "/pic10.ans", Picture("PICTURE TEN"));
  d.Write(base + "/pic9.ans", Picture("PICTURE NINE"));
  d.Write(base + "/FILE_ID.DIZ", Picture("THE DIZ"));
  d.Write(base + "/group.nfo", Picture("THE NFO"));
  d.Write(base + "/DELAYED.ANS", Picture("DELAYED PICTURE"));
  d.Write(base + "/b-sub/inner.ans", Picture("INNER PICTURE"));
  d.Write(base + "/a-sub/deeper/deep.ans", Picture("DEEP PICTURE"));
  d.Write(base + "/a-sub/first.asc", Picture("ASC PICTURE"));
}
const std::vector<std::string> kArtOrder = {"THE DIZ",      "THE NFO",      "DELAYED PICTURE",
                                            "PICTURE NINE", "PICTURE TEN",  "ASC PICTURE",
                                            "DEEP PICTURE", "INNER PICTURE"};

TEST(PacksE2eTest, TwoPicturesAndAPausePlayAsAShow) {
  TempDir d;
  d.Write("a.ans", Picture("FIRST OF TWO"));
  d.Write("b.ans", Picture("SECOND OF TWO"));
  PtySession s(Bin(), ViewerIn(d.path(), {"a.ans", "b.ans", "500"}));
  ASSERT_TRUE(s.WaitForText("SLIDE SHOW FILE - A.ANS", 10000)) << s.output();
  ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("FIRST OF TWO", 10000));
  ASSERT_TRUE(s.WaitForText("SECOND OF TWO", 10000));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
  s.Send(" ");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(PacksE2eTest, AFolderPlaysItsOwnFilesFirstThenItsSubfoldersInNaturalOrder) {
  TempDir d;
  MakeArtFolder(d, "art");
  PtySession title(Bin(), ViewerIn(d.path(), {"art"}));
  EXPECT_TRUE(title.WaitForText("SLIDE SHOW FILE - ART", 10000)) << title.output();
  title.Send("\x1b");
  title.Send("\x1b");
  title.WaitExit();
  PlaysInOrder(d.path(), {"art"}, kArtOrder);
}

// A pack's show runs no program and reads no script; a link to a folder is not entered.
TEST(PacksE2eTest, AFolderWithAProgramAScriptAndALinkRunsAndReadsNone) {
  TempDir d;
  d.Write("outside/secret.ans", Picture("OUTSIDE THE FOLDER"));
  d.Write("art/one.ans", Picture("ONLY PICTURE"));
  d.Write("art/MUSIC.MXE", "#!/bin/sh\ntouch \"" + d.path() + "/program-ran\"\n", 0755);
  d.Write("art/PIC.MXE.ANS", Picture("MXE IN ITS NAME"));
  d.Write("art/SHOW.TXT", "..\\outside\\secret.ans\r\nMUSIC.MXE\r\n");
  d.Write("art/picture.bin", "\x01\x02\x03 not shown");
  ASSERT_EQ(::symlink((d.path() + "/outside").c_str(), (d.path() + "/art/linked").c_str()), 0);
  PlaysInOrder(d.path(), {"art"}, {"MXE IN ITS NAME", "ONLY PICTURE"}, {},
               {"OUTSIDE THE FOLDER", "not shown"});
  EXPECT_FALSE(fs::exists(d.path() + "/program-ran"));
}

// Made by zip itself, as art packs are: the same screens as the folder it was made of.
TEST(PacksE2eTest, AZipShowsTheSameScreensAsItsFolderCellForCell) {
  TempDir d;
  MakeArtFolder(d, "art");
  ASSERT_EQ(std::system(("cd '" + d.path() + "/art' && zip -qr ../pack.zip .").c_str()), 0)
      << "zip (scripts/test.sh installs it) must be there";
  std::vector<std::string> steps(kArtOrder.begin() + 1, kArtOrder.end());
  steps.push_back(kArtOrder.front());
  const std::vector<std::string> folder = SteppedScreens(d.path(), {"art"}, steps);
  const std::vector<std::string> zip = SteppedScreens(d.path(), {"pack.zip"}, steps);
  ASSERT_EQ(folder.size(), steps.size());
  ASSERT_EQ(zip.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i]);
    EXPECT_EQ(zip[i], folder[i]);
  }
}

// Text art with LF line ends: in a pack drawn as with --lf; --no-lf keeps the staircase.
TEST(PacksE2eTest, AnLfOnlyNfoInAFolderShowsWithoutAStaircase) {
  TempDir d;
  d.Write("art/group.nfo", "\x1b[2J\x1b[1;1HNFO LINE ONE\nNFO LINE TWO\nNFO LINE THREE\n");
  for (const bool forced_off : {false, true}) {
    SCOPED_TRACE(forced_off ? "--no-lf" : "as it comes");
    std::vector<std::string> args = {"art", "100"};
    if (forced_off) args.insert(args.begin(), "--no-lf");
    PtySession s(Bin(), ViewerIn(d.path(), args));
    ASSERT_TRUE(s.WaitForText("Press ENTER", 10000));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("NFO LINE THREE", 10000));
    ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
    const std::string row1 = s.screen().RowText(1);
    const std::string row2 = s.screen().RowText(2);
    if (forced_off) {
      EXPECT_EQ(row1.find("NFO LINE TWO"), 12u) << row1;
      EXPECT_EQ(row2.find("NFO LINE THREE"), 24u) << row2;
    } else {
      EXPECT_EQ(row1.find("NFO LINE TWO"), 0u) << row1;
      EXPECT_EQ(row2.find("NFO LINE THREE"), 0u) << row2;
    }
    s.Send(" ");
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// A script saved by an editor that starts it with a UTF-8 byte-order mark.
TEST(PacksE2eTest, AScriptWithAByteOrderMarkPlaysItsFirstPicture) {
  TempDir d;
  d.Write("first.ans", Picture("FIRST LINE PICTURE"));
  d.Write("second.ans", Picture("SECOND LINE PICTURE"));
  d.Write("show.txt",
          "\xEF\xBB\xBF"
          "first.ans\r\nsecond.ans\r\n");
  PlaysInOrder(d.path(), {"show.txt"}, {"FIRST LINE PICTURE", "SECOND LINE PICTURE"});
}

// A real script under a picture's name stays a script; one that names nothing is a picture.
TEST(PacksE2eTest, AScriptNamedShowAnsPlaysAsAScript) {
  TempDir d;
  d.Write("title.ans", Picture("NAMED BY THE SCRIPT"));
  d.Write("show.ans", "title.ans\r\n");
  PlaysInOrder(d.path(), {"show.ans"}, {"NAMED BY THE SCRIPT"});
  d.Write("lonely.ans", Picture("A PICTURE NAMING DELAY.ANS"));
  PlaysInOrder(d.path(), {"lonely.ans"}, {"A PICTURE NAMING DELAY.ANS"});
}

TEST(PacksE2eTest, NothingToPlayGivesTheMessagesOfAScript) {
  TempDir d;
  d.MakeDir("empty");
  d.Write("texts/readme.txt", "nothing to see\r\n");
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && zip -q empty.zip texts/readme.txt && zip -qd " +
                         "empty.zip texts/readme.txt >/dev/null; test -f empty.zip")
                            .c_str()),
            0);
  fs::create_directory(d.path() + "/tmp");
  for (const char* name : {"empty", "texts", "empty.zip"}) {
    SCOPED_TRACE(name);
    PtySession s(Bin(), ViewerIn(d.path(), {name}, {Env("TMPDIR", d.path() + "/tmp")}));
    ASSERT_TRUE(s.WaitForText("ERROR : Can Not Find Any \".ANS\" Files", 10000)) << s.output();
    s.Send(" ");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(fs::is_empty(d.path() + "/tmp"));
  }
}

}  // namespace
}  // namespace korvelan::testing

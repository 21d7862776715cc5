// Pictures, folders and art packs named on the command line, through the real binaries on a
// pseudo-terminal: what plays, in what order, and what a pack can never make the viewer do.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/archive_maker.h"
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

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

// The two ways a pack's picture reaches the console: the viewer's own TYPE reads it from the
// archive as it types it, and the interpreter (the built-in off, or a user's COMSPEC) types
// a copy taken out into the private folder.
struct TypePath {
  const char* name;
  std::vector<std::string> env;
  bool in_place;
};
const TypePath kTypePaths[] = {
    {"the built-in, in place", {"KORVELAN_NO_BUILTIN"}, true},
    {"KORVELAN_NO_BUILTIN=1, taken out", {Env("KORVELAN_NO_BUILTIN", "1")}, false},
};

std::string DosPath(const std::string& host_path) {
  std::string out = "C:";
  for (const char c : host_path) out += c == '/' ? '\\' : c;
  return out;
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
// `after_each` looks at the world once each picture is shown.
std::vector<std::string> SteppedScreens(const std::string& cwd,
                                        const std::vector<std::string>& args,
                                        const std::vector<std::string>& captions,
                                        const std::vector<std::string>& env = {},
                                        const std::function<void()>& after_each = nullptr) {
  std::vector<std::string> screens;
  PtySession s(Bin(), ViewerIn(cwd, With(args, {"100"}), env));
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
    if (after_each) after_each();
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
  // A name that would drive the terminal is shown escaped in the title bar.
  d.Write("odd\x1b]0;x\x07/a.ans", Picture("ODD FOLDER"));
  PtySession odd(Bin(), ViewerIn(d.path(), {"odd\x1b]0;x\x07"}));
  EXPECT_TRUE(odd.WaitForText("SLIDE SHOW FILE - ODD^[]0;X^G", 10000)) << odd.output();
  odd.Send("\x1b");
  odd.Send("\x1b");
  EXPECT_EQ(odd.WaitExit(), 0);
}

// Files that do not play, more than the start prompt waits to see listed: the rest of the
// folder is listed while the prompt waits.
void AddFilesPassedOver(TempDir& d, const std::string& base, int count) {
  for (int i = 0; i < count; ++i) d.Write(base + "/passed" + std::to_string(i) + ".txt", "x");
}

// The same order as a folder listed whole at once, from the same tree with hundreds of files
// passed over in it and in its subfolders, with the key typed at once or later.
TEST(PacksE2eTest, AFolderListedWhileThePromptWaitsPlaysInTheSameOrder) {
  TempDir d;
  MakeArtFolder(d, "art");
  AddFilesPassedOver(d, "art", 400);
  AddFilesPassedOver(d, "art/b-sub", 300);
  d.Write("art/MUSIC.MXE", "program");
  d.Write("art/a-sub/logo.png", "not shown");
  PlaysInOrder(d.path(), {"art"}, kArtOrder);
  // --check lists the folder whole, in that order.
  const std::string run = "cd '" + d.path() + "' && '" + Bin() + "' --check art > check.txt 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0);
  const std::string check = FileText(d.path() + "/check.txt");
  EXPECT_NE(check.find("plays 8 picture(s), in this order:\n  1. FILE_ID.DIZ\n  2. group.nfo\n"
                       "  3. DELAYED.ANS\n  4. pic9.ans\n  5. pic10.ans\n  6. a-sub/first.asc\n"
                       "  7. a-sub/deeper/deep.ans\n  8. b-sub/inner.ans\n"),
            std::string::npos)
      << check;
  EXPECT_NE(check.find("8 picture(s) play; passed over: 1 a music program"), std::string::npos)
      << check;
}

// The only picture, deep in a subfolder below a thousand files that do not play, is found
// and played; a tree of the same files without it ends as a script without entries does.
TEST(PacksE2eTest, APictureDeepBelowManyOtherFilesPlaysAndNoneGivesTheMessage) {
  TempDir d;
  AddFilesPassedOver(d, "art", 700);
  AddFilesPassedOver(d, "art/z", 300);
  d.Write("art/z/1/2/3/4/5/6/7/only.ans", Picture("THE ONLY PICTURE"));
  PlaysInOrder(d.path(), {"art"}, {"THE ONLY PICTURE"});
  fs::remove(d.path() + "/art/z/1/2/3/4/5/6/7/only.ans");
  d.Write("art/z/1/2/3/4/5/6/7/8/too-deep.ans", Picture("TOO DEEP"));
  PtySession s(Bin(), ViewerIn(d.path(), {"art"}));
  ASSERT_TRUE(s.WaitForText("ERROR : Can Not Find Any \".ANS\" Files", 10000)) << s.output();
  EXPECT_EQ(s.output().find("Begin Slides"), std::string::npos) << "no start prompt before it";
  s.Send(" ");
  EXPECT_EQ(s.WaitExit(), 0);
}

// At the start prompt of a folder of 10,000 pictures, whose listing goes on meanwhile: ESC
// starts the show, as any key does, and a second ESC ends it at once; a hang-up or SIGTERM
// at the prompt ends the viewer as at any other prompt.
TEST(PacksE2eTest, TheStartPromptOfABigFolderEndsCleanlyEveryWay) {
  TempDir d;
  for (int i = 0; i < 10000; ++i) d.Write("many/P" + std::to_string(i) + ".ANS", "x\r\n");
  d.Write("many/A0.ANS", Picture("THE FIRST OF MANY"));
  {
    PtySession s(Bin(), ViewerIn(d.path(), {"many", "100"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides", 10000)) << s.output();
    s.Send("\x1b");
    ASSERT_TRUE(s.WaitForText("THE FIRST OF MANY", 10000)) << "the first in the order";
    s.Send("\x1b");
    EXPECT_EQ(s.WaitExit(3000), 0);
  }
  {
    PtySession s(Bin(), ViewerIn(d.path(), {"many"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides", 10000)) << s.output();
    s.CloseMaster();
    // The kernel hangs the session up, or the viewer's read of the gone terminal ends it.
    const int code = s.WaitExit(3000);
    EXPECT_TRUE(code == 128 + SIGHUP || code == 0) << code;
  }
  {
    PtySession s(Bin(), ViewerIn(d.path(), {"many"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides", 10000)) << s.output();
    s.Signal(SIGTERM);
    EXPECT_EQ(s.WaitExit(3000), 128 + SIGTERM);
  }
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

// Made by zip itself, as art packs are: the same screens as the folder it was made of, on
// either way of typing; in place, the private folder is never even made.
TEST(PacksE2eTest, AZipShowsTheSameScreensAsItsFolderCellForCell) {
  TempDir d;
  MakeArtFolder(d, "art");
  // A picture past what is read ahead of typing, ended by a Ctrl+Z and a record behind it.
  d.Write("art/zz-long.ans", Picture("THE LONG ONE") + std::string(90000, 'L') + "\x1b[2J" +
                                 Picture("THE END OF THE LONG ONE") + "\x1a" + "SAUCE00 not shown");
  ASSERT_EQ(std::system(("cd '" + d.path() + "/art' && zip -qr ../pack.zip .").c_str()), 0)
      << "zip (scripts/test.sh installs it) must be there";
  std::vector<std::string> steps(kArtOrder.begin() + 1, kArtOrder.end());
  steps.insert(steps.begin() + 4, "THE END OF THE LONG ONE");  // after PICTURE TEN
  steps.push_back(kArtOrder.front());
  const std::string tmp = d.MakeDir("tmp");
  for (const TypePath& path : kTypePaths) {
    SCOPED_TRACE(path.name);
    const std::vector<std::string> env = With(path.env, {Env("TMPDIR", tmp)});
    const std::vector<std::string> folder = SteppedScreens(d.path(), {"art"}, steps, env);
    bool taken_out = false;
    const std::vector<std::string> zip = SteppedScreens(
        d.path(), {"pack.zip"}, steps, env, [&] { taken_out = taken_out || !fs::is_empty(tmp); });
    ASSERT_EQ(folder.size(), steps.size());
    ASSERT_EQ(zip.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(steps[i]);
      EXPECT_EQ(zip[i], folder[i]);
    }
    EXPECT_EQ(taken_out, !path.in_place) << "the private folder was seen";
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}

// The libraries of the files mapped into process `pid` whose names hold one of `names`.
std::vector<std::string> Mapped(pid_t pid, const std::vector<std::string>& names) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    for (const std::string& name : names) {
      if (line.find("/" + name) != std::string::npos &&
          std::find(found.begin(), found.end(), name) == found.end()) {
        found.push_back(name);
      }
    }
  }
  return found;
}

// The libraries that read outside files are opened only by the shows that need them: at the
// start prompt of a script's show or a picture's none is mapped; a ZIP's show has libarchive
// (with what it needs itself, zlib among them) and neither libpng nor giflib.
TEST(PacksE2eTest, ALibraryIsOpenedOnlyByTheShowThatNeedsIt) {
  const std::vector<std::string> libraries = {"libarchive.so", "libpng", "libgif.so", "libz.so",
                                              "libxml2.so"};
  TempDir d;
  d.Write("a.ans", Picture("A PICTURE"));
  d.Write("show.txt", "a.ans\r\n");
  ASSERT_TRUE(testing::MakeArchive(d.path() + "/pack.zip", testing::Form("zip"),
                                   {testing::FileEntry("a.ans", Picture("IN A PACK"))}));
  struct Row {
    std::string argument;
    std::vector<std::string> mapped;
  } rows[] = {
      {"show.txt", {}}, {"a.ans", {}}, {"pack.zip", {"libarchive.so", "libxml2.so", "libz.so"}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    PtySession s(Bin(), ViewerIn(d.path(), {r.argument}));
    ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides", 10000)) << s.output();
    std::vector<std::string> mapped = Mapped(s.pid(), libraries);
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(mapped, r.mapped);
    EXPECT_FALSE(Mapped(s.pid(), {"libc.so"}).empty()) << "the maps are read";
    s.Send("\x1b");
    s.Send("\x1b");
    EXPECT_EQ(s.WaitExit(), 0);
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
  // Read as a script, a line holds DELAY past the 80 characters an entry keeps: an entry that
  // names no file, which plays nothing either.
  d.Write("long.ans", Picture("A PICTURE WITH A LONG LINE") + std::string(90, '-') + " delay\r\n");
  PlaysInOrder(d.path(), {"long.ans"}, {"A PICTURE WITH A LONG LINE"});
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

// The most memory the process has held (VmHWM), in KB; -1 when it cannot be read.
long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Every file below `dir`, its path and size.
std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    out.push_back(e.path().string() +
                  (e.is_regular_file() ? " " + std::to_string(e.file_size()) : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Hostile {
  TempDir d;
  std::string tmp = d.MakeDir("tmp");
  std::string work = d.MakeDir("work");
  std::vector<std::string> env = {Env("TMPDIR", tmp)};
};

// Plays `archive` in `h.work` to its end at a pause of 100 ms; sees `captions` in turn and
// none of `never`; the viewer's memory stays under 64 MB and its private folder goes.
// Both ways of typing, in turn.
void PlaysSafely(Hostile& h, const std::string& archive, const std::vector<std::string>& captions,
                 const std::vector<std::string>& never = {}) {
  for (const TypePath& path : kTypePaths) {
    SCOPED_TRACE(path.name);
    const std::vector<std::string> before = Tree(h.d.path());
    PtySession s(Bin(), ViewerIn(h.work, {"../" + archive, "100"}, With(h.env, path.env)));
    ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides", 20000)) << s.output();
    s.Send("\r");
    for (const std::string& caption : captions) {
      ASSERT_TRUE(s.WaitFor(
          [&](const VtermScreen&) {
            for (const std::string& n : never) EXPECT_FALSE(Has(s, n)) << n;
            return Has(s, caption);
          },
          20000))
          << caption;
    }
    ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 60000));
    const long peak = PeakKb(s.pid());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "KB at the most";
    s.Send(" ");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(Tree(h.d.path()), before) << "nothing written, nothing left behind";
  }
}

TEST(PacksE2eTest, AHostileArchiveChangesNothingOutsideThePrivateFolder) {
  Hostile h;
  const std::string outside = "/tmp/korvelan-hostile-" + std::to_string(::getpid()) + ".ans";
  std::vector<MadeEntry> entries = {
      FileEntry("../../escaped.ans", Picture("CLIMBED OUT")),
      FileEntry(outside, Picture("ABSOLUTE NAME")),
      FileEntry("C:\\dos.ans", Picture("DRIVE LETTER")),
      FileEntry("back\\slash.ans", Picture("BACKSLASH NAME")),
      LinkEntry(MadeEntry::Kind::kSymlink, "link.ans", "/etc/passwd"),
      FileEntry("inner.zip", "PK\x05\x06" + std::string(18, '\0')),
      FileEntry("ok.ans", Picture("THE SAFE PICTURE")),
  };
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/hostile.zip", Form("zip"), entries));
  entries.push_back(LinkEntry(MadeEntry::Kind::kHardlink, "hard.ans", "ok.ans"));
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/hostile.tar", Form("pax"), entries));
  for (const char* archive : {"hostile.zip", "hostile.tar"}) {
    SCOPED_TRACE(archive);
    PlaysSafely(h, archive, {"THE SAFE PICTURE"},
                {"CLIMBED OUT", "ABSOLUTE NAME", "DRIVE LETTER", "BACKSLASH NAME", "root:"});
    EXPECT_FALSE(fs::exists(outside));
  }
}

TEST(PacksE2eTest, BombsEncryptedAndManyEntriesNeitherFillTheDiskNorTheMemory) {
  Hostile h;
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/bomb.zip",
                                   Form("zip", "", "zip:compression=deflate"),
                                   {ZerosEntry("a-zeros.ans", 200u << 20),
                                    FileEntry("b-after.ans", Picture("AFTER THE BOMB"))}));
  PlaysSafely(h, "bomb.zip", {"AFTER THE BOMB"});
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/crypt.zip",
                                   Form("zip", "", "zip:encryption=zipcrypt", "secret"),
                                   {FileEntry("hidden.ans", Picture("THE HIDDEN ONE"))}));
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/open.zip", Form("zip"),
                                   {FileEntry("open.ans", Picture("THE OPEN ONE"))}));
  for (const TypePath& path : kTypePaths) {
    SCOPED_TRACE(path.name);
    PtySession s(Bin(),
                 ViewerIn(h.work, {"../crypt.zip", "../open.zip", "100"}, With(h.env, path.env)));
    ASSERT_TRUE(s.WaitForText("Press ENTER", 10000)) << s.output();
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("THE OPEN ONE", 10000));
    ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
    EXPECT_FALSE(Has(s, "THE HIDDEN ONE"));
    s.Send(" ");
    EXPECT_EQ(s.WaitExit(), 0);
  }
  std::vector<MadeEntry> many;
  for (int i = 0; i < 20000; ++i) many.push_back(FileEntry(std::to_string(i) + ".ans", "x"));
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/many.zip", Form("zip"), many));
  PtySession s(Bin(), ViewerIn(h.work, {"../many.zip", "1"}, h.env));
  ASSERT_TRUE(s.WaitForText("Press ENTER", 20000)) << s.output();
  s.Send("\r");
  s.Pump(1000);
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(10000), 0);
  EXPECT_TRUE(fs::is_empty(h.tmp));
}

TEST(PacksE2eTest, ATruncatedArchivePlaysWhatCanBeReadOrSaysItCannot) {
  Hostile h;
  std::vector<MadeEntry> entries;
  for (int i = 0; i < 30; ++i) {
    // Filler first, so that there is enough to cut; the picture clears it away.
    entries.push_back(
        FileEntry("p" + std::to_string(100 + i) + ".ans",
                  std::string(4000, 'x') + Picture("CUT PICTURE " + std::to_string(100 + i))));
  }
  for (const char* form : {"zip", "tgz"}) {
    SCOPED_TRACE(form);
    const std::string whole = h.d.path() + "/whole." + form;
    ASSERT_TRUE(testing::MakeArchive(
        whole, std::string(form) == "zip" ? Form("zip") : Form("ustar", "gzip"), entries));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(h.d.path() + "/cut." + form, std::ios::binary)
        << bytes.substr(0, bytes.size() / 2);
    fs::remove(whole);
    PtySession s(Bin(), ViewerIn(h.work, {"../cut." + std::string(form), "200"}, h.env));
    ASSERT_TRUE(s.WaitFor(
        [&](const VtermScreen&) { return Has(s, "Press ENTER") || Has(s, "ERROR"); }, 10000))
        << s.output();
    if (Has(s, "Press ENTER")) {
      s.Send("\r");
      ASSERT_TRUE(s.WaitForText("CUT PICTURE 100", 10000));
      ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 20000));
    } else {
      EXPECT_TRUE(Has(s, "Can Not Find")) << s.screen().RowText(24);
    }
    s.Send(" ");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(fs::is_empty(h.tmp));
  }
}

// The show itself says, once the terminal is restored, what it could not read: one line for
// each archive with encrypted or damaged entries, its name escaped; none for a sound one.
TEST(PacksE2eTest, TheShowCountsTheEntriesItCouldNotReadOnStandardError) {
  Hostile h;
  const std::string odd = "odd\x1b]0;x\x07.zip";
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/" + odd,
                                   Form("zip", "", "zip:encryption=zipcrypt", "secret"),
                                   {FileEntry("a-hidden.ans", Picture("HIDDEN ONE")),
                                    FileEntry("b-hidden.ans", Picture("HIDDEN TWO")),
                                    FileEntry("readme.txt", "not a picture either way")}));
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/open.zip", Form("zip"),
                                   {FileEntry("open.ans", Picture("THE OPEN ONE"))}));
  // A deflated picture whose data is spoilt after its header: found when it is read.
  const std::string spoilt = h.d.path() + "/spoilt.zip";
  ASSERT_TRUE(testing::MakeArchive(spoilt, Form("zip", "", "zip:compression=deflate"),
                                   {FileEntry("bad.ans", std::string(20000, 'q') + Picture("BAD")),
                                    FileEntry("good.ans", Picture("THE GOOD ONE"))}));
  {
    std::fstream f(spoilt, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(60);
    f.write(std::string(40, '\xff').data(), 40);
  }
  for (const TypePath& path : kTypePaths) {
    SCOPED_TRACE(path.name);
    PtySession s(Bin(), ViewerIn(h.work, {"../" + odd, "../open.zip", "../spoilt.zip", "100"},
                                 With(h.env, path.env)));
    ASSERT_TRUE(s.WaitForText("Press ENTER", 10000)) << s.output();
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("THE GOOD ONE", 10000));
    ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
    s.Send(" ");
    EXPECT_EQ(s.WaitExit(), 0);
    const std::string out = s.output();
    // What follows the last screen: the terminal restored, then the notices.
    const std::size_t notices = out.find("korvelan: " + h.d.path());
    ASSERT_NE(notices, std::string::npos) << out;
    EXPECT_NE(out.find("korvelan: " + h.d.path() +
                       "/odd^[]0;x^G.zip: 2 entries passed over, encrypted or damaged\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("korvelan: " + h.d.path() +
                       "/spoilt.zip: 1 entry passed over, encrypted or damaged\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("open.zip:"), std::string::npos);
    EXPECT_EQ(out.find('\x1b', notices), std::string::npos) << "the name is escaped";
  }
}

// The private folder goes with the viewer on SIGTERM; after SIGKILL the next viewer removes it.
// Only the interpreter's way makes one: the built-in off, or a user's COMSPEC (a copy of the
// viewer's own interpreter is someone else's).
TEST(PacksE2eTest, ThePrivateFolderGoesOnSigtermAndAfterSigkillAtTheNextStart) {
  Hostile h;
  ASSERT_TRUE(testing::MakeArchive(h.d.path() + "/pack.zip", Form("zip"),
                                   {FileEntry("one.ans", Picture("FIRST OF THE PACK")),
                                    FileEntry("two.ans", Picture("SECOND OF THE PACK"))}));
  const std::string own = fs::path(Bin()).parent_path().string() + "/korvelan-cmd";
  const std::string users = h.d.path() + "/users-cmd";
  ASSERT_TRUE(fs::copy_file(own, users)) << own;
  struct Row {
    const char* name;
    std::vector<std::string> env;
    std::size_t files;  // in TMPDIR while the first picture shows
  } rows[] = {
      {"the built-in", {"KORVELAN_NO_BUILTIN"}, 0},
      {"KORVELAN_NO_BUILTIN=1", {Env("KORVELAN_NO_BUILTIN", "1")}, 2},
      {"a user's COMSPEC", {"KORVELAN_NO_BUILTIN", Env("COMSPEC", DosPath(users))}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<std::string> env = With(h.env, r.env);
    for (const int sig : {SIGTERM, SIGKILL}) {
      SCOPED_TRACE(sig);
      PtySession s(Bin(), ViewerIn(h.work, {"../pack.zip", "60000"}, env));
      ASSERT_TRUE(s.WaitForText("Press ENTER", 10000)) << s.output();
      s.Send("\r");
      ASSERT_TRUE(s.WaitForText("FIRST OF THE PACK", 10000));
      ASSERT_EQ(Tree(h.tmp).size(), r.files) << "the private folder and its picture";
      s.Signal(sig);
      EXPECT_EQ(s.WaitExit(), 128 + sig);
      if (sig == SIGTERM) {
        EXPECT_TRUE(fs::is_empty(h.tmp));
      }
    }
    ASSERT_EQ(fs::is_empty(h.tmp), r.files == 0) << "SIGKILL leaves the folder";
    PtySession s(Bin(), ViewerIn(h.work, {"../pack.zip", "100"}, env));
    ASSERT_TRUE(s.WaitForText("Press ENTER", 10000));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("SECOND OF THE PACK", 10000));
    EXPECT_EQ(Tree(h.tmp).size(), r.files == 0 ? 0u : 3u)
        << "only the new folder and its two pictures";
    ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
    s.Send(" ");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(fs::is_empty(h.tmp));
  }
}

TEST(PacksE2eTest, TheSameSeedGivesTheSameOrderEachPictureOncePerRound) {
  TempDir d;
  std::vector<std::string> names;
  for (int i = 1; i <= 6; ++i) {
    names.push_back("SHUFFLED NUMBER " + std::to_string(i));
    d.Write("art/" + std::to_string(i) + ".ans", Picture(names.back()));
  }
  // Stepped in pause mode, so that no picture goes by unseen: twice round the ring.
  auto order = [&](const std::vector<std::string>& args) {
    std::vector<std::string> seen;
    PtySession s(Bin(), ViewerIn(d.path(), args));
    EXPECT_TRUE(s.WaitForText("Press ENTER", 10000)) << s.output();
    s.Send("\rx");
    EXPECT_TRUE(s.WaitForText(kPausePrompt, 10000));
    while (seen.size() < 2 * names.size()) {
      s.Send(kRight);
      std::string now;
      const bool changed = s.WaitFor(
          [&](const VtermScreen&) {
            for (const std::string& n : names) {
              if (Has(s, n) && Has(s, kPausePrompt) && (seen.empty() || seen.back() != n)) now = n;
            }
            return !now.empty();
          },
          10000);
      if (!changed) break;
      seen.push_back(now);
    }
    s.Send("\x1b");
    EXPECT_EQ(s.WaitExit(), 0);
    return seen;
  };
  const std::vector<std::string> first = order({"--shuffle=2026", "art", "100", "/C"});
  ASSERT_EQ(first.size(), 2 * names.size());
  EXPECT_EQ(order({"--shuffle=2026", "art", "100", "/C"}), first);
  const std::vector<std::string> round(first.begin(), first.begin() + 6);
  EXPECT_TRUE(std::equal(round.begin(), round.end(), first.begin() + 6)) << "each round the same";
  std::vector<std::string> sorted = round;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names) << "each picture once";
  EXPECT_NE(round, names) << "this seed does not keep the folder's order";
  // --check with the seed lists the order the show plays: paused before its first picture,
  // the first step showed the second, the sixth came round to the first.
  const std::string run =
      "cd '" + d.path() + "' && '" + Bin() + "' --shuffle=2026 --check art > out.txt";
  ASSERT_EQ(std::system(run.c_str()), 0);
  std::string listed = "  plays 6 picture(s), in this order (--shuffle=2026):\n";
  for (std::size_t i = 0; i < round.size(); ++i) {
    const std::string& shown = round[(i + round.size() - 1) % round.size()];
    listed += "  " + std::to_string(i + 1) + ". " + shown.substr(shown.rfind(' ') + 1) + ".ans\n";
  }
  EXPECT_NE(FileText(d.path() + "/out.txt").find(listed), std::string::npos)
      << FileText(d.path() + "/out.txt") << "\nnot:\n"
      << listed;
}

// A zero-filled entry of 2 GB that bzip2 makes a few hundred bytes of, in a ZIP made by zip.
TEST(PacksE2eTest, ATwoGigabyteBzip2EntryStopsEarly) {
  Hostile h;
  h.d.Write("src/b-after.ans", Picture("AFTER TWO GIGABYTES"));
  const std::string src = h.d.path() + "/src";
  std::ofstream(src + "/a-zeros.ans").close();  // then 2 GB of zeros, without writing them
  ASSERT_EQ(::truncate((src + "/a-zeros.ans").c_str(), 2LL << 30), 0);
  ASSERT_EQ(std::system(
                ("cd '" + src + "' && zip -q -Z bzip2 ../big.zip a-zeros.ans b-after.ans").c_str()),
            0)
      << "zip with bzip2 (scripts/test.sh installs it) must be there";
  fs::remove_all(src);
  ASSERT_LT(fs::file_size(h.d.path() + "/big.zip"), 100000u);
  PlaysSafely(h, "big.zip", {"AFTER TWO GIGABYTES"});
}

// --check says of a named file what the show does with it: a picture plays as a picture, a
// script named like one (show.ans) is still checked as a script.
TEST(PacksE2eTest, CheckOnAPictureSaysItPlaysAsAPicture) {
  TempDir d;
  d.Write("pic.ans", Picture("A PICTURE"));
  d.Write("show.ans", "pic.ans\r\n");
  d.Write("notes.txt", Picture("NOT ART BY ITS NAME"));
  struct Case {
    const char* name;
    int exit_code;
    const char* says;
  };
  const Case cases[] = {
      {"pic.ans", 0, "plays it as a show of this one picture\n1 picture(s) play\n"},
      {"show.ans", 0, "line 1 \"PIC.ANS\": picture found"},
      {"notes.txt", 1, "Can Not Find Any"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string run =
        "cd '" + d.path() + "' && '" + Bin() + "' --check " + c.name + " > out.txt";
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    const std::string out = FileText(d.path() + "/out.txt");
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

TEST(PacksE2eTest, MakeScriptSaysWhenItsScriptIsWrittenOutsideTheFolder) {
  TempDir d;
  d.Write("art/a.ans", Picture("A"));
  const std::string run = "'" + Bin() + "' --make-script art > show.txt 2> err.txt";
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && " + run).c_str()), 0);
  EXPECT_NE(FileText(d.path() + "/err.txt").find("move it into art"), std::string::npos)
      << FileText(d.path() + "/err.txt");
  EXPECT_EQ(FileText(d.path() + "/show.txt"), "A.ANS\r\n");
  const std::string here = "'" + Bin() + "' --make-script . > show.txt 2> ../err2.txt";
  ASSERT_EQ(std::system(("cd '" + d.path() + "/art' && " + here).c_str()), 0);
  EXPECT_EQ(FileText(d.path() + "/err2.txt"), "");
  const std::string piped = "'" + Bin() + "' --make-script art 2> err3.txt | cat > /dev/null";
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && " + piped).c_str()), 0);
  EXPECT_EQ(FileText(d.path() + "/err3.txt"), "");
}

TEST(PacksE2eTest, CheckOnAFolderOrAnArchiveListsWhatPlaysAndWhatIsPassedOver) {
  TempDir d;
  MakeArtFolder(d, "art");
  d.Write("art/MUSIC.MXE", "program");
  d.Write("art/pic.xb", "other art");
  d.Write("art/SHOW.TXT", "pic9.ans\r\n");
  d.Write("art/\x1b[31mred.ans", Picture("ESCAPED NAME"));
  ASSERT_EQ(std::system(("cd '" + d.path() + "/art' && zip -qr ../pack.zip .").c_str()), 0);
  for (const char* name : {"art", "pack.zip"}) {
    SCOPED_TRACE(name);
    const std::string run =
        "cd '" + d.path() + "' && '" + Bin() + "' --check " + name + " > out.txt";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const std::string out = FileText(d.path() + "/out.txt");
    EXPECT_NE(out.find("plays 9 picture(s), in this order:\n  1. FILE_ID.DIZ\n  2. group.nfo\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("MUSIC.MXE: a music program: a pack's show runs no program"),
              std::string::npos);
    EXPECT_NE(out.find("SHOW.TXT: a slide script"), std::string::npos);
    EXPECT_NE(out.find("pic.xb: art of a format the viewer cannot show"), std::string::npos);
    EXPECT_NE(out.find("^[[31mred.ans"), std::string::npos) << "the escape is shown harmless";
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
  }
  d.MakeDir("empty");
  const std::string run = "cd '" + d.path() + "' && '" + Bin() + "' --check empty > out.txt";
  EXPECT_NE(std::system(run.c_str()), 0);
  const std::string empty = FileText(d.path() + "/out.txt");
  EXPECT_NE(empty.find("Can Not Find Any"), std::string::npos);
  EXPECT_NE(empty.find("Folder empty\n  plays no picture\n"), std::string::npos) << empty;
  EXPECT_EQ(empty.find("in this order"), std::string::npos) << "no list without an entry";
}

// Backslashes in entry names. In a ZIP (made on DOS or Windows, or on Unix), libarchive
// reads a name that holds backslashes and no slash with slashes in their place: a DOS pack's
// PACK\SUB\PIC.ANS plays from its folders, and a name that climbs out, starts at the root or
// names a drive that way is passed over as any such name is. A ZIP name with both, and a
// backslash in a TAR, are passed over. The export writes only under DIR.
TEST(PacksE2eTest, BackslashesInEntryNamesAreFoldersOnlyAsLibarchiveReadsThem) {
  TempDir d;
  const std::vector<MadeEntry> entries = {
      FileEntry("PACK\\SUB\\PIC.ANS", Picture("FROM A DOS PACK")),
      FileEntry("..\\..\\UP.ANS", Picture("CLIMBED OUT")),
      FileEntry("\\ROOT.ANS", Picture("AT THE ROOT")),
      FileEntry("C:\\DRIVE.ANS", Picture("ON A DRIVE")),
      FileEntry("MIX/SUB\\BOTH.ANS", Picture("BOTH KINDS"))};
  ASSERT_TRUE(testing::MakeArchive(d.path() + "/unix.zip", Form("zip"), entries));
  ASSERT_TRUE(testing::MakeArchive(d.path() + "/pack.tar", Form("ustar"), entries));
  // The same ZIP as DOS made it: "made by" system 0 in each central directory header.
  std::string zip = FileText(d.path() + "/unix.zip");
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
       at = zip.find("PK\x01\x02", at + 4)) {
    zip[at + 5] = '\0';
  }
  std::ofstream(d.path() + "/dos.zip", std::ios::binary) << zip;
  const std::string unsafe = ": an unsafe name (\"..\", absolute, a drive letter or a backslash)\n";
  for (const char* name : {"dos.zip", "unix.zip"}) {
    SCOPED_TRACE(name);
    const std::string run =
        "cd '" + d.path() + "' && '" + Bin() + "' --check " + name + " > out.txt";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const std::string out = FileText(d.path() + "/out.txt");
    EXPECT_NE(out.find("  plays 1 picture(s), in this order:\n  1. PACK/SUB/PIC.ANS\n"),
              std::string::npos)
        << out;
    for (const char* passed : {"../../UP.ANS", "/ROOT.ANS", "C:/DRIVE.ANS", "MIX/SUB\\BOTH.ANS"}) {
      EXPECT_NE(out.find(std::string("  - ") + passed + unsafe), std::string::npos) << passed;
    }
    const std::string out_dir = d.path() + "/out-" + name;
    const std::string export_run = "cd '" + d.path() + "' && '" + Bin() + "' --export='" + out_dir +
                                   "' " + name + " > err.txt 2>&1";
    ASSERT_EQ(std::system(export_run.c_str()), 0) << FileText(d.path() + "/err.txt");
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(out_dir)) {
      if (e.is_regular_file()) written.push_back(fs::relative(e.path(), out_dir).string());
    }
    EXPECT_EQ(written, std::vector<std::string>{"PACK/SUB/PIC.ANS.png"});
  }
  const std::string run = "cd '" + d.path() + "' && '" + Bin() + "' --check pack.tar > out.txt";
  EXPECT_NE(std::system(run.c_str()), 0);
  const std::string out = FileText(d.path() + "/out.txt");
  EXPECT_NE(out.find("  - PACK\\SUB\\PIC.ANS" + unsafe), std::string::npos) << out;
  EXPECT_NE(out.find("  - ..\\..\\UP.ANS" + unsafe), std::string::npos) << out;
  for (const char* outside : {"UP.ANS.png", "ROOT.ANS.png", "DRIVE.ANS.png"}) {
    EXPECT_FALSE(fs::exists(d.path() + "/" + outside));
    EXPECT_FALSE(fs::exists(fs::path("/") / outside));
  }
}

// Past the first 10,000 items every one is counted as passed over, in a folder (its
// subfolders too) and in a ZIP (whose folder entries hold nothing to count).
TEST(PacksE2eTest, CheckCountsEveryItemPastTheFirstTenThousand) {
  TempDir d;
  std::vector<MadeEntry> entries;
  for (int i = 0; i < 12000; ++i) {
    const std::string name = (i < 11000 ? "" : "sub/") + std::to_string(i) + ".ans";
    entries.push_back(FileEntry(name, "x"));
    d.Write("art/" + name, "x");
  }
  for (int i = 0; i < 50; ++i) entries.push_back(DirEntry("folder" + std::to_string(i) + "/"));
  ASSERT_TRUE(testing::MakeArchive(d.path() + "/many.zip", Form("zip"), entries));
  for (const char* name : {"art", "many.zip"}) {
    SCOPED_TRACE(name);
    const std::string run =
        "cd '" + d.path() + "' && '" + Bin() + "' --check " + name + " > out.txt";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const std::string out = FileText(d.path() + "/out.txt");
    EXPECT_NE(out.find("\n10000 picture(s) play; passed over: 2000 past the first 10,000 items\n"),
              std::string::npos)
        << out.substr(out.size() - std::min<std::size_t>(out.size(), 300));
  }
}

// A folder the user may not read: the not-found message, as for a script that is not there.
// The viewer runs as nobody (setpriv, util-linux), since root reads any folder.
TEST(PacksE2eTest, AnUnreadableFolderGivesTheNotFoundMessage) {
  TempDir d;
  d.Write("locked/a.ans", Picture("SHOULD NOT SHOW"));
  ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((d.path() + "/locked").c_str(), 0), 0);
  SessionOptions o =
      ViewerIn(d.path(), {"--reuid=65534", "--regid=65534", "--clear-groups", Bin(), "locked"});
  PtySession s("/usr/bin/setpriv", o);
  ASSERT_TRUE(s.WaitForText("ERROR : Can Not Find The File - LOCKED", 10000)) << s.output();
  s.Send(" ");
  EXPECT_EQ(s.WaitExit(), 0);
  ASSERT_EQ(::chmod((d.path() + "/locked").c_str(), 0755), 0);
}

// Inside a folder the user may read: a subfolder of mode 000, one that may be listed but not
// entered (0444: its names are there, but what they are is not), a picture of mode 000.
// --check lists the folders as passed over and says which pictures cannot be read; the show
// plays the rest, types the closed picture as always (its own message) and counts the
// folders once it is over. Run as nobody (setpriv), since root reads anything.
TEST(PacksE2eTest, WhatTheUserMayNotReadInAFolderIsNamedNotHidden) {
  TempDir d;
  d.Write("art/a.ans", Picture("THE OPEN ONE"));
  d.Write("art/locked/b.ans", Picture("LOCKED AWAY"));
  d.Write("art/listed/c.ans", Picture("LISTED ONLY"));
  d.Write("art/listed/sub/d.ans", Picture("LISTED BELOW"));
  d.Write("art/secret.ans", Picture("THE SECRET"));
  ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((d.path() + "/art").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((d.path() + "/art/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod((d.path() + "/art/listed").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((d.path() + "/art/secret.ans").c_str(), 0), 0);
  const std::string nobody = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const std::string run =
      "cd '" + d.path() + "' && " + nobody + "'" + Bin() + "' --check art > out.txt 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0);
  const std::string out = FileText(d.path() + "/out.txt");
  const std::string closed =
      ": cannot be read; the show shows what TYPE says of it "
      "(\"Access denied\")\n";
  EXPECT_NE(out.find("  plays 3 picture(s), in this order:\n  1. a.ans\n  2. secret.ans" + closed +
                     "  3. listed/c.ans" + closed),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  - locked: cannot be read (no permission)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  - listed/sub: cannot be read (no permission)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("warning: 2 of the pictures cannot be read now\n"), std::string::npos) << out;
  EXPECT_NE(out.find("passed over: 2 cannot be read (no permission)"), std::string::npos) << out;

  PtySession s("/usr/bin/setpriv", ViewerIn(d.path(), {"--reuid=65534", "--regid=65534",
                                                       "--clear-groups", Bin(), "art", "100"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER", 10000)) << s.output();
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THE OPEN ONE", 10000));
  ASSERT_TRUE(s.WaitForText("Access denied", 10000)) << "the picture's own message, as in DOS";
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
  s.Send(" ");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_NE(s.output().find("korvelan: " + d.path() +
                            "/art: 2 items passed over, that the user may not read\r\n"),
            std::string::npos)
      << s.output();
  for (const char* path : {"/art/locked", "/art/listed", "/art/secret.ans"}) {
    ASSERT_EQ(::chmod((d.path() + path).c_str(), 0755), 0);
  }
}

// --export plays a pack's show as it plays a script's: every picture written, none left over.
TEST(PacksE2eTest, ExportWritesEachPictureOfAFolderAndOfAZip) {
  TempDir d;
  d.Write("art/a.ans", Picture("EXPORTED ONE"));
  d.Write("art/b.nfo", "NFO LINE ONE\nNFO LINE TWO\n");
  d.Write("art/MUSIC.MXE", "program");
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && zip -qr pack.zip art").c_str()), 0);
  d.MakeDir("tmp");
  for (const char* name : {"art", "pack.zip"}) {
    SCOPED_TRACE(name);
    const std::string out = d.path() + "/out-" + name;
    const std::string run = "cd '" + d.path() + "' && TMPDIR='" + d.path() + "/tmp' '" + Bin() +
                            "' --export='" + out + "' " + name + " > err.txt 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << FileText(d.path() + "/err.txt");
    EXPECT_NE(FileText(d.path() + "/err.txt").find("2 pictures of 2"), std::string::npos)
        << FileText(d.path() + "/err.txt");
    // Each under its path in the pack: the ZIP holds art/, the folder's items are inside it.
    std::vector<std::string> images;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.is_regular_file()) images.push_back(fs::relative(e.path(), out).string());
    }
    std::sort(images.begin(), images.end());
    const std::string in = std::string(name) == "art" ? "" : "art/";
    EXPECT_EQ(images, (std::vector<std::string>{in + "a.ans.png", in + "b.nfo.png"}));
    EXPECT_TRUE(fs::is_empty(d.path() + "/tmp"));
  }
}

}  // namespace
}  // namespace korvelan::testing

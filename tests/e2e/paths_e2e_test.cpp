// Deep host directories, scripts that never end and programs a show does not ship, through
// the real binaries on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

namespace fs = std::filesystem;

// A directory below `base` whose host path is at least `length` characters long, made of
// components of 40 characters.
std::string DeepDirectory(const std::string& base, std::size_t length) {
  std::string path = base;
  for (int level = 0; path.size() < length; ++level) {
    path += "/level" + std::to_string(level) + "-" + std::string(32, 'd');
  }
  fs::create_directories(path);
  return path;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Dos(const std::string& host_path) {
  std::string out = "C:" + Upper(host_path);
  for (char& c : out) c = c == '/' ? '\\' : c;
  return out;
}

void ExpectRestored(PtySession& s) {
  EXPECT_TRUE(SameTerminalSettings(s.Settings(), s.settings_before())) << "termios as before";
  EXPECT_TRUE(s.screen().cursor_visible());
}

// Plays the show to its end: the start prompt, `picture`, the closing prompt, a key.
void PlaysToTheEnd(PtySession& s, const std::string& picture) {
  ASSERT_TRUE(s.WaitForText("Press ENTER", 10000));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(picture, 10000));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  ExpectRestored(s);
}

struct DeepShow {
  TempDir dir;
  std::string deep = DeepDirectory(dir.path(), 200);
  DeepShow() {
    dir.Write(deep.substr(dir.path().size() + 1) + "/show.txt", "pic.ans\r\n");
    dir.Write(deep.substr(dir.path().size() + 1) + "/pic.ans", "\x1b[2J\x1b[3;3HDEEP PICTURE");
  }
};

TEST(PathsE2eTest, AScriptInADeepCurrentDirectoryPlays) {
  DeepShow show;
  PtySession s(KORVELAN_BIN, ViewerIn(show.deep, {"show.txt", "100"}));
  PlaysToTheEnd(s, "DEEP PICTURE");
}

TEST(PathsE2eTest, AScriptGivenByItsDeepAbsolutePathPlays) {
  DeepShow show;
  PtySession s(KORVELAN_BIN, ViewerIn(show.dir.path(), {show.deep + "/show.txt", "100"}));
  PlaysToTheEnd(s, "DEEP PICTURE");
}

TEST(PathsE2eTest, AScriptFoundAlongPathInADeepDirectoryPlaysWithItsCutPathShown) {
  DeepShow show;
  const std::string elsewhere = show.dir.MakeDir("elsewhere");
  PtySession s(KORVELAN_BIN, ViewerIn(elsewhere, {"show.txt", "100"},
                                      {Env("PATH", show.deep + ":/usr/bin:/bin")}));
  const std::string shown = Dos(show.deep + "/show.txt").substr(0, 79 - 18);
  ASSERT_TRUE(s.WaitForText("SLIDE SHOW FILE - " + shown)) << "the title bar keeps its cut";
  PlaysToTheEnd(s, "DEEP PICTURE");
}

// The viewer's default command interpreter and the demo's music program lie deeper than a
// DOS program path reaches.
TEST(PathsE2eTest, TheProductInstalledInADeepPrefixPlaysPicturesAndMusic) {
  TempDir dir;
  const std::string prefix = DeepDirectory(dir.path(), 150);
  const std::string install = "cmake --install '" + std::string(KORVELAN_BUILD_DIR) +
                              "' --prefix '" + prefix + "' > /dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  const std::string demo = prefix + "/share/korvelan/demo";
  PtySession s(prefix + "/bin/korvelan", ViewerIn(dir.path(), {demo + "/SHOW.TXT", "300"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER", 10000));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("night city", 15000));
  // The music program plays between the city and the tall picture, on the bell alone.
  const int bells_before = s.screen().bells();
  ASSERT_TRUE(
      s.WaitFor([&](const VtermScreen& screen) { return screen.bells() > bells_before; }, 15000))
      << "the music program ran";
  ASSERT_TRUE(s.WaitForText("the sea floor, 80 rows down", 15000));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 15000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  ExpectRestored(s);
}

// True once the viewer holds `path` open.
bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (fs::read_symlink(e.path(), ec) == path) return true;
  }
  return false;
}

TEST(PathsE2eTest, CtrlCEndsAScriptThatNeverEnds) {
  TempDir dir;
  const std::string silent = dir.path() + "/silent.txt";  // a writer that never writes
  const std::string lonely = dir.path() + "/lonely.txt";  // no writer at all
  ASSERT_EQ(::mkfifo(silent.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(lonely.c_str(), 0644), 0);
  const int writer = ::open(silent.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // /dev/zero is read for a while, `silent` until Ctrl+C, `lonely` not at all (it ends at once
  // with the message of a script without entries).
  for (const std::string& script : {std::string("/dev/zero"), lonely, silent}) {
    SCOPED_TRACE(script);
    PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {script}));
    // The terminal is the viewer's (raw, the cursor hidden), so Ctrl+C reaches it as a key;
    // and the script is being read or has been (keys typed before the keyboard is set up are
    // thrown away, as at any start). Generous deadlines: reading /dev/zero keeps a loaded
    // machine's sanitized viewer busy.
    ASSERT_TRUE(s.WaitFor([&](const VtermScreen& v) { return !v.cursor_visible(); }, 30000));
    ASSERT_TRUE(s.WaitFor(
        [&](const VtermScreen&) {
          return HoldsOpen(s.pid(), script) || s.ScreenHas("Any Key Continues");
        },
        30000));
    s.Send("\x03");
    EXPECT_EQ(s.WaitExit(30000), 0) << "Ctrl+C ends the viewer while the script is read";
    ExpectRestored(s);
  }
  ::close(writer);
}

// A show runs only the programs it ships: not a host program named with a NUL, reached by
// climbing out of a directory whose name ends in .MXE, or through a link.
TEST(PathsE2eTest, AShowRunsOnlyTheProgramsItShips) {
  std::error_code ec;
  const std::string make = "/usr/bin/make";
  ASSERT_TRUE(fs::exists(make)) << "the host has make, which the Makefile beside the show needs";
  TempDir dir;
  dir.Write("Makefile", "all:\n\ttouch MARKER\n");
  dir.MakeDir("x.mxe");
  ASSERT_EQ(::symlink(make.c_str(), (dir.path() + "/play.mxe").c_str()), 0);
  dir.Write("TUNE.MXE", "#!/bin/sh\ntouch TUNE-RAN\n", 0755);
  dir.Write("end.ans", "\x1b[2J\x1b[5;5HLAST PICTURE");
  const std::size_t depth =
      static_cast<std::size_t>(std::count(dir.path().begin(), dir.path().end(), '/'));
  std::string climb = "X.MXE";
  for (std::size_t i = 0; i < depth + 3; ++i) climb += "\\..";
  const std::string script = std::string("C:\\USR\\BIN\\MAKE\0.MXE\r\n", 22) + climb +
                             "\\USR\\BIN\\MAKE\r\nplay.mxe\r\ntune.mxe\r\nend.ans\r\n";
  dir.Write("show.txt", script);
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"show.txt", "100"}));
  PlaysToTheEnd(s, "LAST PICTURE");
  EXPECT_TRUE(fs::exists(dir.path() + "/TUNE-RAN")) << "the show's own program ran";
  EXPECT_FALSE(fs::exists(dir.path() + "/MARKER")) << "make never ran";
}

TEST(PathsE2eTest, ThePictureNamedWithATabPlays) {
  TempDir dir;
  dir.Write("tab\tname.ans", "\x1b[2J\x1b[4;4HTAB PICTURE");
  dir.Write("show.txt", "tab\tname.ans\r\n");
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"show.txt", "100"}));
  PlaysToTheEnd(s, "TAB PICTURE");
}

TEST(PathsE2eTest, TheCommandInterpreterOnEchoNamesPastAFileAndTabs) {
  TempDir dir;
  dir.Write("FILE.ANS", "CONTENT");
  dir.Write("a\tb.ans", "TABBED");
  SessionOptions o;
  o.cwd = dir.path();
  struct Row {
    std::vector<std::string> args;
    std::string shown;
    int code;
  } rows[] = {
      {{"/C", "ECHO", "O"}, "O", 0},
      {{"/C", "ECHO", "ECHO", "x"}, "ECHO x", 0},
      {{"/C", "TYPE", "FILE.ANS\\"}, "File not found - FILE.ANS\\", 1},
      {{"/C", "TYPE", "A\tB.ANS"}, "TABBED", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shown);
    o.args = r.args;
    PtySession s(KORVELAN_CMD_BIN, o);
    EXPECT_EQ(s.WaitExit(), r.code);
    EXPECT_EQ(s.output().substr(0, s.output().find('\r')), r.shown);
  }
}

// As the super-user reads every file, it runs the interpreter as nobody.
TEST(PathsE2eTest, TheCommandInterpreterDeniesAnUnreadableFile) {
  const bool root = ::geteuid() == 0;
  const std::string setpriv = "/usr/bin/setpriv";
  if (root && !fs::exists(setpriv)) GTEST_SKIP() << "no setpriv to leave the super-user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  dir.Write("LOCKED.ANS", "SECRET", 0000);
  SessionOptions o;
  o.cwd = dir.path();
  o.args = {"/C", "TYPE", "LOCKED.ANS"};
  std::string program = KORVELAN_CMD_BIN;
  if (root) {
    o.args.insert(o.args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = setpriv;
  }
  PtySession s(program, o);
  EXPECT_EQ(s.WaitExit(), 1);
  EXPECT_EQ(s.output().substr(0, s.output().find('\r')), "Access denied - LOCKED.ANS");
}

}  // namespace
}  // namespace korvelan::testing

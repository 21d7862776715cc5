// The demo show and the viewer's keys, faults and ways out, on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

// The binary and demo under test: the build's own, or an installed product's.
std::string Bin() {
  const char* b = std::getenv("KORVELAN_BIN_UNDER_TEST");
  return b ? b : KORVELAN_BIN;
}
std::string Demo() {
  const char* d = std::getenv("KORVELAN_DEMO_UNDER_TEST");
  return d ? d : KORVELAN_DEMO;
}

constexpr const char* kRight = "\x1b[C";
constexpr const char* kLeft =
    "\x1b"
    "OD";  // application cursor mode

void ExpectRestored(PtySession& s) {
  EXPECT_TRUE(SameTerminalSettings(s.Settings(), s.settings_before())) << "termios as before";
  EXPECT_TRUE(s.screen().cursor_visible());
}

// Plays a show of the demo to its end: every picture's caption, then the closing message.
void PlayToTheEnd(const std::string& script, const std::vector<std::string>& options,
                  const std::vector<std::string>& captions) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {script, "300"});
  PtySession s(Bin(), ViewerIn(Demo(), args));
  ASSERT_TRUE(s.WaitForText("SLIDE SHOW FILE - " + script));
  ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides"));
  s.Send("\r");
  for (const std::string& caption : captions) {
    SCOPED_TRACE(caption);
    ASSERT_TRUE(s.WaitForText(caption, 15000));
  }
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 15000));
  s.Send(" ");
  EXPECT_EQ(s.WaitExit(), 0);
  ExpectRestored(s);
}

constexpr const char* kTitle = "ANSI art slide show, as DOS showed it";
constexpr const char* kCity = "night city";
constexpr const char* kDive = "the sea floor, 80 rows down";
constexpr const char* kSunset = "sunset in iCE colour";
constexpr const char* kRocket = "liftoff";

TEST(ShowE2eTest, TheDemoPlaysToItsEnd) {
  PlayToTheEnd("SHOW.TXT", {}, {kTitle, kCity, kDive, kSunset, kRocket});
}

// The extras show is made for the port's options; without them it plays as any show does.
TEST(ShowE2eTest, TheExtrasShowPlaysToItsEnd) {
  PlayToTheEnd("EXTRAS.TXT", {}, {kTitle, kSunset, kDive, kRocket, kCity});
}

TEST(ShowE2eTest, TheExtrasShowPlaysToItsEndWithTheOptionsOfScriptsDemo) {
  PtySession help(Bin(), ViewerIn(Demo(), {"--help"}));
  help.WaitExit();
  for (const char* option : {"--sauce", "--pan", "--baud"})
    if (help.output().find(option) == std::string::npos)
      GTEST_SKIP() << "this viewer has no " << option << " option";
  PlayToTheEnd("EXTRAS.TXT", {"--sauce", "--pan", "--baud=57600"},
               {kTitle, kSunset, kDive, kRocket, kCity});
}

TEST(ShowE2eTest, PauseStepAndResume) {
  PtySession s(Bin(), ViewerIn(Demo(), {"SHOW.TXT", "2000"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(kTitle, 5000));
  s.Send("p");  // pauses with the next entry due
  ASSERT_TRUE(
      s.WaitForText("Spacebar - Auto   \u2193\u2192 - Forward \u2191\u2190 - Backward", 10000));
  // Right: the entry after the due one (DELAY 3 was due, so the city).
  s.Send(kRight);
  ASSERT_TRUE(s.WaitForText(kCity, 5000));
  ASSERT_TRUE(s.WaitForText("Spacebar - Auto", 5000))
      << "the pause line comes back over the picture";
  s.Send(kLeft);
  s.Send(kLeft);  // back to the title card
  ASSERT_TRUE(s.WaitForText(kTitle, 15000));
  s.Send(" ");
  ASSERT_TRUE(s.WaitFor(
      [](const VtermScreen& v) { return v.RowText(24).find("Spacebar") == std::string::npos; },
      10000))
      << "resumed";
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(15000), 0) << "ESC leaves with exit code 0";
  ExpectRestored(s);
}

TEST(ShowE2eTest, EscAtTheStartPromptStartsTheShowAndEscInItEndsIt) {
  PtySession s(Bin(), ViewerIn(Demo(), {"SHOW.TXT", "1000"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides"));
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitForText(kTitle, 5000));
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(15000), 0);
  ExpectRestored(s);
}

// Esc and Ctrl+C typed together reach the viewer in one read: the Esc still ends the show.
TEST(ShowE2eTest, EscAndCtrlCInOneWriteEndTheShow) {
  PtySession s(Bin(), ViewerIn(Demo(), {"SHOW.TXT", "3000"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER To Begin Slides"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("ANSI art slide show", 5000));
  s.Send("\x1b\x03");
  EXPECT_EQ(s.WaitExit(15000), 0);
  ExpectRestored(s);
}

// A show whose music program hangs until Ctrl+C ends it; the show then goes on.
TEST(ShowE2eTest, CtrlCEndsAHungChildAndTheShowGoesOn) {
  TempDir dir;
  dir.Write("hang.mxe", "#!/bin/sh\nprintf 'HANGING'\nexec sleep 1000\n", 0755);
  dir.Write("after.ans", "\x1b[2J\x1b[3;3HAFTER THE HANG");
  dir.Write("show.txt", "hang.mxe\r\nafter.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"show.txt", "200"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("HANGING"));
  s.Send("\x03");
  ASSERT_TRUE(s.WaitForText("AFTER THE HANG", 5000));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

// Whether a process whose command line holds `marker` is alive (zombies do not count).
// Whether `done` holds within `timeout_ms`, looked at every few milliseconds.
template <typename Done>
bool Eventually(Done done, int timeout_ms) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A file of /proc, empty when it cannot be read: the process may end while it is looked at.
std::string ProcText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  ssize_t got;
  while ((got = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(got));
  ::close(fd);
  return got < 0 ? std::string() : text;
}

bool ProcessRunning(const std::string& marker) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec);
       it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ProcText("/proc/" + name + "/cmdline").find(marker) == std::string::npos) continue;
    const std::string stat = ProcText("/proc/" + name + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z')
      return true;
  }
  return false;
}

struct FaultCase {
  const char* state;
  const char* script;
  std::string wait_for;  // on the screen before the signal
  std::vector<std::string> keys;
};

TEST(ShowE2eTest, KilledInEveryStateTheTerminalComesBackAndNoChildStays) {
  TempDir dir;
  dir.Write("pic.ans", "\x1b[2J\x1b[2;2HPICTURE SHOWN");
  // A sleep no other process has, so that the test can look for it afterwards.
  const std::string marker = "4242." + std::to_string(::getpid());
  dir.Write("slow.mxe", "#!/bin/sh\nprintf 'CHILD RUNS'\nexec sleep " + marker + "\n", 0755);
  dir.Write("show.txt", "pic.ans\r\n");
  dir.Write("child.txt", "slow.mxe\r\n");
  dir.Write("pause.txt", "pic.ans\r\n");
  const FaultCase cases[] = {
      {"start prompt", "show.txt", "Press ENTER", {}},
      {"delay after a picture", "show.txt", "PICTURE SHOWN", {"\r"}},
      {"while a child runs", "child.txt", "CHILD RUNS", {"\r"}},
  };
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (const FaultCase& c : cases) {
      SCOPED_TRACE(std::string(c.state) + " signal " + std::to_string(sig));
      PtySession s(Bin(), ViewerIn(dir.path(), {c.script, "60000"}));
      ASSERT_TRUE(s.WaitForText("Press ENTER"));
      for (const std::string& k : c.keys) s.Send(k);
      ASSERT_TRUE(s.WaitForText(c.wait_for));
      s.Signal(sig);
      EXPECT_EQ(s.WaitExit(), 128 + sig);
      ExpectRestored(s);
      EXPECT_NE(::kill(-s.pid(), 0), 0) << "nothing of the viewer is left";
      // The child was killed with the viewer; until init has reaped it, it may still be
      // seen for a moment. One that survived is still there when the wait is over.
      EXPECT_TRUE(Eventually([&] { return !ProcessRunning(marker); }, 5000))
          << "no child behind it";
    }
    SCOPED_TRACE("pause mode");
    PtySession s(Bin(), ViewerIn(dir.path(), {"pause.txt", "1000", "/C"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("PICTURE SHOWN"));
    s.Send("p");
    ASSERT_TRUE(s.WaitForText("Spacebar - Auto", 5000));
    s.Signal(sig);
    EXPECT_EQ(s.WaitExit(), 128 + sig);
    ExpectRestored(s);
  }
}

TEST(ShowE2eTest, ACrashRestoresTheTerminalToo) {
  TempDir dir;
  dir.Write("pic.ans", "PIC");
  dir.Write("show.txt", "pic.ans\r\n");
  for (const int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
    SCOPED_TRACE(sig);
    PtySession s(Bin(), ViewerIn(dir.path(), {"show.txt"},
                                 {"ASAN_OPTIONS=handle_segv=0:handle_abort=0:disable_coredump=1"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Signal(sig);
    EXPECT_EQ(s.WaitExit(), 128 + sig);
    ExpectRestored(s);
  }
}

TEST(ShowE2eTest, ATerminalThatGoesAwayEndsTheViewer) {
  TempDir dir;
  dir.Write("pic.ans", "PIC");
  dir.Write("show.txt", "pic.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"show.txt"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.CloseMaster();
  // The kernel hangs the session up (SIGHUP); were it not to, the viewer's own read of the
  // gone terminal would end it through the common exit.
  const int code = s.WaitExit(1500);
  EXPECT_TRUE(code == 128 + SIGHUP || code == 0) << code;
}

TEST(ShowE2eTest, WaitingForAKeyTakesNoCpu) {
  TempDir dir;
  PtySession s(Bin(), ViewerIn(dir.path(), {"nosuch.txt"}));
  ASSERT_TRUE(s.WaitForText("Any Key Continues"));
  const long before = CpuMs(s.pid());
  s.Pump(10000);  // the blinking goes on meanwhile
  const long used_ms = CpuMs(s.pid()) - before;
  RecordProperty("cpu_ms_in_10s", std::to_string(used_ms));
  std::printf("waiting 10 s for a key took %ld ms of CPU time\n", used_ms);
  EXPECT_LE(used_ms, 20);
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(ShowE2eTest, AScriptFoundAlongPathShowsItsFullPathAndPlaysFromThere) {
  TempDir dir;
  dir.Write("slides/show.txt", "pic.ans\r\n");
  dir.Write("slides/pic.ans", "\x1b[2J\x1b[3;3HFROM ITS OWN DIRECTORY");
  dir.MakeDir("elsewhere");
  const std::string path = dir.path() + "/slides:" + std::getenv("PATH");
  PtySession s(Bin(),
               ViewerIn(dir.path() + "/elsewhere", {"show.txt", "100"}, {Env("PATH", path)}));
  std::string dos_dir = "C:" + dir.path() + "\\SLIDES\\SHOW.TXT";
  for (char& c : dos_dir)
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(s.WaitForText("SLIDE SHOW FILE - " + dos_dir)) << s.screen().RowText(0);
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("FROM ITS OWN DIRECTORY"));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS"));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(ShowE2eTest, SixteenAnd256ColourTerminals) {
  TempDir dir;
  for (const auto& [term, index] :
       std::vector<std::pair<std::string, int>>{{"xterm", 4}, {"xterm-256color", 19}}) {
    SCOPED_TRACE(term);
    SessionOptions o = ViewerIn(dir.path(), {"nosuch.txt"});
    o.env = {"COLORTERM", Env("TERM", term)};
    PtySession s(Bin(), o);
    ASSERT_TRUE(s.WaitForText("ERROR"));
    EXPECT_TRUE(s.screen().Cell(24, 10).bg.indexed);
    EXPECT_EQ(s.screen().Cell(24, 10).bg.index, index) << "blue";
    s.Send("x");
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

}  // namespace
}  // namespace korvelan::testing

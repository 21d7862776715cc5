// The viewer and its terminal: job control under an interactive shell, signals that end it,
// closed and redirected standard descriptors, no controlling terminal, bell floods.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/window_title.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

// A show of one picture; at its end the viewer waits for a key on its last screen.
constexpr const char* kLastScreen = "THAT ALL FOLKS";
void WriteShow(TempDir& dir) {
  dir.Write("pic.ans", "\x1b[2J\x1b[3;5HPIC ONE");
  dir.Write("show.txt", "pic.ans\r\n");
}

// The same show with credits in the picture, for runs with --sauce: the window title is the
// picture's while it is on screen.
constexpr const char* kCredits = "Pic One - Ann";
void WriteCreditedShow(TempDir& dir) {
  dir.Write("pic.ans", WithSauce("\x1b[2J\x1b[3;5HPIC ONE", false, "Pic One", "Ann", "", ""));
  dir.Write("show.txt", "pic.ans\r\n");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ExpectRestored(PtySession& s) {
  EXPECT_TRUE(SameTerminalSettings(s.Settings(), s.settings_before())) << "termios as before";
  EXPECT_TRUE(s.screen().cursor_visible());
}

// `command` run by sh on the pty (which is its controlling terminal).
PtySession Sh(const std::string& dir, const std::string& command) {
  SessionOptions o = ViewerIn(dir, {"-c", command});
  return PtySession("/bin/sh", o);
}

std::string Viewer() { return std::string(KORVELAN_BIN); }

// An interactive bash with job control on the pty, prompt "$ ", no line editing.
class Shell {
 public:
  explicit Shell(const std::string& dir)
      : s_("/bin/bash", ViewerIn(dir, {"--norc", "--noprofile", "--noediting", "-i"},
                                 {"PS1=$ ", "HISTFILE=/dev/null"})) {}

  PtySession& session() { return s_; }
  void Type(const std::string& line) { s_.Send(line + "\n"); }

  // `stty -g` as the shell sees it now.
  std::string SttyState() {
    const std::string marker = "G" + std::to_string(++queries_) + "=";
    Type("echo \"" + marker + "$(stty -g)=G\"");
    std::string state;
    s_.WaitFor([&](const VtermScreen&) { return Find(marker, state); });
    return Find(marker, state) ? state : std::string("none");
  }

  // The viewer the shell started (its only korvelan child).
  pid_t ViewerPid() {
    std::vector<pid_t> found;
    s_.WaitFor([&](const VtermScreen&) {
      found = ChildrenOf(s_.pid(), "korvelan");
      return found.size() == 1;
    });
    return found.size() == 1 ? found[0] : -1;
  }

  // (Generous deadlines: on a loaded machine the shell and the viewer are slow to run.)
  bool WaitState(pid_t pid, char state) {
    return s_.WaitFor([&](const VtermScreen&) { return ProcessState(pid) == state; }, 30000);
  }
  // Ended: gone, or a zombie the shell has not reaped yet.
  bool WaitGone(pid_t pid) {
    return s_.WaitFor(
        [&](const VtermScreen&) {
          const char state = ProcessState(pid);
          return state == 0 || state == 'Z';
        },
        30000);
  }

 private:
  // The answer after `marker` in the output: hex fields and colons up to "=G" (the command
  // line echoed before it holds "$(" there instead).
  bool Find(const std::string& marker, std::string& state) const {
    for (std::size_t at = s_.output().find(marker); at != std::string::npos;
         at = s_.output().find(marker, at + 1)) {
      const std::size_t from = at + marker.size();
      const std::size_t to = s_.output().find_first_not_of("0123456789abcdef:", from);
      if (to != std::string::npos && to > from && s_.output().compare(to, 2, "=G") == 0) {
        state = s_.output().substr(from, to - from);
        return true;
      }
    }
    return false;
  }

  PtySession s_;
  int queries_ = 0;
};

std::vector<std::string> Rows(const VtermScreen& v) {
  std::vector<std::string> rows;
  for (int r = 0; r < v.rows(); ++r) rows.push_back(v.RowText(r));
  return rows;
}

// With --sauce, so that the window title goes along: the stop gives back the shell's title,
// the continue shows the picture's again, and every title pushed is popped once.
TEST(TerminalE2eTest, AStopGivesTheShellItsTerminalAndFgTakesItBackWithARepaint) {
  TempDir dir;
  WriteCreditedShow(dir);
  Shell sh(dir.path());
  PtySession& s = sh.session();
  ASSERT_TRUE(s.WaitForText("$ "));
  const std::string before = sh.SttyState();

  sh.Type(Viewer() + " --sauce show.txt 100");
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  const pid_t viewer = sh.ViewerPid();
  ASSERT_GT(viewer, 0);
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(kLastScreen));
  const std::vector<std::string> shown = Rows(s.screen());

  EXPECT_EQ(TitlesAfter(s.output(), "shell").title, kCredits);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ::kill(viewer, SIGTSTP);
    ASSERT_TRUE(sh.WaitState(viewer, 'T'));
    ASSERT_TRUE(s.WaitFor([&](const VtermScreen&) {
      return s.output().find("Stopped", s.output().rfind("\x1b[23;0t")) != std::string::npos;
    }));
    EXPECT_EQ(sh.SttyState(), before) << "the shell's terminal settings";
    EXPECT_TRUE(s.screen().cursor_visible());
    EXPECT_TITLE_BALANCED(s.output(), "shell");
    sh.Type("clear");

    sh.Type("fg");
    EXPECT_TRUE(s.WaitFor([&](const VtermScreen& v) { return Rows(v) == shown; }))
        << "everything repainted";
    EXPECT_FALSE(s.screen().cursor_visible());
    EXPECT_TRUE(s.WaitFor([&](const VtermScreen&) {
      return TitlesAfter(s.output(), "shell").title == kCredits;
    })) << "the picture's title again";
    EXPECT_EQ(TitlesAfter(s.output(), "shell").depth, 1);
  }
  s.Send("x");  // without Enter: only in raw mode does it reach the viewer
  EXPECT_TRUE(sh.WaitGone(viewer)) << "the key ended the show";
  EXPECT_EQ(sh.SttyState(), before);
  EXPECT_TRUE(s.screen().cursor_visible());
  EXPECT_TITLE_BALANCED(s.output(), "shell");
}

TEST(TerminalE2eTest, ARunningChildStopsAndContinuesWithTheViewer) {
  TempDir dir;
  ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "/zero.ans").c_str()), 0);
  dir.Write("after.ans", WithSauce("\x1b[2J\x1b[2;2HAFTER", false, "After", "", "", ""));
  dir.Write("show.txt", "zero.ans\r\nafter.ans\r\n");
  Shell sh(dir.path());
  PtySession& s = sh.session();
  ASSERT_TRUE(s.WaitForText("$ "));
  sh.Type(Viewer() + " --sauce show.txt 100");
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  const pid_t viewer = sh.ViewerPid();
  ASSERT_GT(viewer, 0);
  s.Send("\r");
  std::vector<pid_t> children;
  ASSERT_TRUE(s.WaitFor([&](const VtermScreen&) {
    children = ChildrenOf(viewer, "korvelan-cmd");
    return children.size() == 1;
  })) << "the picture is typed by a child";
  const pid_t child = children[0];

  ::kill(viewer, SIGTSTP);
  ASSERT_TRUE(sh.WaitState(viewer, 'T'));
  EXPECT_TRUE(sh.WaitState(child, 'T')) << "the child stopped with the viewer";
  sh.Type("fg");
  EXPECT_TRUE(s.WaitFor([&](const VtermScreen&) {
    const char state = ProcessState(child);
    return state != 'T' && state != 0 && ProcessState(viewer) != 'T';
  })) << "both continued";
  // Running again, the viewer takes the terminal back: until it is raw, Ctrl+C is the
  // terminal's interrupt, not a key.
  EXPECT_TRUE(s.WaitFor([&](const VtermScreen&) { return (s.Settings().c_lflag & ISIG) == 0; }))
      << "the viewer has its raw terminal again";
  s.Send("\x03");  // ends the child
  ASSERT_TRUE(s.WaitForText(kLastScreen)) << "the show went on";
  EXPECT_EQ(TitlesAfter(s.output(), "shell").title, "After");
  s.Send("x");
  EXPECT_TRUE(sh.WaitGone(viewer));
  s.Pump(100);
  EXPECT_TITLE_BALANCED(s.output(), "shell");
}

// Ended by a signal after stops and continues, or continued without a stop: each title the
// viewer pushed is popped once, and none other.
TEST(TerminalE2eTest, TheWindowTitleIsBalancedOverStopsContinuesAndSignals) {
  TempDir dir;
  WriteCreditedShow(dir);
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    Shell sh(dir.path());
    PtySession& s = sh.session();
    ASSERT_TRUE(s.WaitForText("$ "));
    sh.Type(Viewer() + " --sauce show.txt 100");
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    const pid_t viewer = sh.ViewerPid();
    ASSERT_GT(viewer, 0);
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText(kLastScreen));
    ::kill(viewer, SIGCONT);  // a continue that follows no stop pushes nothing
    for (int round = 0; round < 3; ++round) {
      ::kill(viewer, SIGTSTP);
      ASSERT_TRUE(sh.WaitState(viewer, 'T'));
      sh.SttyState();  // the shell has its terminal back
      sh.Type("fg");
      ASSERT_TRUE(s.WaitFor([&](const VtermScreen&) {
        return ProcessState(viewer) != 'T' && TitlesAfter(s.output(), "shell").depth == 1;
      }));
    }
    ASSERT_TRUE(s.WaitFor(
        [&](const VtermScreen&) { return TitlesAfter(s.output(), "shell").title == kCredits; }));
    ::kill(viewer, sig);
    EXPECT_TRUE(sh.WaitGone(viewer));
    s.Pump(100);
    EXPECT_TITLE_BALANCED(s.output(), "shell");
  }
}

// Started as the leader of its own session (as tmux, ssh -t and xterm -e start a program),
// the viewer's process group is orphaned and the kernel throws a stop away: the stop is
// ignored, the terminal stays raw (ESC is a key, not "^["), the cursor hidden, the title up.
TEST(TerminalE2eTest, AStopThatCannotHappenLeavesTheViewerRawAndRunning) {
  TempDir dir;
  WriteCreditedShow(dir);
  PtySession s(Viewer(), ViewerIn(dir.path(), {"--sauce", "show.txt", "100"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  const termios raw = s.Settings();
  ASSERT_FALSE(SameTerminalSettings(raw, s.settings_before()));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    s.Signal(SIGTSTP);
    s.Pump(300);
    EXPECT_NE(ProcessState(s.pid()), 'T');
    EXPECT_TRUE(SameTerminalSettings(s.Settings(), raw)) << "still raw";
    EXPECT_FALSE(s.screen().cursor_visible());
    EXPECT_EQ(TitlesAfter(s.output(), "shell").depth, 1) << "the viewer's title still up";
  }
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(kLastScreen));
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
  ExpectRestored(s);
  EXPECT_TITLE_BALANCED(s.output(), "shell");
}

// "kill %1" on a stopped viewer (the shell sends SIGTERM or SIGHUP, then a continue): it
// ends at once, without waiting to be brought back, and leaves the shell its terminal as it
// was. (Other signals the shell sends alone; they wait, as for any stopped program.)
TEST(TerminalE2eTest, KillOnAStoppedViewerEndsIt) {
  TempDir dir;
  WriteCreditedShow(dir);
  for (const char* how : {"kill %1", "kill -HUP %1"}) {
    SCOPED_TRACE(how);
    Shell sh(dir.path());
    PtySession& s = sh.session();
    ASSERT_TRUE(s.WaitForText("$ "));
    const std::string before = sh.SttyState();
    sh.Type(Viewer() + " --sauce show.txt 100");
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    const pid_t viewer = sh.ViewerPid();
    ASSERT_GT(viewer, 0);
    ::kill(viewer, SIGTSTP);
    ASSERT_TRUE(sh.WaitState(viewer, 'T'));
    EXPECT_EQ(sh.SttyState(), before);
    sh.Type(how);
    EXPECT_TRUE(sh.WaitGone(viewer)) << "ended while stopped, state " << ProcessState(viewer);
    EXPECT_EQ(sh.SttyState(), before) << "the shell's terminal settings";
    EXPECT_TRUE(s.screen().cursor_visible());
    EXPECT_TITLE_BALANCED(s.output(), "shell");
  }
}

TEST(TerminalE2eTest, AViewerStartedInTheBackgroundWaitsForTheForeground) {
  TempDir dir;
  WriteShow(dir);
  Shell sh(dir.path());
  PtySession& s = sh.session();
  ASSERT_TRUE(s.WaitForText("$ "));
  const std::string before = sh.SttyState();
  sh.Type(Viewer() + " show.txt 100 &");
  const pid_t viewer = sh.ViewerPid();
  ASSERT_GT(viewer, 0);
  ASSERT_TRUE(sh.WaitState(viewer, 'T')) << "stopped until brought to the foreground";
  EXPECT_EQ(sh.SttyState(), before);
  EXPECT_FALSE(s.ScreenHas("Press ENTER"));
  EXPECT_TRUE(s.screen().cursor_visible());
  EXPECT_EQ(s.output().find("\x1b[?25l"), std::string::npos) << "nothing drawn from behind";

  sh.Type("fg");
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(kLastScreen));
  s.Send("x");
  EXPECT_TRUE(sh.WaitGone(viewer));
  EXPECT_EQ(sh.SttyState(), before);
}

TEST(TerminalE2eTest, CtrlZInRawModeIsAnOrdinaryKey) {
  TempDir dir;
  WriteShow(dir);
  dir.Write("show.txt", "pic.ans\r\npic.ans\r\n");
  PtySession s(Viewer(), ViewerIn(dir.path(), {"show.txt", "1000"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("PIC ONE"));
  s.Send("\x1a");  // seen when the picture's pause is over
  ASSERT_TRUE(s.WaitForText("Spacebar - Auto")) << "Ctrl+Z paused the show like any key";
  EXPECT_NE(ProcessState(s.pid()), 'T');
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
  ExpectRestored(s);
}

TEST(TerminalE2eTest, EverySignalThatEndsTheViewerRestoresTheTerminal) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);  // SIGXCPU and SIGSYS would leave a core behind
  TempDir dir;
  WriteShow(dir);
  for (const int sig : {SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGXFSZ, SIGPWR,
                        SIGSYS, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
    SCOPED_TRACE(sig);
    PtySession s(Viewer(), ViewerIn(dir.path(), {"--sauce", "show.txt", "100"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Signal(sig);
    EXPECT_EQ(s.WaitExit(), 128 + sig) << "ended by the signal";
    ExpectRestored(s);
    EXPECT_TITLE_BALANCED(s.output(), "shell");
  }
}

TEST(TerminalE2eTest, ClosedStandardDescriptorsPlayOnTheTerminal) {
  TempDir dir;
  WriteShow(dir);
  for (const char* redirections : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(redirections);
    PtySession s = Sh(dir.path(), "exec " + Viewer() + " show.txt 100 " + redirections);
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText(kLastScreen));
    s.Send("x");
    EXPECT_EQ(s.WaitExit(), 0);
    ExpectRestored(s);
  }
}

TEST(TerminalE2eTest, RedirectedOutputDrawsOnTheTerminalAndLeavesTheText) {
  TempDir dir;
  WriteShow(dir);
  PtySession s = Sh(dir.path(), "exec " + Viewer() + " show.txt 100 > out.txt");
  ASSERT_TRUE(s.WaitForText("Press ENTER")) << "drawn on the terminal";
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(kLastScreen));
  const std::vector<std::string> shown = Rows(s.screen());
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  ExpectRestored(s);
  const std::string text = ReadFile(dir.path() + "/out.txt");
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  // The final screen as text: its lines are the rows the terminal showed, blanks cut off.
  std::istringstream lines(text);
  std::string line;
  int matched = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                           [&](const std::string& row) {
                             return row.rfind(line, 0) == 0 &&
                                    row.find_first_not_of(' ', line.size()) == std::string::npos;
                           }),
              shown.end())
        << line;
    ++matched;
  }
  EXPECT_GT(matched, 0);
  EXPECT_NE(text.find(kLastScreen), std::string::npos) << text;
}

// Standard output is the terminal drawn on (directly, or named again by a redirection): the
// last screen stays as drawn, and is not written again below it as text.
TEST(TerminalE2eTest, OnItsOwnTerminalTheLastScreenIsNotPrintedAgain) {
  TempDir dir;
  WriteShow(dir);
  for (const char* how : {"", "> /dev/tty", "> $(tty)"}) {
    SCOPED_TRACE(how);
    PtySession s = Sh(dir.path(), "exec " + Viewer() + " show.txt 100 " + how);
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText(kLastScreen));
    s.Send("x");
    EXPECT_EQ(s.WaitExit(), 0);
    ExpectRestored(s);
    const std::string& out = s.output();
    const std::size_t restored = out.rfind("\x1b[?25h");
    ASSERT_NE(restored, std::string::npos);
    EXPECT_EQ(out.find(kLastScreen, restored), std::string::npos) << out.substr(restored);
  }
}

// Under a low limit of descriptors the viewer says that they ran out, at once and before
// the screen is touched, and ends with 1 (it used to look for the script in vain, or play
// nothing without a word). With enough it plays as always.
TEST(TerminalE2eTest, TooFewDescriptorsAreSaidAndEndTheViewerWithOne) {
  TempDir dir;
  WriteShow(dir);
  for (const int limit : {4, 5, 6, 7, 12}) {
    SCOPED_TRACE(limit);
    // (Standard error redirected first: the shell needs descriptors of its own for it.)
    PtySession s = Sh(dir.path(), "exec 2>err.txt; ulimit -n " + std::to_string(limit) + "; exec " +
                                      Viewer() + " show.txt 100");
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_EQ(s.output().find("\x1b["), std::string::npos) << "the screen untouched";
    const std::string err = ReadFile(dir.path() + "/err.txt");
    EXPECT_EQ(err.rfind("korvelan: the file descriptors ran out", 0), 0u) << err;
    EXPECT_NE(err.find("the limit is " + std::to_string(limit)), std::string::npos) << err;
  }
  PtySession s = Sh(dir.path(), "ulimit -n 64; exec " + Viewer() + " show.txt 100");
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText(kLastScreen));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

// A start directory whose path is longer than a host path can be: a clear message and 1,
// not a show looked up at the root. (bash reaches it a step at a time; dash cannot.)
TEST(TerminalE2eTest, AStartDirectoryDeeperThanAHostPathIsRefusedClearly) {
  TempDir dir;
  const std::string step(250, 'd');
  std::string climb;
  for (int i = 0; i < 18; ++i) climb += "mkdir " + step + " && cd " + step + " && ";
  climb += "printf 'pic.ans\\r\\n' > show.txt && printf '\\033[2JDEEP' > pic.ans && ";
  PtySession s("/bin/bash",
               ViewerIn(dir.path(), {"-c", climb + "exec " + Viewer() + " show.txt 100 2>" +
                                               dir.path() + "/err.txt"}));
  EXPECT_EQ(s.WaitExit(), 1);
  EXPECT_EQ(s.output().find("\x1b["), std::string::npos) << "the screen untouched";
  const std::string err = ReadFile(dir.path() + "/err.txt");
  EXPECT_NE(err.find("korvelan: the current directory's path is 4"), std::string::npos) << err;
  EXPECT_NE(err.find("start korvelan in a directory with a shorter path"), std::string::npos);
  std::system(("rm -rf " + dir.path() + "/" + step).c_str());
}

// No controlling terminal (setsid): keys from standard input, the screen as text.
TEST(TerminalE2eTest, WithoutAControllingTerminalTheOldRulesHold) {
  TempDir dir;
  WriteShow(dir);
  for (const char* input : {"<&-", "< /dev/null"}) {
    SCOPED_TRACE(input);
    PtySession s =
        Sh(dir.path(), "exec setsid -w " + Viewer() + " show.txt 100 " + input + " > out.txt");
    EXPECT_EQ(s.WaitExit(), 0) << "input that ends ends the show at the first wait for a key";
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "nothing drawn on the pty";
    const std::string text = ReadFile(dir.path() + "/out.txt");
    EXPECT_NE(text.find("Press ENTER"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
  }
}

TEST(TerminalE2eTest, AMillionBellsRingFewerThanAHundredTimes) {
  TempDir dir;
  dir.Write("bells.ans", std::string(1000000, '\a'));
  dir.Write("done.ans", "\x1b[2J\x1b[2;2HDONE");
  dir.Write("show.txt", "bells.ans\r\ndone.ans\r\n");
  PtySession s(Viewer(), ViewerIn(dir.path(), {"show.txt", "10"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("DONE", 30000));
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  std::printf("1,000,000 bells played in %.0f ms, %d rang\n", ms, s.screen().bells());
  EXPECT_LT(s.screen().bells(), 100);
  EXPECT_GE(s.screen().bells(), 1) << "the flood still rings";
  EXPECT_EQ(std::count(s.output().begin(), s.output().end(), '\a'), s.screen().bells());
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
}  // namespace korvelan::testing

// The real binaries on a pseudo-terminal, their output read back by a terminal emulator.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/vterm_screen.h"

namespace korvelan::testing {

struct SessionOptions {
  std::vector<std::string> args;  // after the program
  std::vector<std::string> env;   // NAME=value, added to (or replacing in) ours
  std::string cwd;
  int rows = 25, cols = 80;
};

class PtySession {
 public:
  PtySession(const std::string& program, const SessionOptions& options);
  ~PtySession();

  // Reads what the program wrote, for up to `ms` milliseconds.
  void Pump(int ms);
  // One read of what the program wrote, if something comes within `ms` milliseconds (0: only
  // what is there now); false when nothing came.
  bool ReadSome(int ms);
  // The terminal's side that the program's output comes out of, for a poll over sessions.
  int master_fd() const { return master_; }
  // Pumps until `done` holds or `timeout_ms` passes.
  bool WaitFor(const std::function<bool(const VtermScreen&)>& done, int timeout_ms = 5000);
  bool WaitForText(const std::string& text, int timeout_ms = 5000);
  void Send(std::string_view bytes);
  // The exit code (128 + signal when killed), or -1 when it did not end in time.
  int WaitExit(int timeout_ms = 5000);
  void Signal(int sig);
  // The terminal changes size (the program gets SIGWINCH).
  void Resize(int rows, int cols);
  void CloseMaster();  // the terminal goes away

  const VtermScreen& screen() const { return *screen_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }
  // The terminal's settings now, and as they were before the program started.
  termios Settings() const;
  const termios& settings_before() const { return before_; }
  bool ScreenHas(const std::string& text) const;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  termios before_{};
  std::unique_ptr<VtermScreen> screen_;
  std::string output_;
};

// The viewer in `dir` with `args`, on a 24-bit colour xterm, COMSPEC unset (so the viewer
// names its own command interpreter), and `env` on top.
SessionOptions ViewerIn(const std::string& dir, std::vector<std::string> args,
                        std::vector<std::string> env = {});

bool SameTerminalSettings(const termios& a, const termios& b);
// The processes whose parent is `parent` (and whose command name is `name`, when given).
std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& name = "");
// The state letter of /proc/PID/stat ('T' stopped, 'Z' a zombie), 0 when there is no such
// process.
char ProcessState(pid_t pid);
// The CPU time the process has used so far (user and system), in milliseconds.
long CpuMs(pid_t pid);
std::string Env(const std::string& name, const std::string& value);

}  // namespace korvelan::testing

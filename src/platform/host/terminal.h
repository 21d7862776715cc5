// The host terminal: raw mode, the cursor hidden and auto-wrap off while the viewer runs,
// and restored on every way out: a normal exit, a termination signal, a crash. The signal
// handlers do the restore themselves (with async-signal-safe calls only), so the terminal
// comes back even when the viewer is killed in the middle of something.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "platform/renderer.h"

namespace korvelan {

class Terminal {
 public:
  static Terminal& Instance();

  void Open();
  // Back to how it was; the host cursor stands below the viewer's screen. Idempotent.
  void Restore();

  bool input_is_tty() const { return input_tty_; }
  bool output_is_tty() const { return output_tty_; }
  TermSize QuerySize() const;
  // False when the terminal is gone.
  bool Write(std::string_view bytes);

  // Where the host cursor goes on the way out: row (1-based), and whether it moves on to a
  // new line below it (when that row holds something to keep).
  void SetFinalRow(int row, bool new_line = true);
  // Whether the way out pops the window title that the viewer pushed.
  void PopTitleOnRestore(bool on);
  // The process group of a running child, killed if the viewer is killed.
  void SetChildGroup(pid_t group);
  // Read end of the pipe on which SIGWINCH and SIGCHLD arrive as one byte each.
  int signal_fd() const;

 private:
  Terminal() = default;
  bool open_ = false;
  bool input_tty_ = false;
  bool output_tty_ = false;
};

}  // namespace korvelan

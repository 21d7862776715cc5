// The host terminal: raw mode, the cursor hidden and auto-wrap off while the viewer runs,
// and restored on every way out: a normal exit, any signal that ends the program, a crash.
// The signal handlers do the restore themselves (with async-signal-safe calls only), so the
// terminal comes back even when the viewer is killed in the middle of something.
//
// The session's terminal is the controlling terminal, opened once: keys, mode, drawing and
// restoring all go there, whatever standard input and output are. Without a controlling
// terminal, keys come from standard input and the screen goes to standard output.
//
// Job control: a stop (SIGTSTP) gives the terminal back and stops a running child with the
// viewer; a continue takes the terminal again (once the viewer is in the foreground) and
// asks for a full repaint; a viewer started in the background waits for the foreground
// before it touches the terminal.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "terminal/renderer.h"

namespace korvelan {

// The text area in pixels, as the terminal tells the kernel (0 when it does not).
struct PixelSize {
  int width = 0, height = 0;
};

class Terminal {
 public:
  static Terminal& Instance();
  // What a signal that ends the program does besides restoring the terminal (the private
  // folder's removal); `hook` must be safe in a signal handler.
  static void SetEndingHook(void (*hook)());
  // The handlers of the signals that end the program, for a run that never opens the
  // terminal (an export): they run the hook and kill a running child. Open installs them too.
  static void HandleEndingSignals();

  void Open();
  // Back to how it was; the host cursor stands below the viewer's screen. Idempotent.
  void Restore();

  int input_fd() const { return input_fd_; }
  bool input_is_tty() const { return input_tty_; }
  bool output_is_tty() const { return output_tty_; }
  // Standard output is not the terminal drawn on: the final screen goes there as text.
  bool text_to_standard_output() const { return text_to_stdout_; }
  TermSize QuerySize() const;
  PixelSize QueryPixelSize() const;
  // False when the terminal is gone.
  bool Write(std::string_view bytes);
  static bool WriteStandardOutput(std::string_view bytes);

  // Where the host cursor goes on the way out: row (1-based), and whether it moves on to a
  // new line below it (when that row holds something to keep).
  void SetFinalRow(int row, bool new_line = true);
  // Bytes every way out writes first, to take images off the terminal (at most 64).
  void SetLeaveBytes(std::string_view bytes);
  // Pushes the window title on the terminal's title stack. From then on each give-back (the
  // end, a stop, an ending signal) pops it and each take-back (a continue) pushes it again.
  // False when nothing was pushed (no terminal, or the terminal is given back just now).
  bool PushWindowTitle();
  // The process group of a running child, killed if the viewer is killed, stopped and
  // continued with it.
  void SetChildGroup(pid_t group);
  // The sound player's process group (0: none) and the console whose speaker the music
  // sounds (-1: none): a viewer that is killed silences both.
  void SetSoundGroup(pid_t group);
  void SetSpeaker(int fd);
  // Read end of the pipe on which SIGWINCH, SIGCHLD and SIGCONT (the terminal taken again,
  // everything to repaint) arrive as one byte each.
  int signal_fd() const;

 private:
  Terminal() = default;
  bool open_ = false;
  int input_fd_ = 0;
  int output_fd_ = 1;
  bool input_tty_ = false;
  bool output_tty_ = false;
  bool text_to_stdout_ = false;
};

}  // namespace korvelan

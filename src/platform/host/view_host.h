// The view session on the host: the credits a picture's file carries, the terminal's window
// title while the picture is on screen, and the state of the child's output that the frame
// pacing and the line's pace depend on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_paths.h"
#include "platform/host/terminal.h"
#include "terminal/renderer.h"
#include "terminal/sauce.h"
#include "terminal/view_session.h"
#include "vga/console_kit.h"

namespace korvelan {

// The SAUCE record of a regular host file; nothing for anything else (a device, a FIFO,
// a directory) and for a file that cannot be read.
std::optional<SauceRecord> ReadSauceOfFile(const std::string& host_path);

// How a picture's bytes are read with --modern, decided from its first bytes and its SAUCE
// record before it is typed; a file that cannot be read is read as CP437 (TYPE will say what
// is wrong).
PictureReading ReadingOfFile(const std::string& host_path);

// Whether a terminal keeps a stack of window titles that the viewer may push and pop: a
// terminal emulator, not a virtual console or a terminal that says it is dumb.
bool TerminalHasWindowTitle(const char* term, bool virtual_console);

class HostView {
 public:
  HostView(const ViewOptions& options, Terminal& term, Renderer& renderer)
      : options_(options), session_(options), term_(term), renderer_(renderer) {}

  // Connects the console's scroll hook and sets the colours; pushes the window title when
  // SAUCE credits may be shown (it is popped when the terminal is restored).
  void Start(ConsoleKit& console, bool virtual_console);
  void PictureStarts(std::string_view dos_name, HostPaths& paths);
  // Back from a stop: the picture's title again.
  void Continued();
  void PauseAfterPicture(std::uint32_t total_ms, std::uint64_t now_ms) {
    session_.PauseAfterPicture(total_ms, now_ms);
  }
  void PauseModeChanged(bool on) { session_.PauseModeChanged(on); }
  bool PauseModeKey(std::uint8_t key_code) { return session_.PauseModeKey(key_code); }

  const Screen& Frame(const Screen& live, std::uint64_t now_ms) {
    return session_.Frame(live, now_ms, scratch_);
  }

  // --- a child's output ---
  void ChildStarts(std::uint64_t now_ms) {
    session_.ChildStarts(now_ms);
    caught_up_ = true;
    dry_ = false;
  }
  // How much the next read may take (`room`, the buffer's size, at most).
  std::size_t ReadSize(std::size_t room, std::uint64_t now_ms) const;
  // A read of `asked` bytes gave `got` (0 or less: nothing was there).
  void Read(std::size_t asked, long got, std::uint64_t now_ms);
  void ChildEnds() { session_.ChildEnds(); }
  void Interrupted() { session_.line().Lift(); }
  // A music string held the drawing until now: the line starts again from idle.
  void MusicHoldEnded(std::uint64_t now_ms) { session_.line().Idle(now_ms); }
  // See ViewSession: ESC lifts what holds the drawing back and cuts the pause after it.
  bool LiftHolds(bool music_holds) { return session_.LiftHolds(music_holds); }
  bool pause_cut() const { return session_.pause_cut(); }
  void PauseOver() { session_.PauseOver(); }
  bool paced() { return session_.line().limited(); }
  bool dry() const { return dry_; }
  bool caught_up() const { return caught_up_; }
  // Whether the pty is worth polling now (the line has room for a byte).
  bool WantsOutput(std::uint64_t now_ms) { return session_.line().Allowance(now_ms) > 0; }
  // When the host must wake by itself while a child runs, and without one (the pan).
  std::optional<std::uint64_t> WakeAt(bool child_writing, std::uint64_t now_ms);
  bool FrameDue(std::uint64_t now_ms) { return session_.frames().Due(now_ms, caught_up_); }
  void Presented(std::uint64_t now_ms) { session_.frames().Presented(now_ms); }

 private:
  void ShowTitle(const std::string& title);

  ViewOptions options_;
  ViewSession session_;
  Terminal& term_;
  Renderer& renderer_;
  std::optional<Screen> scratch_;  // made when the view is not the live screen
  bool title_pushed_ = false;
  std::string title_;  // the picture's title on show, empty for the one found
  bool caught_up_ = true;
  bool dry_ = false;
};

}  // namespace korvelan

// What the viewer shows of a show beyond the DOS screen, decided without the host: the rows a
// picture scrolls off and the view over them, the pan over a tall picture during its pause,
// the pace at which a child's output is taken (a modem line of so many bits per second), and
// when a frame is drawn while a child writes. The host and the test double feed it the
// events with their time and ask it what to draw and when to wake; with every option off it
// shows the live screen and takes output as fast as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/view_options.h"
#include "terminal/baud_line.h"
#include "terminal/frame_pacer.h"
#include "terminal/sauce.h"
#include "terminal/scrollback.h"
#include "vga/screen.h"

namespace korvelan {

// Whether a picture shows attribute bit 7 as a bright background: for the whole session
// with --ice, and with --sauce for a picture whose record asks for it.
bool UseBrightBackgrounds(const ViewOptions& options, const SauceRecord* picture);

class ViewSession {
 public:
  explicit ViewSession(const ViewOptions& options) : options_(options), line_(options.baud) {}

  // Whether the rows that leave the top of the screen are kept (the scrollback store).
  bool KeepsRows() const { return options_.scrollback || options_.pan; }
  // The console's scroll hook: every row that leaves the top of the screen. Over a paced
  // line the rows roll by to be watched, so they never hold a frame back.
  void RowLeft(std::span<const Cell, kColumns> row) {
    if (!line_.limited()) frames_.RowScrolledOff();
    if (KeepsRows()) store_.Push(row);
  }

  // --- what the player tells ---
  void PictureStarts();
  void PauseAfterPicture(std::uint32_t total_ms, std::uint64_t now_ms);
  void PauseModeChanged(bool on);
  // True when the frame to show changed (the host draws it at once).
  bool PauseModeKey(std::uint8_t key_code);

  // --- a child's output ---
  // A child starts: its output gets a line of its own.
  void ChildStarts(std::uint64_t now_ms);
  // All the child wrote has been taken.
  void ChildEnds() { output_flowing_ = false; }

  // --- holds on the drawing ---
  // Whether a paced line holds the drawing back now: it is carrying a child's output.
  bool Held() const { return output_flowing_ && line_.limited(); }
  // ESC came: when the drawing is held, by the line or (`music_holds`) by a music string
  // whose notes play (the console keeps that hold, and the host has let it go), every hold
  // is lifted, so the rest comes at full speed, and the pause after this entry is cut, so
  // that the show goes on to the key at once. False when nothing held it: the key waits for
  // the end of the entry, as without options.
  bool LiftHolds(bool music_holds = false);
  // Whether the pause begun by PauseAfterPicture is cut (ESC lifted a hold in its entry).
  bool pause_cut() const { return pause_cut_; }
  // The show has gone past the pause.
  void PauseOver() { pause_cut_ = false; }
  BaudLine& line() { return line_; }
  const BaudLine& line() const { return line_; }
  FramePacer& frames() { return frames_; }

  // The screen to draw at `now_ms`: the live screen, or a view composed into `scratch`,
  // which is made on the first view that needs it.
  const Screen& Frame(const Screen& live, std::uint64_t now_ms, std::optional<Screen>& scratch);
  // When the frame changes next by itself (the pan moves); nothing when it does not.
  std::optional<std::uint64_t> NextViewChangeAt(std::uint64_t now_ms);

  const Scrollback& store() const { return store_; }
  const ScrollView& view() const { return view_; }
  bool panning() const { return pan_.has_value(); }

 private:
  void EndPanIfOver(std::uint64_t now_ms);

  ViewOptions options_;
  Scrollback store_;
  ScrollView view_;
  std::optional<PanSchedule> pan_;
  std::uint64_t pan_start_ = 0;
  std::uint32_t pan_ms_ = 0;
  bool pause_mode_ = false;
  bool output_flowing_ = false;  // from ChildStarts to ChildEnds
  bool hold_lifted_ = false;     // ESC lifted a hold since the entry began
  bool pause_cut_ = false;
  BaudLine line_;
  FramePacer frames_;
};

}  // namespace korvelan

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

#include "platform/screen.h"
#include "platform/scrollback.h"
#include "platform/view_options.h"

namespace korvelan {

// A serial line of `baud` bits per second, 10 bits a byte (start, 8 data, stop). Time is in
// milliseconds; the arithmetic counts from the moment the line last went busy, so no
// rounding adds up. A line that had nothing to carry saves no credit for later: a child that
// writes in bursts gets each burst at the line's pace, as over a modem. Baud 0: no limit.
class BaudLine {
 public:
  static constexpr std::uint32_t kBitsPerByte = 10;

  explicit BaudLine(std::uint32_t baud = 0) : baud_(baud) {}
  bool limited() const { return baud_ != 0; }
  // The line is idle from `now_ms` (a child starts, or its output ran dry).
  void Idle(std::uint64_t now_ms);
  // Bytes the line may carry now (SIZE_MAX without a limit).
  std::size_t Allowance(std::uint64_t now_ms) const;
  // `bytes` went over the line at `now_ms`; `ran_dry` when fewer were there than allowed.
  void Carried(std::size_t bytes, std::uint64_t now_ms, bool ran_dry);
  // When the next byte may pass; nothing without a limit.
  std::optional<std::uint64_t> NextByteAt() const;
  // No limit from now on (the child was interrupted: what it left is taken at once).
  void Lift() { baud_ = 0; }
  // How long `bytes` take at `baud`, rounded up to the millisecond.
  static std::uint64_t DurationMs(std::uint64_t bytes, std::uint32_t baud);

 private:
  std::uint32_t baud_;
  std::uint64_t busy_since_ = 0;
  std::uint64_t carried_ = 0;  // since busy_since_
};

// When a frame is drawn while a child writes. A frame shows the screen only once the viewer
// has taken all the output there is (drawing a screen that later bytes already overwrote is
// waste), at most one per kFrameIntervalMs; a child that writes without a break still gets a
// frame every kBusyFrameMs so that its progress shows. Output that scrolled a whole screen
// past since the last frame is a picture going by too fast to watch: its frame waits until
// the output has settled for kSettleMs (or the busy interval is over), so that a tall picture
// reaches the terminal as about one frame however the reads happen to fall. The frame when
// the child ends is the host's, as after any change.
class FramePacer {
 public:
  static constexpr std::uint64_t kFrameIntervalMs = 16;
  static constexpr std::uint64_t kSettleMs = 25;
  static constexpr std::uint64_t kBusyFrameMs = 500;

  // Output reached the screen at `now_ms`.
  void Changed(std::uint64_t now_ms);
  // A row left the top of the screen.
  void RowScrolledOff() { ++rows_scrolled_; }
  void Presented(std::uint64_t now_ms);
  // Whether a frame is due now; `caught_up` when no output waits to be taken.
  bool Due(std::uint64_t now_ms, bool caught_up) const;
  // When a frame becomes due if nothing else happens; nothing without a change to show.
  std::optional<std::uint64_t> DueAt(bool caught_up) const;
  bool pending() const { return pending_; }

 private:
  bool pending_ = false;
  std::uint64_t pending_since_ = 0;
  std::uint64_t last_change_ = 0;
  std::uint64_t last_frame_ = 0;
  std::size_t rows_scrolled_ = 0;  // since the last frame
  bool presented_ = false;
};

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
  BaudLine& line() { return line_; }
  const BaudLine& line() const { return line_; }
  FramePacer& frames() { return frames_; }

  // The screen to draw at `now_ms`: the live screen, or a view composed into `scratch`.
  const Screen& Frame(const Screen& live, std::uint64_t now_ms, Screen& scratch);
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
  BaudLine line_;
  FramePacer frames_;
};

}  // namespace korvelan

// When a frame is drawn while a child writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvelan {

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

 private:
  bool pending_ = false;
  std::uint64_t pending_since_ = 0;
  std::uint64_t last_change_ = 0;
  std::uint64_t last_frame_ = 0;
  std::size_t rows_scrolled_ = 0;  // since the last frame
  bool presented_ = false;
};

}  // namespace korvelan

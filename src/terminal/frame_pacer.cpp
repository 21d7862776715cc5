#include "terminal/frame_pacer.h"

#include <algorithm>

#include "vga/screen.h"

namespace korvelan {

void FramePacer::Changed(std::uint64_t now_ms) {
  if (!pending_) pending_since_ = now_ms;
  pending_ = true;
  last_change_ = now_ms;
}

void FramePacer::Presented(std::uint64_t now_ms) {
  pending_ = false;
  presented_ = true;
  last_frame_ = now_ms;
  rows_scrolled_ = 0;
}

std::optional<std::uint64_t> FramePacer::DueAt(bool caught_up) const {
  if (!pending_) return std::nullopt;
  const std::uint64_t spaced = presented_ ? last_frame_ + kFrameIntervalMs : 0;
  const std::uint64_t busy = pending_since_ + kBusyFrameMs;
  if (!caught_up) return std::max(spaced, busy);
  if (rows_scrolled_ >= kRows) return std::max(spaced, std::min(busy, last_change_ + kSettleMs));
  return std::max(spaced, pending_since_);
}

bool FramePacer::Due(std::uint64_t now_ms, bool caught_up) const {
  const std::optional<std::uint64_t> at = DueAt(caught_up);
  return at.has_value() && now_ms >= *at;
}

}  // namespace korvelan

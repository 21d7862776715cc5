#include "platform/view_session.h"

#include <algorithm>
#include <limits>

namespace korvelan {
namespace {

constexpr std::uint64_t kMsPerSecond = 1000;

}  // namespace

std::uint64_t BaudLine::DurationMs(std::uint64_t bytes, std::uint32_t baud) {
  if (baud == 0) return 0;
  const std::uint64_t bit_ms = bytes * kBitsPerByte * kMsPerSecond;
  return (bit_ms + baud - 1) / baud;
}

void BaudLine::Idle(std::uint64_t now_ms) {
  busy_since_ = now_ms;
  carried_ = 0;
}

std::size_t BaudLine::Allowance(std::uint64_t now_ms) const {
  if (!limited()) return std::numeric_limits<std::size_t>::max();
  const std::uint64_t elapsed = now_ms > busy_since_ ? now_ms - busy_since_ : 0;
  const std::uint64_t may = elapsed * baud_ / (kBitsPerByte * kMsPerSecond);
  return may > carried_ ? static_cast<std::size_t>(may - carried_) : 0;
}

void BaudLine::Carried(std::size_t bytes, std::uint64_t now_ms, bool ran_dry) {
  if (!limited()) return;
  if (ran_dry) {
    Idle(now_ms);
    return;
  }
  carried_ += bytes;
}

std::optional<std::uint64_t> BaudLine::NextByteAt() const {
  if (!limited()) return std::nullopt;
  return busy_since_ + DurationMs(carried_ + 1, baud_);
}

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

void ViewSession::ChildStarts(std::uint64_t now_ms) {
  line_ = BaudLine(options_.baud);
  line_.Idle(now_ms);
}

void ViewSession::PictureStarts() {
  store_.Clear();
  view_.ToLive();
  pan_.reset();
}

void ViewSession::PauseAfterPicture(std::uint32_t total_ms, std::uint64_t now_ms) {
  pan_.reset();
  if (!options_.pan || store_.size() == 0 || total_ms == 0) return;
  pan_.emplace(store_.size(), total_ms);
  pan_start_ = now_ms;
  pan_ms_ = total_ms;
}

void ViewSession::PauseModeChanged(bool on) {
  pause_mode_ = on;
  pan_.reset();
  view_.ToLive();
}

bool ViewSession::PauseModeKey(std::uint8_t key_code) {
  if (!options_.scrollback || !pause_mode_) return false;
  const std::size_t before = view_.top(store_);
  if (const std::optional<ViewMove> move = ViewMoveForKey(key_code)) {
    view_.Move(*move, store_);
  } else {
    view_.ToLive();
  }
  return view_.top(store_) != before;
}

void ViewSession::EndPanIfOver(std::uint64_t now_ms) {
  if (pan_ && now_ms >= pan_start_ + pan_ms_) pan_.reset();
}

const Screen& ViewSession::Frame(const Screen& live, std::uint64_t now_ms, Screen& scratch) {
  EndPanIfOver(now_ms);
  if (pan_) {
    ComposeView(store_, live, pan_->TopAt(now_ms - pan_start_), kRows, scratch);
    return scratch;
  }
  if (!view_.live()) {
    view_.Compose(store_, live, scratch);
    return scratch;
  }
  return live;
}

std::optional<std::uint64_t> ViewSession::NextViewChangeAt(std::uint64_t now_ms) {
  EndPanIfOver(now_ms);
  if (!pan_) return std::nullopt;
  const std::optional<std::uint64_t> next = pan_->NextChangeAfter(now_ms - pan_start_);
  // The pan ends with the pause: the frame after it is the live screen.
  return pan_start_ + next.value_or(pan_ms_);
}

}  // namespace korvelan

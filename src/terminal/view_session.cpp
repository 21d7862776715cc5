#include "terminal/view_session.h"

#include <utility>

namespace korvelan {

bool UseBrightBackgrounds(const ViewOptions& options, const SauceRecord* picture) {
  return options.ice || (options.sauce && picture != nullptr && picture->WantsIceColours());
}

void ViewSession::ChildStarts(std::uint64_t now_ms) {
  line_ = BaudLine(options_.baud);
  line_.Idle(now_ms);
  output_flowing_ = true;
  hold_lifted_ = false;
}

bool ViewSession::LiftHolds(bool music_holds) {
  if (!Held() && !music_holds) return false;
  line_.Lift();
  hold_lifted_ = true;
  return true;
}

void ViewSession::PictureStarts() {
  hold_lifted_ = false;
  pause_cut_ = false;
  store_.Clear();
  view_.ToLive();
  pan_.reset();
}

void ViewSession::PauseAfterPicture(std::uint32_t total_ms, std::uint64_t now_ms) {
  pan_.reset();
  pause_cut_ = std::exchange(hold_lifted_, false);
  if (pause_cut_) return;  // no pause to pan over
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

const Screen& ViewSession::Frame(const Screen& live, std::uint64_t now_ms,
                                 std::optional<Screen>& scratch) {
  EndPanIfOver(now_ms);
  if (pan_) {
    ComposeView(store_, live, pan_->TopAt(now_ms - pan_start_), kRows, scratch.emplace());
    return *scratch;
  }
  if (!view_.live()) {
    view_.Compose(store_, live, scratch.emplace());
    return *scratch;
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

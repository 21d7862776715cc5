#include "terminal/scrollback.h"

#include <algorithm>

namespace korvelan {
namespace {

// clang-format off
struct KeyMove {
  std::uint8_t key_code;
  ViewMove move;
};
constexpr KeyMove kViewKeys[] = {
    {128 + 0x49, ViewMove::kPageUp},
    {128 + 0x51, ViewMove::kPageDown},
    {128 + 0x47, ViewMove::kHome},
    {128 + 0x4F, ViewMove::kEnd},
};
// clang-format on

}  // namespace

void Scrollback::Clear() {
  rows_.clear();
  start_ = 0;
  dropped_ = 0;
}

void Scrollback::Push(std::span<const Cell, kColumns> row) {
  if (rows_.size() < kMaxRows) {
    rows_.emplace_back();
    std::copy(row.begin(), row.end(), rows_.back().begin());
    return;
  }
  std::copy(row.begin(), row.end(), rows_[start_].begin());
  start_ = (start_ + 1) % kMaxRows;
  ++dropped_;
}

void ComposeView(const Scrollback& store, const Screen& live, std::size_t top, int view_rows,
                 Screen& out) {
  top = std::min(top, store.size());
  view_rows = std::clamp(view_rows, 0, kRows);
  out = live;
  for (int r = 0; r < view_rows; ++r) {
    const std::size_t picture_row = top + static_cast<std::size_t>(r);
    const Cell* from = picture_row < store.size()
                           ? store.row(picture_row).data()
                           : &live.at(static_cast<int>(picture_row - store.size()), 0);
    std::copy(from, from + kColumns, &out.at(r, 0));
  }
  if (top < store.size()) out.cursor.visible = false;
}

std::optional<ViewMove> ViewMoveForKey(std::uint8_t key_code) {
  for (const KeyMove& k : kViewKeys) {
    if (k.key_code == key_code) return k.move;
  }
  return std::nullopt;
}

void ScrollView::Move(ViewMove move, const Scrollback& store) {
  const std::size_t last = store.size();
  const std::size_t now = top(store);
  std::size_t next = now;
  switch (move) {
    case ViewMove::kHome: next = 0; break;
    case ViewMove::kEnd: next = last; break;
    case ViewMove::kPageUp: next = now > kViewRows ? now - kViewRows : 0; break;
    case ViewMove::kPageDown: next = std::min(now + kViewRows, last); break;
  }
  if (next >= last) {
    top_.reset();
  } else {
    top_ = next;
  }
}

PanSchedule::PanSchedule(std::size_t rows_off, std::uint32_t pause_ms) : rows_off_(rows_off) {
  const std::uint64_t pause = pause_ms;
  const std::uint64_t even = pause * rows_off / (std::uint64_t{rows_off} + 1);
  const std::uint64_t last_tenth = (pause + 9) / 10;
  move_ms_ = std::min(even, pause - last_tenth);
}

std::size_t PanSchedule::TopAt(std::uint64_t elapsed_ms) const {
  if (elapsed_ms >= move_ms_) return rows_off_;
  return static_cast<std::size_t>(elapsed_ms * rows_off_ / move_ms_);
}

std::optional<std::uint64_t> PanSchedule::NextChangeAfter(std::uint64_t elapsed_ms) const {
  const std::size_t now = TopAt(elapsed_ms);
  if (now >= rows_off_) return std::nullopt;
  // The first millisecond t with t * rows_off / move_ms >= now + 1.
  const std::uint64_t need = (std::uint64_t{now} + 1) * move_ms_;
  return (need + rows_off_ - 1) / rows_off_;
}

}  // namespace korvelan

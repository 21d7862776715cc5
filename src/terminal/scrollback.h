// A tall picture beyond the 25 rows of the screen: the rows it scrolls off the top kept in
// a store, a view over the picture's whole height moved by keys in pause mode, and the pan
// schedule that rolls the view from the picture's first row to its final screen during the
// pause after it. Pure: the host feeds the store from the console kit's scroll hook, asks
// which rows to show, and draws them.
//
// The picture's rows, top to bottom, are the store's rows and then the live screen's. A view
// of `view_rows` rows at `top` shows picture rows top .. top+view_rows-1; the screen's rows
// below the view (the pause line in pause mode) stay live. `top` == the store's size is the
// live screen itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vga/screen.h"

namespace korvelan {

using ScreenRow = std::array<Cell, kColumns>;

class Scrollback {
 public:
  // Per picture; past it the oldest rows give way.
  static constexpr std::size_t kMaxRows = 10000;

  void Clear();  // a new picture starts
  void Push(std::span<const Cell, kColumns> row);
  std::size_t size() const { return rows_.size(); }
  const ScreenRow& row(std::size_t i) const { return rows_[(start_ + i) % rows_.size()]; }
  std::size_t dropped() const { return dropped_; }

 private:
  std::vector<ScreenRow> rows_;  // a ring once full: start_ is the oldest row
  std::size_t start_ = 0;
  std::size_t dropped_ = 0;
};

// The screen a view shows: picture rows from `top` in the first `view_rows` rows, the live
// screen below them. `top` past the store's size is taken as the live screen. The cursor is
// hidden unless the view is the live screen.
void ComposeView(const Scrollback& store, const Screen& live, std::size_t top, int view_rows,
                 Screen& out);

enum class ViewMove : std::uint8_t { kPageUp, kPageDown, kHome, kEnd };

// The move a pause-mode key asks for (the viewer's key codes: 128 plus the scan code).
std::optional<ViewMove> ViewMoveForKey(std::uint8_t key_code);

// The view of pause mode: rows 1-24 over the picture, row 25 the live pause line. It starts
// on the live screen and stays there while the store grows.
class ScrollView {
 public:
  static constexpr int kViewRows = kRows - 1;

  void Move(ViewMove move, const Scrollback& store);
  void ToLive() { top_.reset(); }
  bool live() const { return !top_.has_value(); }
  std::size_t top(const Scrollback& store) const { return top_.value_or(store.size()); }
  void Compose(const Scrollback& store, const Screen& live, Screen& out) const {
    ComposeView(store, live, top(store), kViewRows, out);
  }

 private:
  std::optional<std::size_t> top_;  // empty: the live screen
};

// The pan over a tall picture during the pause after it: with `rows_off` rows scrolled off
// and a pause of `pause_ms`, the view starts on the picture's first row and moves at an even
// pace to its final screen (top rows_off), which it shows for an equal share of the pause
// like every other position, and at least for the pause's last tenth: over hundreds of rows
// an equal share would show the final screen for a moment only.
class PanSchedule {
 public:
  PanSchedule(std::size_t rows_off, std::uint32_t pause_ms);

  // The view's top `elapsed_ms` into the pause.
  std::size_t TopAt(std::uint64_t elapsed_ms) const;
  // When the top changes next after `elapsed_ms`; nothing once it rests on the final screen.
  std::optional<std::uint64_t> NextChangeAfter(std::uint64_t elapsed_ms) const;

 private:
  std::size_t rows_off_;
  std::uint64_t move_ms_;  // the final screen from here on
};

}  // namespace korvelan

// Text video memory: 80 x 25 cells of character and attribute, stored linearly as at
// B800:0000, and the hardware cursor. 0-based inside; the 1-based (row, column) of the
// viewer's code converts at the call.
#pragma once

#include <array>
#include <cstdint>

namespace korvelan {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCells = kColumns * kRows;

struct Cursor {
  int row = 0;  // 0-based
  int col = 0;
  bool visible = true;
  bool operator==(const Cursor&) const = default;
};

class Screen {
 public:
  std::array<Cell, kCells>& cells() { return cells_; }
  const std::array<Cell, kCells>& cells() const { return cells_; }
  Cell& at(int row, int col) { return cells_[row * kColumns + col]; }
  const Cell& at(int row, int col) const { return cells_[row * kColumns + col]; }
  void Fill(Cell c) { cells_.fill(c); }

  Cursor cursor;

 private:
  std::array<Cell, kCells> cells_{};
};

}  // namespace korvelan

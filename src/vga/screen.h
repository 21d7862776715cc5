// Text video memory: 80 x 25 cells of character and attribute, stored linearly as at
// B800:0000, and the hardware cursor. 0-based inside; the 1-based (row, column) of the
// viewer's code converts at the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvelan {

// A cell's exact colour (--modern: art that sets 24-bit or xterm colours) is `kExactColour`
// with the colour as 0xRRGGBB in the low 24 bits; 0 means none, and the attribute's colour
// holds. Whoever draws a cell draws `fg` when it is set in place of the attribute's
// foreground (bits 0-3), and `bg` in place of its background (bits 4-6, or 4-7 with bright
// backgrounds); blink, the glyph and everything else still come from the attribute. Only the
// console driver with --modern sets them; every other writer makes cells without.
inline constexpr std::uint32_t kExactColour = 1u << 24;
inline constexpr std::uint32_t ExactColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return kExactColour | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}
inline constexpr bool HasExactColour(std::uint32_t colour) { return colour != 0; }
inline constexpr std::uint32_t ExactRgb(std::uint32_t colour) { return colour & 0xFFFFFF; }

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  std::uint16_t spare = 0;  // always 0, so that equal cells are equal bytes
  std::uint32_t fg = 0;     // exact foreground, or 0
  std::uint32_t bg = 0;     // exact background, or 0
  bool operator==(const Cell&) const = default;
  bool has_exact_colour() const { return (fg | bg) != 0; }
};
static_assert(sizeof(Cell) == 12);

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCells = kColumns * kRows;

struct Cursor {
  int row = 0;  // 0-based
  int col = 0;
  bool visible = true;
  bool operator==(const Cursor&) const = default;
};

// The console driver scrolls without moving cells: the rows are then stored as a ring, row 1
// at `ring_top_`, and a scroll makes the old top row the new bottom one. Every other reader
// and writer sees the rows in order, since cells() and at() put them back first (rarely: once
// a frame, where a scrolling picture moves nearly every cell anyway).
class Screen {
 public:
  std::array<Cell, kCells>& cells() {
    Straighten();
    return cells_;
  }
  const std::array<Cell, kCells>& cells() const {
    Straighten();
    return cells_;
  }
  Cell& at(int row, int col) { return cells()[row * kColumns + col]; }
  const Cell& at(int row, int col) const { return cells()[row * kColumns + col]; }
  void Fill(Cell c) {
    FillCells(cells_.data(), kCells, c);
    ring_top_ = 0;
  }

  // The ring, for the console driver: the first cell of a row as stored, and the scroll that
  // makes the top row the bottom one (its cells unchanged; the caller blanks them) and
  // returns it.
  Cell* StoredRow(int row) {
    return reinterpret_cast<Cell*>(reinterpret_cast<unsigned char*>(cells_.data()) +
                                   kRingRowOffset[row + ring_top_]);
  }
  Cell* RollUp() {
    Cell* const top = cells_.data() + ring_top_ * kColumns;
    ring_top_ = ring_top_ == kRows - 1 ? 0 : ring_top_ + 1;
    return top;
  }

  // `n` copies of `c` from `first`, four cells (48 bytes) a store of three vectors.
  static void FillCells(Cell* first, std::size_t n, Cell c) {
    using Bytes16 = unsigned char __attribute__((vector_size(16)));
    const Cell four[4] = {c, c, c, c};
    Bytes16 v[3];
    std::memcpy(v, four, sizeof four);
    auto* out = reinterpret_cast<unsigned char*>(first);
#pragma GCC unroll 10
    for (; n >= 4; n -= 4, out += sizeof four) {
      std::memcpy(out, &v[0], 16);
      std::memcpy(out + 16, &v[1], 16);
      std::memcpy(out + 32, &v[2], 16);
    }
    for (; n > 0; --n, out += sizeof(Cell)) std::memcpy(out, &c, sizeof(Cell));
  }
  // A whole row: the same, with the count known.
  static void FillRow(Cell* row, Cell c) {
    static_assert(kColumns % 4 == 0);
    using Bytes16 = unsigned char __attribute__((vector_size(16)));
    const Cell four[4] = {c, c, c, c};
    Bytes16 v[3];
    std::memcpy(v, four, sizeof four);
    auto* out = reinterpret_cast<unsigned char*>(row);
#pragma GCC unroll 20
    for (int i = 0; i < kColumns / 4; ++i, out += sizeof four) {
      std::memcpy(out, &v[0], 16);
      std::memcpy(out + 16, &v[1], 16);
      std::memcpy(out + 32, &v[2], 16);
    }
  }

  Cursor cursor;

 private:
  void Straighten() const {
    if (ring_top_ != 0) StraightenRing();
  }
  void StraightenRing() const;

  // Where stored row (n mod kRows) starts, in bytes, for every n that a row and the ring's top
  // add up to: one look-up in place of a comparison and two multiplications.
  static constexpr std::array<std::uint32_t, 2 * kRows> kRingRowOffset = [] {
    std::array<std::uint32_t, 2 * kRows> offsets{};
    for (int n = 0; n < 2 * kRows; ++n) offsets[n] = n % kRows * kColumns * sizeof(Cell);
    return offsets;
  }();

  mutable std::array<Cell, kCells> cells_{};
  mutable int ring_top_ = 0;
};

}  // namespace korvelan

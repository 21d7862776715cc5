#include "vga/screen.h"

#include <cstring>
#include <type_traits>

namespace korvelan {

// Row 1 back to the front: the rows above the ring's top move down past the rest, through a
// copy of the shorter part (three block copies, not a rotation cell by cell).
void Screen::StraightenRing() const {
  static_assert(std::is_trivially_copyable_v<Cell>);
  auto* const cells = reinterpret_cast<unsigned char*>(cells_.data());
  const std::size_t top_bytes = sizeof(Cell) * kColumns * static_cast<std::size_t>(ring_top_);
  const std::size_t rest_bytes = sizeof(Cell) * kCells - top_bytes;
  unsigned char moved[sizeof(Cell) * kCells / 2];  // the shorter part
  if (top_bytes <= rest_bytes) {
    std::memcpy(moved, cells, top_bytes);
    std::memmove(cells, cells + top_bytes, rest_bytes);
    std::memcpy(cells + rest_bytes, moved, top_bytes);
  } else {
    std::memcpy(moved, cells + top_bytes, rest_bytes);
    std::memmove(cells + rest_bytes, cells, top_bytes);
    std::memcpy(cells, moved, rest_bytes);
  }
  ring_top_ = 0;
}

}  // namespace korvelan

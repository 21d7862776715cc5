#include "vga/screen.h"

#include <algorithm>

namespace korvelan {

void Screen::StraightenRing() const {
  std::rotate(cells_.begin(), cells_.begin() + ring_top_ * kColumns, cells_.end());
  ring_top_ = 0;
}

}  // namespace korvelan

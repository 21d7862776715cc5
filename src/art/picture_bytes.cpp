#include "art/picture_bytes.h"

namespace korvelan {

bool HasBareLineFeedsOnly(std::span<const std::uint8_t> start) {
  bool line_feed = false;
  const std::size_t end = start.size() < kPictureLookBytes ? start.size() : kPictureLookBytes;
  for (std::size_t i = 0; i < end; ++i) {
    if (start[i] == 0x1A) break;
    if (start[i] == '\r') return false;
    if (start[i] == '\n') line_feed = true;
  }
  return line_feed;
}

bool PackPictureLfNewLine(std::span<const std::uint8_t> start, std::optional<bool> forced) {
  return forced ? *forced : HasBareLineFeedsOnly(start);
}

}  // namespace korvelan

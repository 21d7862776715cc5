#include "pixels/animation.h"

#include <algorithm>

namespace korvelan {
namespace {

constexpr std::uint64_t kBitsPerByte = 10;

// Browsers and most viewers hold a frame of 0 or 1 hundredths for a tenth of a second.
constexpr std::uint16_t kShortestDelayCs = 2;

// Hundredths of a second, to the nearest, of a time in microseconds.
std::uint64_t Centiseconds(std::uint64_t us) { return (us + 5000) / 10000; }

}  // namespace

std::vector<DrawingFrame> DrawingFrames(std::uint64_t total_bytes, std::uint32_t baud,
                                        const DrawingPace& pace) {
  const std::uint64_t total_us = total_bytes * kBitsPerByte * 1000000 / baud;
  const std::uint64_t step_us = std::uint64_t{pace.frame_ms} * 1000;
  // Steps of frame_ms until the line time is covered; the last frame shows the whole.
  std::uint64_t steps = (total_us + step_us - 1) / step_us;
  const bool spread = steps + 1 > pace.max_frames;
  if (spread) steps = pace.max_frames - 1;
  std::vector<DrawingFrame> frames;
  frames.reserve(steps + 1);
  auto time_of = [&](std::uint64_t k) {
    if (k == steps) return total_us;
    return spread ? k * total_us / steps : k * step_us;
  };
  for (std::uint64_t k = 0; k <= steps; ++k) {
    const std::uint64_t t = time_of(k);
    const std::uint64_t bytes =
        k == steps ? total_bytes : std::min(total_bytes, t * baud / (kBitsPerByte * 1000000));
    const std::uint16_t delay =
        k == steps ? pace.final_hold_cs
                   : static_cast<std::uint16_t>(Centiseconds(time_of(k + 1)) - Centiseconds(t));
    // A step shorter than a viewer shows (the last bit of the line time) is no frame of its
    // own: the frame before it is shown that much longer.
    if (k < steps && delay < kShortestDelayCs) {
      if (!frames.empty()) frames.back().delay_cs += delay;
      continue;
    }
    frames.push_back({bytes, delay});
  }
  return frames;
}

std::optional<CellRect> ChangedCells(const Screen& before, const RasterStyle& before_style,
                                     const Screen& after, const RasterStyle& after_style,
                                     const Font& font) {
  int top = kRows, bottom = -1, left = kColumns, right = -1;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const Cell a = before.at(row, col), b = after.at(row, col);
      // Exact colours (--modern) are compared as they are: a cell whose unseen colour changed
      // is drawn again as it was, which costs a few pixels and never misses a change.
      if (LookOf(a, font, before_style) == LookOf(b, font, after_style) && a.fg == b.fg &&
          a.bg == b.bg) {
        continue;
      }
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, col);
      right = std::max(right, col);
    }
  }
  if (bottom < 0) return std::nullopt;
  return CellRect{top, left, bottom - top + 1, right - left + 1};
}

}  // namespace korvelan

#include "pixels/frame_palette.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>
#include <utility>

namespace korvelan {
namespace {

std::uint32_t Packed(const std::uint8_t* pixel) {
  return std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[2];
}

Rgb Unpacked(std::uint32_t colour) {
  return {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};
}

}  // namespace

IndexedColours IndexColours(std::span<const std::uint8_t> rgb, std::size_t max_colours) {
  assert(max_colours >= 1 && max_colours <= 256 && rgb.size() % 3 == 0);
  const std::size_t count = rgb.size() / 3;
  std::unordered_map<std::uint32_t, std::uint32_t> uses;  // colour: pixels of it
  for (std::size_t i = 0; i < count; ++i) ++uses[Packed(&rgb[i * 3])];

  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_use(uses.begin(), uses.end());
  IndexedColours out;
  out.exact = by_use.size() <= max_colours;
  if (!out.exact) {
    std::sort(by_use.begin(), by_use.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    by_use.resize(max_colours);
  }
  std::sort(by_use.begin(), by_use.end());
  // Each colour's index in the palette, the kept ones first, then each other as it is met.
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  for (const auto& [colour, n] : by_use) {
    index.emplace(colour, static_cast<std::uint8_t>(out.colours.size()));
    out.colours.push_back(Unpacked(colour));
  }
  if (out.colours.empty()) out.colours.push_back(Rgb{});
  auto nearest = [&](std::uint32_t colour) {
    const Rgb want = Unpacked(colour);
    std::size_t best = 0;
    int best_distance = PerceivedDistance(want, out.colours[0]);
    for (std::size_t k = 1; k < out.colours.size(); ++k) {
      const int d = PerceivedDistance(want, out.colours[k]);
      if (d < best_distance) {
        best = k;
        best_distance = d;
      }
    }
    return static_cast<std::uint8_t>(best);
  };
  out.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t colour = Packed(&rgb[i * 3]);
    auto it = index.find(colour);
    if (it == index.end()) it = index.emplace(colour, nearest(colour)).first;
    out.pixels[i] = it->second;
  }
  return out;
}

}  // namespace korvelan

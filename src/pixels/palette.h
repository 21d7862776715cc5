// The VGA's sixteen text colours, as its default DAC registers show them (brown is AA5500).
#pragma once

#include <array>
#include <cstdint>

namespace korvelan {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 16>;

// How far apart two colours look: the "redmean" weighting of the RGB distance (red and blue
// weighed by how red the pair is, green the most), a cheap and well-tried approximation of
// perceived difference that needs no conversion to a perceptual colour space. For any colour
// of three components 0-255 named r, g and b.
template <class Colour>
constexpr int PerceivedDistance(const Colour& a, const Colour& b) {
  const int mean_red = (a.r + b.r) / 2;
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return ((512 + mean_red) * dr * dr >> 8) + 4 * dg * dg + ((767 - mean_red) * db * db >> 8);
}

inline constexpr Palette kVgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

}  // namespace korvelan

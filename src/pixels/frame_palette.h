// The colours of an image of exact colours as an animated image holds them: a palette of at
// most 256 colours for each frame, made from the colours the frame itself uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pixels/palette.h"

namespace korvelan {

struct IndexedColours {
  std::vector<Rgb> colours;          // the palette, in increasing order of r, g, b
  std::vector<std::uint8_t> pixels;  // an index into `colours` for each pixel
  bool exact = true;                 // whether every pixel kept its colour
};

// `rgb` (3 bytes a pixel) as indices into a palette of at most `max_colours` (1-256): every
// colour it uses when they are that few. Past that, the `max_colours` colours that the most
// pixels use are kept (the fewer pixels a colour loses, the less the image changes; of two
// colours as used, the lower value), and each other colour is drawn in the kept colour nearest
// it by PerceivedDistance, the distance the terminal's renderer picks its nearest colours by.
IndexedColours IndexColours(std::span<const std::uint8_t> rgb, std::size_t max_colours = 256);

}  // namespace korvelan

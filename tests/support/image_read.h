// Images read back by the tests: a PNG row by row as RGB, and a GIF's frames composed one
// over the other, as a viewer of images shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvelan::testing {

struct PngInfo {
  int width = 0, height = 0;
  int bit_depth = 0, color_type = 0, palette_size = 0;
  std::string error;
};

// Calls `row(y, rgb)` for each row (3 bytes a pixel); false stops the reading.
PngInfo ReadPngRows(const std::string& path,
                    const std::function<bool(int y, const std::vector<std::uint8_t>& rgb)>& row);

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int delay_cs = 0;
  int own_colours = 0;  // the entries of the frame's own colour table; 0: the screen's
};
struct GifRead {
  int width = 0, height = 0;
  bool loops = false;  // the application block that repeats it
  std::vector<GifFrame> frames;
  std::string error;
};
// `each`, when given, sees every frame with the whole screen after it (3 bytes a pixel).
using GifFrameSeen = std::function<void(std::size_t index, const GifFrame& frame,
                                        const std::vector<std::uint8_t>& canvas_rgb)>;
GifRead ReadGif(const std::string& path, const GifFrameSeen& each = {});

}  // namespace korvelan::testing

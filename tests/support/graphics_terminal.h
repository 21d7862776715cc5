// A model of a graphics terminal for the tests: a window of cells and pixels that takes
// cursor positioning, screen erase (in the background colour set), Kitty graphics commands
// (uncompressed RGB: transmit, frames, edits, placement, frame choice, delete) and sixel
// strings, and shows the pixels a person would see. Written from the protocols' descriptions, apart
// from the viewer's encoders, so that the encoders are checked by what they make a terminal show.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvelan::testing {

struct Pixel {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Pixel&) const = default;
};

// The window's own background, as xterm's (white): what an erase after SGR 0 leaves.
inline constexpr Pixel kDefaultBackground{255, 255, 255};

class GraphicsTerminal {
 public:
  GraphicsTerminal(int cols, int rows, int cell_width, int cell_height);

  void Feed(std::string_view bytes);
  // Sixel: the colour registers the terminal has; a string that names one beyond is an error.
  void SetColourRegisters(int registers) { colour_registers_ = registers; }
  // What the window shows at (x, y): a placed Kitty image over the sixel and text layer.
  Pixel At(int x, int y) const;
  int width() const { return cols_ * cell_width_; }
  int height() const { return rows_ * cell_height_; }
  std::size_t images() const { return images_.size(); }
  std::string error() const { return error_; }  // the first command the model could not read

 private:
  struct Image {
    int width = 0, height = 0;
    std::vector<std::vector<Pixel>> frames;  // each width x height
    std::size_t shown = 0;                   // index of the frame shown
    bool placed = false;
    int col = 0, row = 0;
  };
  void Kitty(std::string_view body);
  void Sixel(std::string_view body);
  void Sgr(std::string_view params);
  void Fail(std::string what);

  int cols_, rows_, cell_width_, cell_height_;
  int cursor_row_ = 0, cursor_col_ = 0;
  int colour_registers_ = 256;
  Pixel erase_colour_ = kDefaultBackground;
  std::vector<Pixel> canvas_;  // the text layer's background and the sixel pixels over it
  std::map<std::uint32_t, Image> images_;
  std::string pending_payload_;  // a Kitty command arriving in chunks
  std::string pending_keys_;
  std::string error_;
  std::string partial_;  // bytes of a sequence not yet complete
};

}  // namespace korvelan::testing

// The screen drawn as an image in a graphics terminal: the VGA's own pixels (the font, 8 or 9
// pixels a cell, the palette, the blink phases), scaled by a whole factor and centred in the
// window. Like the text renderer, the painter remembers what the terminal shows and sends
// only what changed:
//   Kitty: the screen is one image of two frames, one per blink phase, in 24-bit colour (the
//   exact colours of --modern too); a change writes the changed rows of cells into both
//   frames, and a blink only switches the frame shown.
//   Sixel: the rows of pixels that changed, from a terminal cell boundary, drawn over what
//   is there, in the VGA's 16 colours (a cell's exact colour shows as its attribute's); a
//   blink redraws the bands of the blinking cells.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pixels/font.h"
#include "pixels/rasterizer.h"
#include "vga/screen.h"

namespace korvelan {

enum class PixelProtocol : std::uint8_t { kKitty, kSixel };

// The terminal's text area: cells, and pixels of the whole area.
struct PixelWindow {
  int cols = 0, rows = 0;
  int width = 0, height = 0;
};

// Where the image goes: `scale` 0 when it does not fit (`why` says how).
struct PixelLayout {
  int scale = 0;
  int cell_width = 0, cell_height = 0;  // one terminal cell, in pixels
  int origin_col = 0, origin_row = 0;   // the terminal cell of the image's top left, 0-based
  int width = 0, height = 0;            // the image as placed, in pixels
  std::string why;
};

// The largest whole scale at which an image of `width` x `height` fits the window (and the
// protocol's limits, 0 when none), centred to the cell. Sixel keeps the window's last row
// free: an image reaching it scrolls the terminal.
PixelLayout PlanPixelLayout(PixelWindow window, int width, int height, PixelProtocol protocol,
                            int max_width = 0, int max_height = 0);

class PixelPainter {
 public:
  // Deflate in the zlib format, for Kitty's payloads (the host has the library); nothing:
  // payloads go uncompressed.
  using Compressor = std::function<std::string(std::string_view)>;
  static constexpr std::uint32_t kImageId = 1;

  PixelPainter(PixelProtocol protocol, const Font& font, int cell_width,
               Compressor compress = nullptr);

  // The window; false when the screen cannot be shown in it. The next frame repaints all.
  bool Resize(PixelWindow window, int max_width = 0, int max_height = 0);
  // Appends what brings the terminal from the last frame to `screen`.
  void Render(const Screen& screen, bool blink_enabled, bool blink_on_phase,
              bool bright_backgrounds, std::string& out);
  // Appends what takes the image off the terminal.
  void Leave(std::string& out);

  PixelProtocol protocol() const { return protocol_; }
  const PixelLayout& layout() const { return layout_; }
  // The bytes sent since the painter was made.
  std::size_t sent() const { return sent_; }

 private:
  void RenderKitty(const Screen& screen, const RasterStyle& style, bool blink_on_phase,
                   std::string& out);
  void RenderSixel(const Screen& screen, const RasterStyle& style, std::string& out);
  // The cells of rows `first_row` to `last_row` and columns `first_col` to `last_col` in
  // `phase`, scaled, as 24-bit RGB (exact colours included; compressed when a compressor is
  // given); `width` and `height` get its size.
  std::string KittyRgb(const Screen& screen, RasterStyle style, bool phase, int first_row,
                       int last_row, int first_col, int last_col, int& width, int& height) const;
  void MoveTo(int row, int col, std::string& out) const;

  PixelProtocol protocol_;
  const Font& font_;
  int cell_width_;
  Compressor compress_;
  PixelLayout layout_;
  bool valid_ = false;
  Screen shown_;
  bool shown_blink_enabled_ = true;
  bool shown_phase_ = true;
  IndexedImage shown_pixels_;  // sixel: what the terminal shows, before scaling
  std::size_t sent_ = 0;
};

}  // namespace korvelan

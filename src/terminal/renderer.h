// The Screen shown on a host terminal as a VGA text screen shows it: CP437 glyphs as UTF-8,
// the VGA palette in 24-bit colour, the nearest of 256, or the 16 ANSI colours, blinking
// cells blinking. The renderer remembers what the terminal shows and sends only cells whose
// look changed, with SGR only where a colour changes; it never relies on the terminal's wrap
// or scroll.
//
// A terminal smaller than 80 x 25 shows the bottom rows (row 25, the prompt row, stays in
// its last row) and the left columns; a larger one shows the screen at its top left.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vga/screen.h"

namespace korvelan {

enum class ColorMode : std::uint8_t { k16, k256, kTrueColor };

struct TermSize {
  int rows = kRows;
  int cols = kColumns;
};

// What the renderer has sent since it was made.
struct RenderStats {
  std::size_t cells = 0;  // cells sent
  std::size_t sgr = 0;    // colour changes sent
  std::size_t moves = 0;  // cursor positionings sent
};

class Renderer {
 public:
  explicit Renderer(ColorMode mode = ColorMode::kTrueColor) : mode_(mode) {}

  // The terminal's size; the next frame repaints everything.
  void Resize(TermSize size);
  // Appends to `out` what brings the terminal from the last frame to `screen`. With blink
  // enabled, attribute bit 7 blinks: in the off phase the glyph is drawn in its background.
  void Render(const Screen& screen, bool blink_enabled, bool blink_on_phase, std::string& out);

  // iCE colours: attribute bit 7 selects a bright background (colours 8-15), as a VGA shows
  // it with blinking off, whatever the console's blink setting; nothing blinks. A change
  // repaints the next frame.
  void SetBrightBackgrounds(bool on);
  bool bright_backgrounds() const { return bright_backgrounds_; }
  // Whether `screen` has cells that blink as this renderer draws them (the host's blink timer
  // runs only then).
  bool Blinks(const Screen& screen, bool blink_enabled) const {
    return blink_enabled && !bright_backgrounds_ && HasBlinkingCells(screen);
  }

  // Where the final screen ends on the terminal, so that the host cursor can stand below it.
  int last_row() const { return visible_rows(); }
  const RenderStats& stats() const { return stats_; }
  // The size of the terminal when a frame was last drawn cut to it (smaller than 80 x 25).
  const std::optional<TermSize>& cut_size() const { return cut_size_; }

  static bool HasBlinkingCells(const Screen& screen);
  // The terminal's colour for a VGA colour index, as the renderer sends it in `mode`.
  static std::string ForegroundSgr(ColorMode mode, int vga_index);
  static std::string BackgroundSgr(ColorMode mode, int vga_index);
  // The same for an exact colour (see Cell): itself in 24-bit colour, else the nearest of
  // xterm's cube and greys, or of the 16 VGA colours.
  static std::string ExactSgr(ColorMode mode, std::uint32_t exact, bool background);

 private:
  int visible_rows() const { return size_.rows < kRows ? size_.rows : kRows; }
  int visible_cols() const { return size_.cols < kColumns ? size_.cols : kColumns; }

  ColorMode mode_;
  TermSize size_{};
  bool valid_ = false;
  bool bright_backgrounds_ = false;
  // What the terminal shows in each cell: the glyph, and the colours as drawn (a blinking
  // cell in its off phase in its background colour) in `fg` and `bg`, each a VGA index or
  // an exact colour.
  std::array<Cell, kCells> shown_{};
  int cur_row_ = -1, cur_col_ = -1;
  static constexpr std::uint32_t kNoColour = 0xFFFFFFFF;
  std::uint32_t fg_ = kNoColour, bg_ = kNoColour;
  RenderStats stats_;
  std::optional<TermSize> cut_size_;
};

}  // namespace korvelan

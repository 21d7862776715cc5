// Text cells as the VGA draws them in pixels: each cell 8 or 9 pixels wide and 16 high, its
// glyph in its foreground colour on its background, no cursor. Pixels are palette indices
// (0-15, one byte each); the palette is applied apart (ToRgb), so that an indexed image can be
// written as it is and a true-colour one made from the same rows.
//
// A picture is drawn one text row at a time and one pixel row at a time, so a tall picture
// (the rows it scrolled off, then its final screen) needs no more memory than one row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pixels/font.h"
#include "pixels/palette.h"
#include "vga/screen.h"

namespace korvelan {

struct RasterStyle {
  // 9: the VGA's text mode, the ninth column of C0h-DFh repeating the eighth, blank for the
  // rest; 8: the glyphs as they are.
  int cell_width = 9;
  // Attribute bit 7: true, it blinks (the background is colours 0-7); false, it selects a
  // bright background (8-15) and nothing blinks, as iCE colours.
  bool blink_enabled = true;
  // The phase blinking cells are drawn in: on shows their glyph, off only their background.
  bool blink_on_phase = true;
};

// The colours a cell is drawn in, as palette indices.
struct CellInk {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool operator==(const CellInk&) const = default;
};
CellInk InkOf(Cell cell, const RasterStyle& style);

// What a cell shows: its glyph in its colours, or, when no pixel of it is lit or its colours
// are the same, its background alone. Cells of the same look draw the same pixels.
struct CellLook {
  std::uint8_t ch = 0;
  CellInk ink;
  bool operator==(const CellLook&) const = default;
};
CellLook LookOf(Cell cell, const Font& font, const RasterStyle& style);

// Whether a cell looks different in the two blink phases (a blank that blinks does not).
bool Blinks(Cell cell, const Font& font, const RasterStyle& style);
bool AnyBlinks(std::span<const Cell> cells, const Font& font, const RasterStyle& style);

inline int PixelWidth(int columns, const RasterStyle& style) { return columns * style.cell_width; }

// Pixel row `glyph_row` (0-15) of a text row of cells into `out`, which holds
// PixelWidth(cells.size()) indices.
void RasterizePixelRow(std::span<const Cell> cells, int glyph_row, const Font& font,
                       const RasterStyle& style, std::span<std::uint8_t> out);

// All 16 pixel rows of a text row, one after the other, into `out` (16 x PixelWidth).
void RasterizeTextRow(std::span<const Cell> cells, const Font& font, const RasterStyle& style,
                      std::span<std::uint8_t> out);

// The palette indices that the pixels of `cells` take, as RasterizePixelRow draws them: bit i
// set for index i. An image of few colours can then be written with fewer bits a pixel.
std::uint16_t ColoursUsed(std::span<const Cell> cells, const Font& font, const RasterStyle& style);

// A whole image of indices, top row first.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width x height
  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// The 80 x 25 screen: 720 (or 640) x 400 pixels.
IndexedImage RasterizeScreen(const Screen& screen, const Font& font, const RasterStyle& style);

// Whether any cell has an exact colour (--modern), which only a true-colour image can show.
bool AnyExactColour(std::span<const Cell> cells);

// Pixel row `glyph_row` as 24-bit pixels (r, g, b bytes, 3 x PixelWidth of them): the cells'
// exact colours where they have them, `palette`'s colours of their ink elsewhere.
void RasterizePixelRowRgb(std::span<const Cell> cells, int glyph_row, const Font& font,
                          const RasterStyle& style, const Palette& palette,
                          std::span<std::uint8_t> rgb);

// Indices to 24-bit pixels (r, g, b bytes) through `palette`; `rgb` holds 3 x indices.size().
void ToRgb(std::span<const std::uint8_t> indices, const Palette& palette,
           std::span<std::uint8_t> rgb);

}  // namespace korvelan

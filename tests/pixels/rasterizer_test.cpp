// Cells to VGA pixels: the glyph's bits in the cell's colours, the ninth column, the blink
// phases and bright backgrounds, checked pixel by pixel against a font of known rows.
#include "pixels/rasterizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvelan {
namespace {

// Every glyph row different, both end bits set in some rows and clear in others.
Font PatternFont() {
  Font font;
  for (int code = 0; code < kGlyphCount; ++code) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      font.glyphs[code][row] = static_cast<std::uint8_t>(code * 13 + row * 29 + 3);
    }
  }
  return font;
}

bool Lit(const Font& font, std::uint8_t ch, int row, int x) {
  return (font.glyphs[ch][row] >> (7 - x)) & 1;
}

std::vector<std::uint8_t> Row(const std::vector<Cell>& cells, int glyph_row, const Font& font,
                              const RasterStyle& style) {
  std::vector<std::uint8_t> out(PixelWidth(int(cells.size()), style), 0xAA);
  RasterizePixelRow(cells, glyph_row, font, style, out);
  return out;
}

TEST(RasterizerTest, CellColoursByBlinkSettingAndPhase) {
  struct Case {
    std::uint8_t attr;
    bool blink_enabled;
    bool on_phase;
    CellInk ink;
  };
  const Case cases[] = {
      {0x1E, true, true, {14, 1}},   {0x1E, true, false, {14, 1}},  // no blink bit
      {0x9E, true, true, {14, 1}},   {0x9E, true, false, {1, 1}},   // blinking: hidden when off
      {0xF0, true, false, {7, 7}},   {0x9E, false, true, {14, 9}},  // bright background
      {0x9E, false, false, {14, 9}}, {0xFF, false, true, {15, 15}},
      {0x70, false, true, {0, 7}},   {0x07, true, true, {7, 0}},
  };
  for (const Case& c : cases) {
    const RasterStyle style{
        .cell_width = 9, .blink_enabled = c.blink_enabled, .blink_on_phase = c.on_phase};
    EXPECT_EQ(InkOf(Cell{'A', c.attr}, style), c.ink)
        << std::hex << int(c.attr) << " blink " << c.blink_enabled << " on " << c.on_phase;
  }
  // A cell blinks where its two phases look different: a lit glyph in a colour of its own.
  Font font;
  font.glyphs['A'][4] = 0x18;
  struct Blink {
    Cell cell;
    bool blink_enabled;
    bool blinks;
  };
  const Blink blinks[] = {
      {{'A', 0x8F}, true, true},  {{'A', 0x8F}, false, false},  // iCE: a bright background
      {{'A', 0x0F}, true, false}, {{' ', 0x8F}, true, false},   // a blank blinking: no change
      {{'A', 0x88}, true, true},  {{'A', 0x80}, true, false},   // black on black
      {{'A', 0xF7}, true, false},  // light grey on the background 7: the same colour
  };
  for (const Blink& b : blinks) {
    EXPECT_EQ(Blinks(b.cell, font, RasterStyle{.blink_enabled = b.blink_enabled}), b.blinks)
        << b.cell.ch << std::hex << int(b.cell.attr);
  }
}

TEST(RasterizerTest, EveryGlyphRowInBothWidths) {
  const Font font = PatternFont();
  std::vector<Cell> cells;
  for (int ch = 0; ch < 256; ++ch) {
    cells.push_back(Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(ch * 5)});
  }
  for (int width : {8, 9}) {
    const RasterStyle style{.cell_width = width, .blink_enabled = false};
    for (int row = 0; row < kGlyphHeight; ++row) {
      const std::vector<std::uint8_t> pixels = Row(cells, row, font, style);
      ASSERT_EQ(pixels.size(), 256u * width);
      for (int ch = 0; ch < 256; ++ch) {
        const int fg = cells[ch].attr & 15, bg = cells[ch].attr >> 4;
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(pixels[ch * width + x], Lit(font, ch, row, x) ? fg : bg)
              << "width " << width << " char " << ch << " row " << row << " x " << x;
        }
      }
    }
  }
}

// The ninth column repeats the eighth for C0h-DFh only; elsewhere it is background.
TEST(RasterizerTest, TheNinthColumnContinuesOnlyTheLineDrawingCharacters) {
  Font font;
  for (auto& glyph : font.glyphs) glyph.fill(0xFF);  // every eighth column lit
  struct Case {
    std::uint8_t ch;
    bool continues;
  };
  const Case cases[] = {{0xBF, false}, {0xC0, true},  {0xC4, true},  {0xDB, true},
                        {0xDF, true},  {0xE0, false}, {0xB3, false}, {'A', false}};
  const RasterStyle style{.cell_width = 9};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> pixels = Row({Cell{c.ch, 0x4E}}, 3, font, style);
    EXPECT_EQ(pixels[7], 14) << std::hex << int(c.ch);
    EXPECT_EQ(pixels[8], c.continues ? 14 : 4) << std::hex << int(c.ch);
  }
  // A line-drawing glyph whose eighth column is dark in a row leaves the ninth dark there.
  font.glyphs[0xC4][3] = 0xFE;
  EXPECT_EQ(Row({Cell{0xC4, 0x4E}}, 3, font, style)[8], 4);
  // In the off phase a blinking line-drawing cell is background in all nine columns.
  font.glyphs[0xC4][3] = 0xFF;
  const std::vector<std::uint8_t> off =
      Row({Cell{0xC4, 0xCE}}, 3, font, RasterStyle{.cell_width = 9, .blink_on_phase = false});
  EXPECT_EQ(off, std::vector<std::uint8_t>(9, 4));
}

TEST(RasterizerTest, TheScreenIs80By25CellsOf16Rows) {
  const Font font = PatternFont();
  Screen screen;
  for (int i = 0; i < kCells; ++i) {
    screen.cells()[i] = Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i)};
  }
  screen.cursor = Cursor{3, 3, true};  // never drawn
  for (int width : {8, 9}) {
    const RasterStyle style{.cell_width = width, .blink_enabled = true, .blink_on_phase = false};
    const IndexedImage image = RasterizeScreen(screen, font, style);
    ASSERT_EQ(image.width, 80 * width);
    ASSERT_EQ(image.height, 400);
    ASSERT_EQ(image.pixels.size(), std::size_t(80 * width) * 400);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int row = y / 16, col = x / width, gx = x % width;
        const Cell cell = screen.at(row, col);
        const CellInk ink = InkOf(cell, style);
        bool lit = gx < 8 ? Lit(font, cell.ch, y % 16, gx)
                          : cell.ch >= 0xC0 && cell.ch <= 0xDF && Lit(font, cell.ch, y % 16, 7);
        ASSERT_EQ(image.at(x, y), lit ? ink.foreground : ink.background)
            << "width " << width << " x " << x << " y " << y;
      }
    }
  }
}

TEST(RasterizerTest, TextRowsStackTheirPixelRows) {
  const Font font = PatternFont();
  const std::vector<Cell> cells = {Cell{'K', 0x17}, Cell{0xC9, 0x2F}};
  const RasterStyle style{};
  std::vector<std::uint8_t> stacked(16 * PixelWidth(2, style));
  RasterizeTextRow(cells, font, style, stacked);
  for (int y = 0; y < 16; ++y) {
    const std::vector<std::uint8_t> row = Row(cells, y, font, style);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), stacked.begin() + y * 18)) << y;
  }
}

// The colours a row's pixels take: a glyph's foreground only where it lights a pixel, its
// background only where it leaves one dark.
TEST(RasterizerTest, TheColoursARowUses) {
  Font font;
  font.glyphs['#'].fill(0xFF);  // every pixel of the eight lit
  font.glyphs['.'][5] = 0x10;
  font.glyphs[0xDB].fill(0xFF);  // and its ninth column too
  struct Case {
    std::vector<Cell> cells;
    int width;
    std::uint16_t used;
  };
  const Case cases[] = {
      {{Cell{' ', 0x1E}}, 9, 1u << 1},             // blank: the background alone
      {{Cell{'.', 0x1E}}, 9, 1u << 1 | 1u << 14},  // a dot: both
      {{Cell{'#', 0x1E}}, 8, 1u << 14},            // full in 8 columns
      {{Cell{'#', 0x1E}}, 9, 1u << 1 | 1u << 14},  // its ninth column dark
      {{Cell{0xDB, 0x1E}}, 9, 1u << 14},           // C0h-DFh fill the ninth too
      {{Cell{'.', 0x9E}}, 9, 1u << 1 | 1u << 14},  // blinking, drawn in its visible phase
      {{Cell{' ', 0x07}, Cell{'.', 0x4C}}, 8, 1u << 0 | 1u << 4 | 1u << 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColoursUsed(c.cells, font, RasterStyle{.cell_width = c.width}), c.used)
        << std::hex << int(c.cells.back().ch) << " width " << c.width;
  }
  EXPECT_EQ(
      ColoursUsed(std::vector<Cell>{Cell{'.', 0x9E}}, font, RasterStyle{.blink_on_phase = false}),
      1u << 1)
      << "hidden: the background alone";
}

// --modern's exact colours take the place of the attribute's; the glyph, the ninth column and
// the blink still come from the character and the attribute.
TEST(RasterizerTest, TrueColourRowsTakeExactColoursWhereCellsHaveThem) {
  Font font;
  for (int row = 0; row < kGlyphHeight; ++row) font.glyphs[0xC4][row] = 0x81;  // both edges
  const std::uint32_t teal = ExactColour(0, 0x80, 0x80), rose = ExactColour(0xFF, 0x66, 0x99);
  struct Case {
    Cell cell;
    bool on_phase;
    Rgb left, middle, ninth;  // pixels 0, 3 and 8
  };
  const Rgb red = kVgaPalette[4], blue = kVgaPalette[1], yellow = kVgaPalette[14];
  const Rgb teal_rgb{0, 0x80, 0x80}, rose_rgb{0xFF, 0x66, 0x99};
  const Case cases[] = {
      {{0xC4, 0x1E}, true, yellow, blue, yellow},                          // attribute colours
      {{0xC4, 0x1E, 0, teal, 0}, true, teal_rgb, blue, teal_rgb},          // an exact foreground
      {{0xC4, 0x1E, 0, 0, rose}, true, yellow, rose_rgb, yellow},          // an exact background
      {{0xC4, 0x9E, 0, teal, rose}, true, teal_rgb, rose_rgb, teal_rgb},   // blinking, on
      {{0xC4, 0x9E, 0, teal, rose}, false, rose_rgb, rose_rgb, rose_rgb},  // off: background
      {{0xC4, 0x4E, 0, 0, 0}, true, yellow, red, yellow},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rgb(27);
    RasterizePixelRowRgb(std::span(&c.cell, 1), 5, font,
                         RasterStyle{.cell_width = 9, .blink_on_phase = c.on_phase}, kVgaPalette,
                         rgb);
    auto at = [&](int x) { return Rgb{rgb[x * 3], rgb[x * 3 + 1], rgb[x * 3 + 2]}; };
    EXPECT_EQ(at(0), c.left) << std::hex << c.cell.fg << " " << c.cell.bg << " " << c.on_phase;
    EXPECT_EQ(at(3), c.middle);
    EXPECT_EQ(at(8), c.ninth);
  }
  EXPECT_TRUE(AnyExactColour(std::vector<Cell>{Cell{}, Cell{'x', 7, 0, 0, rose}}));
  EXPECT_FALSE(AnyExactColour(std::vector<Cell>{Cell{}, Cell{'x', 0x9F}}));
}

TEST(RasterizerTest, IndicesToTheVgaColours) {
  const std::vector<std::uint8_t> indices = {0, 6, 8, 15};
  std::vector<std::uint8_t> rgb(12);
  ToRgb(indices, kVgaPalette, rgb);
  EXPECT_EQ(
      rgb, (std::vector<std::uint8_t>{0, 0, 0, 0xAA, 0x55, 0, 0x55, 0x55, 0x55, 0xFF, 0xFF, 0xFF}));
  Font font;
  font.glyphs['x'][8] = 0x42;
  EXPECT_TRUE(AnyBlinks(std::vector<Cell>{Cell{}, Cell{'x', 0x8F}}, font, RasterStyle{}));
  EXPECT_FALSE(AnyBlinks(std::vector<Cell>{Cell{}, Cell{'x', 0x8F}}, font,
                         RasterStyle{.blink_enabled = false}));
}

}  // namespace
}  // namespace korvelan

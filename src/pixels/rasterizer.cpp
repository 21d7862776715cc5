#include "pixels/rasterizer.h"

#include <algorithm>
#include <cassert>

namespace korvelan {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;

// The line-drawing characters, whose ninth column continues the eighth so that their lines
// join across cells.
bool ExtendsIntoNinthColumn(std::uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

}  // namespace

CellInk InkOf(Cell cell, const RasterStyle& style) {
  const auto foreground = static_cast<std::uint8_t>(cell.attr & 0x0F);
  if (!style.blink_enabled) return {foreground, static_cast<std::uint8_t>(cell.attr >> 4)};
  const auto background = static_cast<std::uint8_t>((cell.attr >> 4) & 0x07);
  const bool hidden = (cell.attr & kBlinkBit) && !style.blink_on_phase;
  return {hidden ? background : foreground, background};
}

CellLook LookOf(Cell cell, const Font& font, const RasterStyle& style) {
  const CellInk ink = InkOf(cell, style);
  const Glyph& glyph = font.glyphs[cell.ch];
  const bool blank =
      std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
  if (blank || ink.foreground == ink.background) return {0, {ink.background, ink.background}};
  return {cell.ch, ink};
}

bool Blinks(Cell cell, const Font& font, const RasterStyle& style) {
  if (!style.blink_enabled || !(cell.attr & kBlinkBit)) return false;
  RasterStyle on = style, off = style;
  on.blink_on_phase = true;
  off.blink_on_phase = false;
  return LookOf(cell, font, on) != LookOf(cell, font, off);
}

bool AnyBlinks(std::span<const Cell> cells, const Font& font, const RasterStyle& style) {
  for (const Cell& cell : cells) {
    if (Blinks(cell, font, style)) return true;
  }
  return false;
}

void RasterizePixelRow(std::span<const Cell> cells, int glyph_row, const Font& font,
                       const RasterStyle& style, std::span<std::uint8_t> out) {
  assert(glyph_row >= 0 && glyph_row < kGlyphHeight);
  assert(style.cell_width == 8 || style.cell_width == 9);
  assert(out.size() >= static_cast<std::size_t>(PixelWidth(int(cells.size()), style)));
  std::uint8_t* pixel = out.data();
  const bool ninth = style.cell_width == 9;
  for (const Cell& cell : cells) {
    const CellInk ink = InkOf(cell, style);
    const unsigned bits = font.glyphs[cell.ch][glyph_row];
    // Without branches: the background, turned into the foreground where a bit is lit.
    const std::uint8_t turn = ink.foreground ^ ink.background;
    for (int x = 0; x < kGlyphWidth; ++x) {
      const auto lit = static_cast<std::uint8_t>(0 - ((bits >> (7 - x)) & 1u));
      pixel[x] = ink.background ^ (turn & lit);
    }
    pixel += kGlyphWidth;
    if (ninth) {
      const bool lit = ExtendsIntoNinthColumn(cell.ch) && (bits & 0x01);
      *pixel++ = lit ? ink.foreground : ink.background;
    }
  }
}

std::uint16_t ColoursUsed(std::span<const Cell> cells, const Font& font, const RasterStyle& style) {
  std::uint16_t used = 0;
  for (const Cell& cell : cells) {
    unsigned any = 0, all = 0xFF;
    for (const std::uint8_t row : font.glyphs[cell.ch]) {
      any |= row;
      all &= row;
    }
    bool lit = any != 0, dark = all != 0xFF;
    if (style.cell_width == 9) {
      const bool continues = ExtendsIntoNinthColumn(cell.ch);
      dark = dark || !(continues && (all & 1));
    }
    const CellInk ink = InkOf(cell, style);
    if (lit) used |= static_cast<std::uint16_t>(1u << ink.foreground);
    if (dark) used |= static_cast<std::uint16_t>(1u << ink.background);
  }
  return used;
}

void RasterizeTextRow(std::span<const Cell> cells, const Font& font, const RasterStyle& style,
                      std::span<std::uint8_t> out) {
  const std::size_t width = PixelWidth(int(cells.size()), style);
  for (int y = 0; y < kGlyphHeight; ++y) {
    RasterizePixelRow(cells, y, font, style, out.subspan(y * width, width));
  }
}

IndexedImage RasterizeScreen(const Screen& screen, const Font& font, const RasterStyle& style) {
  IndexedImage image;
  image.width = PixelWidth(kColumns, style);
  image.height = kRows * kGlyphHeight;
  image.pixels.resize(std::size_t(image.width) * image.height);
  const std::size_t text_row_pixels = std::size_t(image.width) * kGlyphHeight;
  for (int row = 0; row < kRows; ++row) {
    RasterizeTextRow(std::span(screen.cells()).subspan(row * kColumns, kColumns), font, style,
                     std::span(image.pixels).subspan(row * text_row_pixels, text_row_pixels));
  }
  return image;
}

bool AnyExactColour(std::span<const Cell> cells) {
  return std::any_of(cells.begin(), cells.end(),
                     [](const Cell& cell) { return cell.has_exact_colour(); });
}

void RasterizePixelRowRgb(std::span<const Cell> cells, int glyph_row, const Font& font,
                          const RasterStyle& style, const Palette& palette,
                          std::span<std::uint8_t> rgb) {
  assert(rgb.size() >= std::size_t(PixelWidth(int(cells.size()), style)) * 3);
  // The glyph's pixels as they are drawn: 0 background, 1 foreground.
  Cell lit_cell{};
  std::uint8_t* out = rgb.data();
  for (const Cell& cell : cells) {
    const CellInk ink = InkOf(cell, style);
    const bool hidden = style.blink_enabled && (cell.attr & kBlinkBit) && !style.blink_on_phase;
    auto exact = [](std::uint32_t colour) {
      const std::uint32_t c = ExactRgb(colour);
      return Rgb{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
    };
    const Rgb bg = HasExactColour(cell.bg) ? exact(cell.bg) : palette[ink.background];
    const Rgb fg = hidden ? bg : HasExactColour(cell.fg) ? exact(cell.fg) : palette[ink.foreground];
    lit_cell.ch = cell.ch;
    lit_cell.attr = 0x01;  // foreground 1 on background 0: which pixels are lit
    std::uint8_t pixels[9];
    RasterizePixelRow(std::span(&lit_cell, 1), glyph_row, font,
                      RasterStyle{.cell_width = style.cell_width, .blink_enabled = false}, pixels);
    for (int x = 0; x < style.cell_width; ++x) {
      const Rgb& c = pixels[x] ? fg : bg;
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  }
}

void ToRgb(std::span<const std::uint8_t> indices, const Palette& palette,
           std::span<std::uint8_t> rgb) {
  assert(rgb.size() >= indices.size() * 3);
  std::uint8_t* out = rgb.data();
  for (std::uint8_t index : indices) {
    const Rgb& c = palette[index & 0x0F];
    *out++ = c.r;
    *out++ = c.g;
    *out++ = c.b;
  }
}

}  // namespace korvelan

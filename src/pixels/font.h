// The VGA text font: 256 glyphs of 8 x 16 pixels in code-page-437 order. It is read at run
// time from the distribution's console font (a PSF file, handed in as bytes); the four glyphs
// in which that font departs from the VGA's ROM are drawn here, in redrawn_glyphs.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvelan {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
inline constexpr int kGlyphCount = 256;

// One glyph's rows, top first; bit 7 of a row is its leftmost pixel.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

struct Font {
  std::array<Glyph, kGlyphCount> glyphs{};
  bool operator==(const Font&) const = default;
};

struct FontParse {
  std::optional<Font> font;
  std::string error;  // why there is no font
};

// A PSF font (version 1 or 2, uncompressed) of glyphs 8 pixels wide and 16 high, with at
// least 256 of them; the first 256 are taken in the file's order.
FontParse ParsePsfFont(std::span<const std::uint8_t> bytes);

// The codes whose VGA glyph the console font draws differently, and the VGA's drawing of each.
struct RedrawnGlyph {
  std::uint8_t code;
  Glyph glyph;
};
std::span<const RedrawnGlyph> RedrawnGlyphs();

// The console font with the VGA's own drawing of the glyphs above.
Font VgaFontFrom(Font console_font);

}  // namespace korvelan

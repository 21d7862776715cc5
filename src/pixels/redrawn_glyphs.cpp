// The four glyphs in which the console font departs from the VGA's, drawn as the VGA draws
// them: '#' a lit pixel, '.' a dark one, sixteen rows of eight.
#include <array>
#include <string_view>

#include "pixels/font.h"

namespace korvelan {
namespace {

using Drawing = std::array<std::string_view, kGlyphHeight>;

consteval Glyph FromDrawing(const Drawing& rows) {
  Glyph glyph{};
  for (int r = 0; r < kGlyphHeight; ++r) {
    if (rows[r].size() != kGlyphWidth) throw "a glyph row is 8 pixels";
    std::uint8_t bits = 0;
    for (int c = 0; c < kGlyphWidth; ++c) {
      if (rows[r][c] == '#') {
        bits |= static_cast<std::uint8_t>(0x80 >> c);
      } else if (rows[r][c] != '.') {
        throw "a glyph is drawn in '#' and '.'";
      }
    }
    glyph[r] = bits;
  }
  return glyph;
}

// The hyphen: a bar of seven pixels, one longer than the console font's, at the height of the
// minus sign's bar.
constexpr Drawing kHyphen = {
    "........", "........", "........", "........", "........", "........", "........", "#######.",
    "........", "........", "........", "........", "........", "........", "........", "........",
};

// The zero: an oval as wide as the cell's eight columns, with a dot of two by two pixels at
// its centre (where the console font has a slash in seven columns).
constexpr Drawing kZero = {
    "........", "........", "..####..", ".##..##.", "##....##", "##....##", "##.##.##", "##.##.##",
    "##....##", "##....##", ".##..##.", "..####..", "........", "........", "........", "........",
};

// The at sign: one row shorter than the console font's, starting a row lower, with two plain
// rows of the ring above its three rows of the inner stroke.
constexpr Drawing kAt = {
    "........", "........", "........", ".#####..", "##...##.", "##...##.", "##.####.", "##.####.",
    "##.####.", "##.###..", "##......", ".#####..", "........", "........", "........", "........",
};

// The top half of the integral sign: the hook two rows deep (one less than the console
// font's), then the stem down to the glyph's foot, where the bottom half goes on.
constexpr Drawing kIntegralTop = {
    "........", "........", "....###.", "...##.##", "...##.##", "...##...", "...##...", "...##...",
    "...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...",
};

constexpr std::array<RedrawnGlyph, 4> kRedrawn = {{
    {0x2D, FromDrawing(kHyphen)},
    {0x30, FromDrawing(kZero)},
    {0x40, FromDrawing(kAt)},
    {0xF4, FromDrawing(kIntegralTop)},
}};

}  // namespace

std::span<const RedrawnGlyph> RedrawnGlyphs() { return kRedrawn; }

}  // namespace korvelan

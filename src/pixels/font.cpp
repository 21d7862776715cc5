#include "pixels/font.h"

#include <cstddef>

namespace korvelan {
namespace {

std::uint32_t LittleEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The header fields that matter here, from either version of the format.
struct PsfLayout {
  std::size_t glyphs_at = 0;
  std::size_t glyph_count = 0;
  std::size_t glyph_bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::optional<PsfLayout> ReadLayout(std::span<const std::uint8_t> b, std::string& error) {
  constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
  constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
  if (b.size() >= 4 && b[0] == kPsf1Magic[0] && b[1] == kPsf1Magic[1]) {
    constexpr std::uint8_t kMode512 = 0x01;
    return PsfLayout{.glyphs_at = 4,
                     .glyph_count = (b[2] & kMode512) ? 512u : 256u,
                     .glyph_bytes = b[3],
                     .width = 8,
                     .height = b[3]};
  }
  if (b.size() >= 32 && b[0] == kPsf2Magic[0] && b[1] == kPsf2Magic[1] && b[2] == kPsf2Magic[2] &&
      b[3] == kPsf2Magic[3]) {
    return PsfLayout{.glyphs_at = LittleEndian32(b, 8),
                     .glyph_count = LittleEndian32(b, 16),
                     .glyph_bytes = LittleEndian32(b, 20),
                     .width = LittleEndian32(b, 28),
                     .height = LittleEndian32(b, 24)};
  }
  error = "not a PSF font";
  return std::nullopt;
}

}  // namespace

FontParse ParsePsfFont(std::span<const std::uint8_t> bytes) {
  FontParse result;
  const std::optional<PsfLayout> layout = ReadLayout(bytes, result.error);
  if (!layout) return result;
  if (layout->width != kGlyphWidth || layout->height != kGlyphHeight ||
      layout->glyph_bytes != kGlyphHeight) {
    result.error = "a font of " + std::to_string(layout->width) + "x" +
                   std::to_string(layout->height) + " glyphs, not 8x16";
    return result;
  }
  if (layout->glyph_count < kGlyphCount) {
    result.error = "a font of " + std::to_string(layout->glyph_count) + " glyphs, not 256";
    return result;
  }
  const std::size_t table_bytes = std::size_t{kGlyphCount} * kGlyphHeight;
  if (layout->glyphs_at > bytes.size() || bytes.size() - layout->glyphs_at < table_bytes) {
    result.error = "the font file ends inside its glyphs";
    return result;
  }
  Font font;
  for (int code = 0; code < kGlyphCount; ++code) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      font.glyphs[code][row] = bytes[layout->glyphs_at + code * kGlyphHeight + row];
    }
  }
  result.font = font;
  return result;
}

Font VgaFontFrom(Font console_font) {
  for (const RedrawnGlyph& redrawn : RedrawnGlyphs()) {
    console_font.glyphs[redrawn.code] = redrawn.glyph;
  }
  return console_font;
}

}  // namespace korvelan

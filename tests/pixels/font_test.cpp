// PSF fonts read from bytes, and the VGA's drawing of the glyphs the console font draws apart.
#include "pixels/font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvelan {
namespace {

// Glyph rows that differ from code to code and from row to row.
std::uint8_t PatternRow(int code, int row) {
  return static_cast<std::uint8_t>(code * 7 + row * 31 + 1);
}

void AppendGlyphs(std::vector<std::uint8_t>& bytes, int count, int height) {
  for (int code = 0; code < count; ++code) {
    for (int row = 0; row < height; ++row) bytes.push_back(PatternRow(code % 256, row));
  }
}

std::vector<std::uint8_t> Psf1(std::uint8_t mode, std::uint8_t height, int count) {
  std::vector<std::uint8_t> bytes = {0x36, 0x04, mode, height};
  AppendGlyphs(bytes, count, height);
  return bytes;
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> Psf2(std::uint32_t width, std::uint32_t height, std::uint32_t count,
                               std::uint32_t header_size = 32) {
  std::vector<std::uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
  Put32(bytes, 0);            // version
  Put32(bytes, header_size);  // where the glyphs start
  Put32(bytes, 0);            // flags
  Put32(bytes, count);
  Put32(bytes, height * ((width + 7) / 8));
  Put32(bytes, height);
  Put32(bytes, width);
  bytes.resize(header_size, 0xEE);
  AppendGlyphs(bytes, static_cast<int>(count), static_cast<int>(height));
  return bytes;
}

void ExpectPatternFont(const FontParse& parse) {
  ASSERT_TRUE(parse.font) << parse.error;
  for (int code = 0; code < kGlyphCount; ++code) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      ASSERT_EQ(parse.font->glyphs[code][row], PatternRow(code, row)) << code << " " << row;
    }
  }
}

TEST(PsfFontTest, ReadsBothVersionsAndTakesTheFirst256Glyphs) {
  ExpectPatternFont(ParsePsfFont(Psf1(0x00, 16, 256)));
  ExpectPatternFont(ParsePsfFont(Psf1(0x02, 16, 256)));  // a Unicode table follows: unread
  ExpectPatternFont(ParsePsfFont(Psf1(0x01, 16, 512)));
  ExpectPatternFont(ParsePsfFont(Psf2(8, 16, 256)));
  ExpectPatternFont(ParsePsfFont(Psf2(8, 16, 512, 48)));  // a longer header
}

TEST(PsfFontTest, RefusesWhatIsNotAn8x16FontOf256Glyphs) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  std::vector<std::uint8_t> cut = Psf1(0x00, 16, 256);
  cut.pop_back();
  std::vector<std::uint8_t> far_header = Psf2(8, 16, 256);
  far_header[8] = 0xFF;  // glyphs said to start past the file's end
  far_header[9] = 0xFF;
  const Case cases[] = {
      {"empty", {}, "not a PSF font"},
      {"other magic", {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0}, "not a PSF font"},
      {"8x14", Psf1(0x00, 14, 256), "a font of 8x14 glyphs, not 8x16"},
      {"9x16", Psf2(9, 16, 256), "a font of 9x16 glyphs, not 8x16"},
      {"128 glyphs", Psf2(8, 16, 128), "a font of 128 glyphs, not 256"},
      {"cut short", cut, "the font file ends inside its glyphs"},
      {"header past the end", far_header, "the font file ends inside its glyphs"},
  };
  for (const Case& c : cases) {
    const FontParse parse = ParsePsfFont(c.bytes);
    EXPECT_FALSE(parse.font) << c.what;
    EXPECT_EQ(parse.error, c.error) << c.what;
  }
}

TEST(VgaFontTest, PutsInTheFourRedrawnGlyphsAndKeepsEveryOther) {
  const FontParse parse = ParsePsfFont(Psf1(0x00, 16, 256));
  ASSERT_TRUE(parse.font);
  const Font vga = VgaFontFrom(*parse.font);
  std::vector<int> changed;
  for (int code = 0; code < kGlyphCount; ++code) {
    if (vga.glyphs[code] != parse.font->glyphs[code]) changed.push_back(code);
  }
  EXPECT_EQ(changed, (std::vector<int>{0x2D, 0x30, 0x40, 0xF4}));
}

// Row by row, as the glyphs are described: what each row shows, from the left.
TEST(VgaFontTest, TheRedrawnGlyphsAreTheVgaShapes) {
  Font blank;
  const Font vga = VgaFontFrom(blank);
  // The hyphen: one bar of seven pixels in row 7, nothing else.
  for (int row = 0; row < kGlyphHeight; ++row) {
    EXPECT_EQ(vga.glyphs[0x2D][row], row == 7 ? 0xFE : 0x00) << "hyphen row " << row;
  }
  // The zero's centre: a dot in the middle column of the oval on rows 6 and 7 only.
  for (int row = 4; row <= 9; ++row) {
    const bool dot = (vga.glyphs[0x30][row] & 0x10) != 0;
    EXPECT_EQ(dot, row == 6 || row == 7) << "zero row " << row;
  }
  EXPECT_EQ(vga.glyphs[0x30][1], 0x00);
  EXPECT_EQ(vga.glyphs[0x30][12], 0x00);
  // The at sign: rows 3 to 11.
  for (int row = 0; row < kGlyphHeight; ++row) {
    EXPECT_EQ(vga.glyphs[0x40][row] != 0, row >= 3 && row <= 11) << "at row " << row;
  }
  // The integral's top half: its stem reaches the glyph's last row, to meet the lower half.
  EXPECT_EQ(vga.glyphs[0xF4][15], 0x18);
  EXPECT_EQ(vga.glyphs[0xF4][2], 0x0E);
  EXPECT_EQ(vga.glyphs[0xF4][5], 0x18);
}

}  // namespace
}  // namespace korvelan

// The VGA font as this host reads it, compared glyph for glyph with the VGA font table inside
// DOSBox's program (a DOS emulator with its own copy of the VGA's ROM font): the table is
// found at run time by the console font's glyph of 'A', and nothing of it is kept here.
#include "platform/host/vga_font.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvelan {
namespace {

constexpr const char* kDosbox = "/usr/bin/dosbox";

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// DOSBox's 8x16 table: 256 glyphs of 16 bytes, located by where the console font's 'A' is.
std::optional<Font> DosboxVgaFont(const Font& console_font, std::string& why) {
  const std::vector<std::uint8_t> program = ReadAll(kDosbox);
  if (program.empty()) {
    why = std::string(kDosbox) + " is missing: install the package dosbox (scripts/test.sh does)";
    return std::nullopt;
  }
  const Glyph& a = console_font.glyphs['A'];
  const auto found = std::search(program.begin(), program.end(), a.begin(), a.end());
  if (found == program.end()) {
    why = "no glyph of 'A' in " + std::string(kDosbox);
    return std::nullopt;
  }
  if (std::search(found + 1, program.end(), a.begin(), a.end()) != program.end()) {
    why = "the glyph of 'A' is in " + std::string(kDosbox) + " more than once";
    return std::nullopt;
  }
  const std::size_t a_at = static_cast<std::size_t>(found - program.begin());
  const std::size_t table_at = a_at - std::size_t{'A'} * kGlyphHeight;
  if (a_at < std::size_t{'A'} * kGlyphHeight || program.size() - table_at < 256 * 16) {
    why = "the table around the glyph of 'A' does not fit in " + std::string(kDosbox);
    return std::nullopt;
  }
  Font font;
  for (int code = 0; code < kGlyphCount; ++code) {
    std::copy_n(program.begin() + table_at + code * kGlyphHeight, kGlyphHeight,
                font.glyphs[code].begin());
  }
  return font;
}

std::vector<int> DifferingCodes(const Font& a, const Font& b) {
  std::vector<int> codes;
  for (int code = 0; code < kGlyphCount; ++code) {
    if (a.glyphs[code] != b.glyphs[code]) codes.push_back(code);
  }
  return codes;
}

TEST(VgaFontOracleTest, All256GlyphsEqualDosboxsVgaTable) {
  const FontLoad console = LoadConsoleFont();
  ASSERT_TRUE(console.font) << console.error;
  std::string why;
  const std::optional<Font> dosbox = DosboxVgaFont(*console.font, why);
  ASSERT_TRUE(dosbox) << why;
  // The console font alone differs in exactly the four glyphs that are redrawn...
  EXPECT_EQ(DifferingCodes(*console.font, *dosbox), (std::vector<int>{0x2D, 0x30, 0x40, 0xF4}));
  // ...and the VGA font in none.
  const FontLoad vga = LoadVgaFont();
  ASSERT_TRUE(vga.font) << vga.error;
  EXPECT_EQ(DifferingCodes(*vga.font, *dosbox), std::vector<int>{});
}

class FontFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelan-font-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  std::string dir_;
};

TEST_F(FontFileTest, APlainFontFileIsReadAsIs) {
  std::vector<std::uint8_t> psf = {0x36, 0x04, 0x00, 0x10};
  for (int i = 0; i < 256 * 16; ++i) psf.push_back(static_cast<std::uint8_t>(i * 3));
  const FontLoad load = LoadConsoleFont(Write("plain.psf", psf));
  ASSERT_TRUE(load.font) << load.error;
  EXPECT_EQ(load.font->glyphs[1][0], 48);
  EXPECT_EQ(load.font->glyphs[255][15], static_cast<std::uint8_t>((256 * 16 - 1) * 3));
}

TEST_F(FontFileTest, AMissingOrWrongFileIsOneLineNamingThePackage) {
  struct Case {
    std::string path;
    std::string error;
  };
  const std::string missing = dir_ + "/none.psf.gz";
  const std::string text = Write("text.psf", {'h', 'e', 'l', 'l', 'o'});
  const Case cases[] = {
      {missing, "the VGA font " + missing + " is missing (install the package console-data)"},
      {text, "the VGA font " + text +
                 " is not a usable font: not a PSF font (install the package console-data)"},
      {dir_, "the VGA font " + dir_ + " cannot be read"},  // a directory
  };
  for (const Case& c : cases) {
    const FontLoad load = LoadVgaFont(c.path);
    EXPECT_FALSE(load.font) << c.path;
    EXPECT_EQ(load.error.substr(0, c.error.size()), c.error) << c.path;
    EXPECT_EQ(load.error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace korvelan

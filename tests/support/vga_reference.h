// The VGA's look of a screen, worked out by the tests on their own, apart from the rasteriser:
// the console font's glyphs read straight from its file, the four glyphs the VGA draws
// apart, the palette written out here, and the rule of the ninth column, in a few lines. A
// fault can be planted in each of them, so that a test can show that its comparison sees it.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/font.h"
#include "vga/screen.h"

namespace korvelan::testing {

struct VgaReference {
  std::array<std::array<std::uint8_t, 16>, 256> glyphs{};
  std::array<std::array<std::uint8_t, 3>, 16> rgb = {{{0, 0, 0},
                                                      {0, 0, 170},
                                                      {0, 170, 0},
                                                      {0, 170, 170},
                                                      {170, 0, 0},
                                                      {170, 0, 170},
                                                      {170, 85, 0},
                                                      {170, 170, 170},
                                                      {85, 85, 85},
                                                      {85, 85, 255},
                                                      {85, 255, 85},
                                                      {85, 255, 255},
                                                      {255, 85, 85},
                                                      {255, 85, 255},
                                                      {255, 255, 85},
                                                      {255, 255, 255}}};
  bool ninth_column_rule = true;  // C0h-DFh repeat their eighth column
  bool ice = false;               // attribute bit 7: a bright background, nothing blinks
  std::string error;              // why the font could not be read

  // The PSF1 file of console-data, 4 bytes of header, then 256 glyphs of 16 rows.
  static VgaReference Load(const char* path = "/usr/share/consolefonts/default8x16.psf.gz") {
    VgaReference ref;
    gzFile f = gzopen(path, "rb");
    std::vector<std::uint8_t> bytes(4 + 256 * 16);
    const int got = f ? gzread(f, bytes.data(), static_cast<unsigned>(bytes.size())) : -1;
    if (f) gzclose(f);
    if (got != static_cast<int>(bytes.size()) || bytes[0] != 0x36 || bytes[1] != 0x04 ||
        bytes[3] != 16) {
      ref.error = std::string(path) + " is not console-data's 8x16 font: install console-data";
      return ref;
    }
    for (int c = 0; c < 256; ++c) {
      for (int r = 0; r < 16; ++r) ref.glyphs[c][r] = bytes[4 + c * 16 + r];
    }
    for (const RedrawnGlyph& g : RedrawnGlyphs()) {
      for (int r = 0; r < 16; ++r) ref.glyphs[g.code][r] = g.glyph[r];
    }
    return ref;
  }

  // The colour of pixel (x, y) of a cell `width` pixels wide, blinking cells in `on_phase`.
  std::array<std::uint8_t, 3> Pixel(Cell cell, int x, int y, int width, bool on_phase) const {
    (void)width;
    const int fg = cell.attr & 15;
    const int bg = ice ? cell.attr >> 4 : (cell.attr >> 4) & 7;
    const bool hidden = !ice && (cell.attr & 0x80) && !on_phase;
    const std::uint8_t bits = glyphs[cell.ch][y];
    const bool lit = x < 8 ? (bits >> (7 - x)) & 1
                           : ninth_column_rule && cell.ch >= 0xC0 && cell.ch <= 0xDF && (bits & 1);
    // An exact colour (--modern) is drawn as it is.
    auto exact = [](std::uint32_t c) {
      return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(ExactRgb(c) >> 16),
                                         static_cast<std::uint8_t>(ExactRgb(c) >> 8),
                                         static_cast<std::uint8_t>(ExactRgb(c))};
    };
    const std::array<std::uint8_t, 3> background =
        HasExactColour(cell.bg) ? exact(cell.bg) : rgb[bg];
    if (!lit || hidden) return background;
    return HasExactColour(cell.fg) ? exact(cell.fg) : rgb[fg];
  }
};

}  // namespace korvelan::testing

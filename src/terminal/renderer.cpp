#include "terminal/renderer.h"

#include <algorithm>

#include "pixels/palette.h"
#include "vga/cp437.h"

namespace korvelan {
namespace {

struct Rgb {
  int r, g, b;
};
// The VGA text palette (brown is AA5500).
constexpr Rgb kVgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
// Nearest colours of xterm's 256 (the cube and the grey ramp, never the themed 0-15).
constexpr int kVgaTo256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                               240, 63, 83, 87, 203, 207, 227, 231};
// VGA colour order is BGR, ANSI's is RGB: swap bits 0 and 2.
constexpr int VgaToAnsi(int i) { return (i & 2) | ((i & 1) << 2) | ((i & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

Rgb RgbOf(std::uint32_t exact) {
  const std::uint32_t rgb = ExactRgb(exact);
  return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
          static_cast<int>(rgb & 0xFF)};
}

// xterm's colours 16-255: the 6 x 6 x 6 cube and the 24 greys.
Rgb Xterm256(int n) {
  static constexpr int kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  if (n < 232) {
    const int i = n - 16;
    return {kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
  }
  const int grey = 8 + 10 * (n - 232);
  return {grey, grey, grey};
}

// The nearest colour of xterm's cube and greys (never the themed 0-15) to an exact colour,
// remembered for the colours last asked for.
int Nearest256(std::uint32_t exact) {
  struct Remembered {
    std::uint32_t exact = 0;
    int index = 0;
  };
  static Remembered remembered[256];
  Remembered& slot = remembered[(ExactRgb(exact) * 2654435761u) >> 24];
  if (slot.exact == exact) return slot.index;
  const Rgb want = RgbOf(exact);
  int best = 16, best_distance = PerceivedDistance(want, Xterm256(16));
  for (int n = 17; n < 256; ++n) {
    const int d = PerceivedDistance(want, Xterm256(n));
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  slot = {exact, best};
  return best;
}

// The nearest VGA colour to an exact colour, by the same distance.
int NearestVga(std::uint32_t exact) {
  const Rgb want = RgbOf(exact);
  int best = 0, best_distance = PerceivedDistance(want, kVgaPalette[0]);
  for (int n = 1; n < 16; ++n) {
    const int d = PerceivedDistance(want, kVgaPalette[n]);
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

// A colour as the renderer keeps it: a VGA index (0-15) or an exact colour (kExactColour set).
std::string ColourSgr(ColorMode mode, std::uint32_t colour, bool background) {
  std::string s;
  if (colour >= kExactColour) {
    if (mode == ColorMode::k256) {
      s = background ? "48;5;" : "38;5;";
      AppendNumber(s, Nearest256(colour));
      return s;
    }
    if (mode == ColorMode::k16) return ColourSgr(mode, NearestVga(colour), background);
  }
  switch (mode) {
    case ColorMode::kTrueColor: {
      const Rgb c = colour >= kExactColour ? RgbOf(colour) : kVgaPalette[colour];
      s = background ? "48;2;" : "38;2;";
      AppendNumber(s, c.r);
      s += ';';
      AppendNumber(s, c.g);
      s += ';';
      AppendNumber(s, c.b);
      break;
    }
    case ColorMode::k256:
      s = background ? "48;5;" : "38;5;";
      AppendNumber(s, kVgaTo256[colour]);
      break;
    case ColorMode::k16: {
      const int vga = static_cast<int>(colour);
      const int base = (vga & 8) ? (background ? 100 : 90) : (background ? 40 : 30);
      AppendNumber(s, base + VgaToAnsi(vga & 7));
      break;
    }
  }
  return s;
}

void AppendMove(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, col + 1);
  out += 'H';
}

}  // namespace

std::string Renderer::ForegroundSgr(ColorMode mode, int vga_index) {
  return ColourSgr(mode, static_cast<std::uint32_t>(vga_index), false);
}
std::string Renderer::BackgroundSgr(ColorMode mode, int vga_index) {
  return ColourSgr(mode, static_cast<std::uint32_t>(vga_index), true);
}

std::string Renderer::ExactSgr(ColorMode mode, std::uint32_t exact, bool background) {
  return ColourSgr(mode, exact, background);
}

void Renderer::Resize(TermSize size) {
  size_ = size;
  valid_ = false;
}

bool Renderer::HasBlinkingCells(const Screen& screen) {
  return std::any_of(screen.cells().begin(), screen.cells().end(),
                     [](const Cell& c) { return (c.attr & 0x80) != 0; });
}

void Renderer::SetBrightBackgrounds(bool on) {
  if (on != bright_backgrounds_) valid_ = false;
  bright_backgrounds_ = on;
}

void Renderer::Render(const Screen& screen, bool blink_enabled, bool blink_on_phase,
                      std::string& out) {
  blink_enabled = blink_enabled && !bright_backgrounds_;
  if (!valid_) {
    out += "\x1b[0m\x1b[2J";
    fg_ = bg_ = kNoColour;
    cur_row_ = cur_col_ = -1;
  }
  const int rows = visible_rows();
  const int cols = visible_cols();
  if (rows < kRows || cols < kColumns) cut_size_ = size_;
  const int first_row = kRows - rows;  // the bottom rows stay when the terminal is short
  const std::array<Cell, kCells>& cells = screen.cells();
  // With blink enabled, attribute bit 7 blinks instead of brightening the background.
  const std::uint32_t background_bits = blink_enabled ? 0x07 : 0x0F;
  const bool blink_off_phase = blink_enabled && !blink_on_phase;
  for (int tr = 0; tr < rows; ++tr) {
    const int row = first_row + tr;
    for (int col = 0; col < cols; ++col) {
      const int i = row * kColumns + col;
      const Cell& cell = cells[i];
      // The colours as drawn: the attribute's VGA indexes, or the exact colours in their place.
      std::uint32_t bg = (cell.attr >> 4) & background_bits;
      std::uint32_t fg = cell.attr & 0x0F;
      if (cell.has_exact_colour()) {
        if (HasExactColour(cell.bg)) bg = cell.bg;
        if (HasExactColour(cell.fg)) fg = cell.fg;
      }
      if (blink_off_phase && (cell.attr & 0x80)) fg = bg;
      const Cell shown{cell.ch, 0, 0, fg, bg};
      if (valid_ && shown_[i] == shown) continue;
      shown_[i] = shown;

      if (cur_row_ != tr || cur_col_ != col) {
        AppendMove(out, tr, col);
        ++stats_.moves;
      }
      if (fg != fg_ || bg != bg_) {
        out += "\x1b[";
        if (fg != fg_) out += ColourSgr(mode_, fg, false);
        if (bg != bg_) {
          if (fg != fg_) out += ';';
          out += ColourSgr(mode_, bg, true);
        }
        out += 'm';
        fg_ = fg;
        bg_ = bg;
        ++stats_.sgr;
      }
      out += Cp437Utf8(cell.ch);
      ++stats_.cells;
      cur_row_ = tr;
      cur_col_ = col + 1;
      if (cur_col_ >= size_.cols) cur_row_ = cur_col_ = -1;  // the terminal's wrap is not ours
    }
  }
  valid_ = true;
}

}  // namespace korvelan

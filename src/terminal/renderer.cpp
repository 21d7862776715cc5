#include "terminal/renderer.h"

#include <algorithm>

#include "platform/cp437.h"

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

std::string ColourSgr(ColorMode mode, int vga, bool background) {
  std::string s;
  switch (mode) {
    case ColorMode::kTrueColor: {
      const Rgb c = kVgaPalette[vga];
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
      AppendNumber(s, kVgaTo256[vga]);
      break;
    case ColorMode::k16: {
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
  return ColourSgr(mode, vga_index, false);
}
std::string Renderer::BackgroundSgr(ColorMode mode, int vga_index) {
  return ColourSgr(mode, vga_index, true);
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
    fg_ = bg_ = -1;
    cur_row_ = cur_col_ = -1;
  }
  const int rows = visible_rows();
  const int cols = visible_cols();
  if (rows < kRows || cols < kColumns) cut_size_ = size_;
  const int first_row = kRows - rows;  // the bottom rows stay when the terminal is short
  for (int tr = 0; tr < rows; ++tr) {
    const int row = first_row + tr;
    for (int col = 0; col < cols; ++col) {
      const int i = row * kColumns + col;
      const Cell cell = screen.cells()[i];
      const bool hidden = blink_enabled && (cell.attr & 0x80) && !blink_on_phase;
      const int bg = blink_enabled ? (cell.attr >> 4) & 7 : cell.attr >> 4;
      const int fg = hidden ? bg : cell.attr & 0x0F;
      const Cell shown{cell.ch, static_cast<std::uint8_t>(fg | bg << 4)};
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

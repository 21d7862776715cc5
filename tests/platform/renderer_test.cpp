// The renderer's bytes replayed into a real terminal emulator (libvterm) and read back cell
// by cell: every glyph and every attribute, in each colour mode.
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "support/vterm_screen.h"

namespace korvelan {
namespace {

using testing::SeenColour;
using testing::VtermScreen;

// The VGA palette and its nearest xterm-256 colours, as ansi-console.md lists them.
constexpr int kRgb[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                             {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                             {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                             {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
constexpr int k256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr int kAnsi16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

SeenColour Expected(ColorMode mode, int vga) {
  SeenColour c;
  switch (mode) {
    case ColorMode::kTrueColor:
      c.r = kRgb[vga][0];
      c.g = kRgb[vga][1];
      c.b = kRgb[vga][2];
      break;
    case ColorMode::k256:
      c.indexed = true;
      c.index = k256[vga];
      break;
    case ColorMode::k16:
      c.indexed = true;
      c.index = kAnsi16[vga];
      break;
  }
  return c;
}

bool Same(const SeenColour& seen, const SeenColour& want) {
  if (want.indexed) return seen.indexed && seen.index == want.index;
  return !seen.indexed && seen.r == want.r && seen.g == want.g && seen.b == want.b;
}

// Characters 0..255 and attributes 0..255 spread over the 2000 cells.
Screen AllGlyphsAndAttributes() {
  Screen s;
  for (int i = 0; i < kCells; ++i) {
    s.cells()[i] =
        Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i / 7) % 256)};
  }
  return s;
}

TEST(RendererTest, EveryGlyphAndColourReachesTheTerminal) {
  for (const ColorMode mode : {ColorMode::kTrueColor, ColorMode::k256, ColorMode::k16}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const Screen screen = AllGlyphsAndAttributes();
    Renderer r(mode);
    std::string out;
    r.Render(screen, true, true, out);
    VtermScreen term(kRows, kColumns);
    term.Feed(out);
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kColumns; ++col) {
        const Cell cell = screen.at(row, col);
        const auto seen = term.Cell(row, col);
        ASSERT_EQ(seen.ch, cell.ch == 0 ? U' ' : Cp437ToUnicode(cell.ch)) << row << "," << col;
        ASSERT_TRUE(Same(seen.fg, Expected(mode, cell.attr & 15))) << row << "," << col;
        ASSERT_TRUE(Same(seen.bg, Expected(mode, (cell.attr >> 4) & 7))) << row << "," << col;
      }
    }
  }
}

TEST(RendererTest, OnlyChangedCellsAreSent) {
  Screen screen = AllGlyphsAndAttributes();
  Renderer r(ColorMode::kTrueColor);
  std::string first;
  r.Render(screen, true, true, first);
  std::string again;
  r.Render(screen, true, true, again);
  EXPECT_TRUE(again.empty());
  for (int c = 0; c < kColumns; ++c) screen.at(24, c) = Cell{'x', 0x1F};
  std::string one_line;
  r.Render(screen, true, true, one_line);
  EXPECT_LT(one_line.size(), 1024u);
  EXPECT_GT(one_line.size(), 80u);
}

TEST(RendererTest, BlinkingCellsShowTheirBackgroundInTheOffPhase) {
  Screen screen;
  screen.at(0, 0) = Cell{'B', 0x9E};
  screen.at(0, 1) = Cell{'n', 0x1E};
  Renderer r(ColorMode::kTrueColor);
  VtermScreen term(kRows, kColumns);
  std::string out;
  r.Render(screen, true, false, out);
  term.Feed(out);
  EXPECT_TRUE(Same(term.Cell(0, 0).fg, Expected(ColorMode::kTrueColor, 1)))
      << "drawn in blue on blue";
  EXPECT_TRUE(Same(term.Cell(0, 1).fg, Expected(ColorMode::kTrueColor, 14)));
  out.clear();
  r.Render(screen, true, true, out);
  EXPECT_LT(out.size(), 40u) << "only the blinking cell is redrawn";
  term.Feed(out);
  EXPECT_TRUE(Same(term.Cell(0, 0).fg, Expected(ColorMode::kTrueColor, 14)));
}

TEST(RendererTest, BrightBackgroundsShowBit7AsLightColoursAndNeverBlink) {
  Screen screen;
  screen.at(0, 0) = Cell{'B', 0x9E};  // the any-key prompt's colour
  screen.at(0, 1) = Cell{'n', 0x1E};
  screen.at(0, 2) = Cell{'w', 0xF0};
  for (const ColorMode mode : {ColorMode::kTrueColor, ColorMode::k256, ColorMode::k16}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Renderer r(mode);
    VtermScreen term(kRows, kColumns);
    std::string out;
    r.Render(screen, true, true, out);
    term.Feed(out);
    EXPECT_TRUE(Same(term.Cell(0, 0).bg, Expected(mode, 1))) << "blinking: bit 7 is not colour";
    EXPECT_TRUE(r.Blinks(screen, true));

    r.SetBrightBackgrounds(true);
    EXPECT_FALSE(r.Blinks(screen, true));
    for (const bool phase : {false, true}) {  // the off phase hides nothing
      out.clear();
      r.Render(screen, true, phase, out);
      term.Feed(out);
      EXPECT_TRUE(Same(term.Cell(0, 0).fg, Expected(mode, 14))) << "yellow";
      EXPECT_TRUE(Same(term.Cell(0, 0).bg, Expected(mode, 9))) << "on light blue";
      EXPECT_TRUE(Same(term.Cell(0, 1).bg, Expected(mode, 1))) << "bit 7 clear stays dark";
      EXPECT_TRUE(Same(term.Cell(0, 2).bg, Expected(mode, 15)));
      EXPECT_TRUE(Same(term.Cell(0, 2).fg, Expected(mode, 0)));
    }

    r.SetBrightBackgrounds(false);  // the next picture blinks again
    out.clear();
    r.Render(screen, true, false, out);
    term.Feed(out);
    EXPECT_TRUE(Same(term.Cell(0, 0).bg, Expected(mode, 1)));
    EXPECT_TRUE(Same(term.Cell(0, 0).fg, Expected(mode, 1))) << "hidden in the off phase";
  }
}

TEST(RendererTest, SwitchingBrightBackgroundsRepaintsOnlyOnAChange) {
  Screen screen;
  screen.at(3, 3) = Cell{'x', 0xC7};
  Renderer r;
  std::string out;
  r.Render(screen, true, true, out);
  out.clear();
  r.SetBrightBackgrounds(false);
  r.Render(screen, true, true, out);
  EXPECT_TRUE(out.empty()) << "no change, nothing sent";
  r.SetBrightBackgrounds(true);
  r.Render(screen, true, true, out);
  EXPECT_FALSE(out.empty());
  out.clear();
  r.SetBrightBackgrounds(true);
  r.Render(screen, true, false, out);
  EXPECT_TRUE(out.empty()) << "the blink phase no longer matters";
}

TEST(RendererTest, AShortTerminalKeepsThePromptRowAndNeverScrolls) {
  Screen screen;
  for (int c = 0; c < kColumns; ++c) {
    screen.at(0, c) = Cell{'T', 7};
    screen.at(24, c) = Cell{'P', 7};
  }
  for (const TermSize size : {TermSize{5, 20}, TermSize{25, 80}, TermSize{100, 300}}) {
    Renderer r(ColorMode::k16);
    r.Resize(size);
    VtermScreen term(size.rows, size.cols);
    std::string out;
    r.Render(screen, true, true, out);
    term.Feed(out);
    const int prompt_row = std::min(size.rows, kRows) - 1;
    EXPECT_EQ(term.Cell(prompt_row, 0).ch, U'P') << size.rows << "x" << size.cols;
    EXPECT_EQ(term.Cell(prompt_row, std::min(size.cols, kColumns) - 1).ch, U'P');
    if (size.rows >= kRows) {
      EXPECT_EQ(term.Cell(0, 0).ch, U'T') << "nothing scrolled";
    }
    if (size.cols > kColumns) {
      EXPECT_EQ(term.Cell(prompt_row, kColumns).ch, U' ');
    }
  }
}

}  // namespace
}  // namespace korvelan

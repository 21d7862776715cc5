// The renderer's bytes replayed into a real terminal emulator (libvterm) and read back cell
// by cell: every glyph and every attribute, in each colour mode.
#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/vterm_screen.h"
#include "vga/cp437.h"

namespace korvelan {
namespace {

using testing::SeenColour;
using testing::VtermScreen;

// The VGA palette and its nearest xterm-256 colours, written out apart from the renderer's.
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

// Exact colours (--modern): themselves in 24-bit colour; in 256 colours the nearest of the
// cube and greys, in 16 the nearest VGA colour, written out here by hand.
struct ExactCase {
  std::uint32_t rgb;
  int nearest_256;
  int nearest_vga;
};
constexpr ExactCase kExactCases[] = {
    {0xFF8000, 208, 12},  // orange: cube FF8700; the VGA's light red is nearer than yellow
    {0x808080, 244, 7},   // a grey of the ramp itself; light grey AAAAAA, 42 away to 43
    {0x0000AA, 19, 1},    // the VGA's blue: cube 0000AF, and itself
    {0x10E010, 40, 2},    // cube 00D700; green 00AA00 before light green 55FF55 (red, blue)
    {0x3A3A3A, 237, 8},   // a dark grey: ramp 3A3A3A exactly
};

// The glyph table that the renderer sends from is made by the compiler: each code's bytes
// are the UTF-8 of its glyph.
TEST(RendererTest, EachCodesGlyphBytesAreItsUtf8) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const auto code = static_cast<std::uint8_t>(c);
    EXPECT_EQ(Cp437Utf8(code), EncodeUtf8(Cp437ToUnicode(code)));
  }
  EXPECT_EQ(Cp437Utf8(0x00), " ");
  EXPECT_EQ(Cp437Utf8('A'), "A");
  EXPECT_EQ(Cp437Utf8(0x7F), "\u2302");
  EXPECT_EQ(Cp437Utf8(0xB0), "\u2591");
  EXPECT_EQ(Cp437Utf8(0xDB), "\u2588");
  EXPECT_EQ(Cp437Utf8(0xE1), "\u00DF");
  EXPECT_EQ(Cp437Utf8(0xFF), "\u00A0");
}

TEST(RendererTest, ExactColoursInEachMode) {
  for (const ColorMode mode : {ColorMode::kTrueColor, ColorMode::k256, ColorMode::k16}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Screen screen;
    for (int i = 0; i < static_cast<int>(std::size(kExactCases)); ++i) {
      // Foreground exact on an attribute background, and the other way round.
      screen.at(0, i) = Cell{'f', 0x17, 0, kExactColour | kExactCases[i].rgb, 0};
      screen.at(1, i) = Cell{'b', 0x17, 0, 0, kExactColour | kExactCases[i].rgb};
    }
    Renderer r(mode);
    std::string out;
    r.Render(screen, true, true, out);
    VtermScreen term(kRows, kColumns);
    term.Feed(out);
    for (int i = 0; i < static_cast<int>(std::size(kExactCases)); ++i) {
      const ExactCase& c = kExactCases[i];
      SeenColour want;
      if (mode == ColorMode::kTrueColor) {
        want.r = static_cast<int>(c.rgb >> 16);
        want.g = static_cast<int>((c.rgb >> 8) & 0xFF);
        want.b = static_cast<int>(c.rgb & 0xFF);
      } else {
        want = Expected(mode, c.nearest_vga);
        if (mode == ColorMode::k256) want.index = c.nearest_256;
      }
      EXPECT_TRUE(Same(term.Cell(0, i).fg, want)) << i;
      EXPECT_TRUE(Same(term.Cell(0, i).bg, Expected(mode, 1))) << i;
      EXPECT_TRUE(Same(term.Cell(1, i).bg, want)) << i;
      EXPECT_TRUE(Same(term.Cell(1, i).fg, Expected(mode, 7))) << i;
    }
  }
}

TEST(RendererTest, AnExactColourChangeIsSentAndABlinkingCellHidesInItsExactBackground) {
  Screen screen;
  screen.at(0, 0) = Cell{'x', 0x87, 0, kExactColour | 0x102030, kExactColour | 0x405060};
  Renderer r(ColorMode::kTrueColor);
  std::string out;
  r.Render(screen, true, false, out);  // the off phase
  VtermScreen term(kRows, kColumns);
  term.Feed(out);
  SeenColour bg;
  bg.r = 0x40, bg.g = 0x50, bg.b = 0x60;
  EXPECT_TRUE(Same(term.Cell(0, 0).fg, bg));
  EXPECT_TRUE(Same(term.Cell(0, 0).bg, bg));
  screen.at(0, 0).attr = 0x07;
  screen.at(0, 0).fg = kExactColour | 0x112233;
  std::string change;
  r.Render(screen, true, false, change);
  term.Feed(change);
  SeenColour fg;
  fg.r = 0x11, fg.g = 0x22, fg.b = 0x33;
  EXPECT_TRUE(Same(term.Cell(0, 0).fg, fg));
  EXPECT_TRUE(Same(term.Cell(0, 0).bg, bg));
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

// Frame after frame, what the renderer sent (cells, colour changes, cursor moves) and what
// the terminal then shows: every visible cell as the screen asks, in its blink phase.
TEST(RendererTest, EachFrameSendsOnlyTheDamage) {
  struct Frame {
    const char* name;
    std::function<void(Screen&)> change;
    bool blink_enabled, blink_on_phase;
    TermSize size;
    RenderStats sent;
  };
  const TermSize full{kRows, kColumns}, short_term{5, kColumns};
  const auto run = [](int row, int col, int n, Cell c) {
    return [=](Screen& s) {
      for (int i = 0; i < n; ++i) s.at(row, col + i) = c;
    };
  };
  const auto nothing = [](Screen&) {};
  const Frame frames[] = {
      {"first frame: every cell, one colour, a move per row",
       nothing,
       true,
       true,
       full,
       {kCells, 1, kRows}},
      {"nothing changed: nothing sent", nothing, true, true, full, {0, 0, 0}},
      {"one glyph in the same colour", run(3, 10, 1, {'x', 0x07}), true, true, full, {1, 0, 1}},
      {"a run in a new colour: one move, one colour",
       run(5, 0, 5, {'y', 0x1F}),
       true,
       true,
       full,
       {5, 1, 1}},
      {"two cells apart on one row",
       [](Screen& s) {
         s.at(7, 0) = s.at(7, 40) = {'z', 0x07};
       },
       true,
       true,
       full,
       {2, 1, 2}},
      {"a blinking cell in its on phase", run(9, 0, 1, {'B', 0x9E}), true, true, full, {1, 1, 1}},
      {"blink switched to bright backgrounds: the blinking cell turns bright",
       nothing,
       false,
       true,
       full,
       {1, 1, 1}},
      {"blink switched back", nothing, true, true, full, {1, 1, 1}},
      {"a blink bit that shows nothing new in the on phase",
       run(3, 10, 1, {'x', 0x87}),
       true,
       true,
       full,
       {0, 0, 0}},
      {"the off phase: the blinking cells only, in their background",
       nothing,
       true,
       false,
       full,
       {2, 2, 2}},
      {"the on phase again", nothing, true, true, full, {2, 2, 2}},
      {"a short terminal: a full repaint of the rows it shows",
       nothing,
       true,
       true,
       short_term,
       {5 * kColumns, 1, 5}},
      {"a change above the rows shown: nothing sent",
       run(0, 0, 3, {'q', 0x4F}),
       true,
       true,
       short_term,
       {0, 0, 0}},
      {"a change in the prompt row, shown in the terminal's last row",
       run(24, 70, 2, {'p', 0x70}),
       true,
       true,
       short_term,
       {2, 1, 1}},
  };

  Screen screen;
  Renderer r(ColorMode::kTrueColor);
  auto term = std::make_unique<VtermScreen>(kRows, kColumns);
  RenderStats before;
  TermSize size = full;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    if (f.size.rows != size.rows || f.size.cols != size.cols) {
      size = f.size;
      r.Resize(size);
      term = std::make_unique<VtermScreen>(size.rows, size.cols);
    }
    f.change(screen);
    std::string out;
    r.Render(screen, f.blink_enabled, f.blink_on_phase, out);
    const RenderStats& after = r.stats();
    const RenderStats sent{after.cells - before.cells, after.sgr - before.sgr,
                           after.moves - before.moves};
    EXPECT_EQ(sent.cells, f.sent.cells);
    EXPECT_EQ(sent.sgr, f.sent.sgr);
    EXPECT_EQ(sent.moves, f.sent.moves);
    before = after;
    term->Feed(out);
    const int first_row = kRows - size.rows;
    for (int tr = 0; tr < size.rows; ++tr) {
      for (int col = 0; col < size.cols; ++col) {
        const Cell cell = screen.at(first_row + tr, col);
        const bool blinks = f.blink_enabled && (cell.attr & 0x80);
        const int bg = f.blink_enabled ? (cell.attr >> 4) & 7 : cell.attr >> 4;
        const int fg = blinks && !f.blink_on_phase ? bg : cell.attr & 15;
        const auto seen = term->Cell(tr, col);
        ASSERT_EQ(seen.ch, Cp437ToUnicode(cell.ch)) << tr << "," << col;
        ASSERT_TRUE(Same(seen.fg, Expected(ColorMode::kTrueColor, fg))) << tr << "," << col;
        ASSERT_TRUE(Same(seen.bg, Expected(ColorMode::kTrueColor, bg))) << tr << "," << col;
      }
    }
  }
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

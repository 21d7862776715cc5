// The painter's bytes fed to a model graphics terminal (support/graphics_terminal.h), and what
// the model shows compared with the test's own drawing of the screen: its glyph bits, the
// VGA's colour rules and palette written out here, magnified by the layout's scale.
#include "terminal/pixel_painter.h"

#include <gtest/gtest.h>

#include <vector>

#include "pixels/palette.h"
#include "support/graphics_terminal.h"

namespace korvelan {
namespace {

using testing::GraphicsTerminal;
using testing::Pixel;

constexpr std::uint8_t kVga[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

// Any font serves: the painter draws whatever glyphs it is given.
Font PatternFont() {
  Font font;
  for (int c = 0; c < kGlyphCount; ++c) {
    for (int r = 0; r < kGlyphHeight; ++r)
      font.glyphs[c][r] = static_cast<std::uint8_t>(c * 7 + r * 29 + (c >> 3));
  }
  return font;
}

Screen PatternScreen() {
  Screen screen;
  for (int i = 0; i < kCells; ++i) {
    screen.cells()[i] =
        Cell{static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(i * 7 % 0x80)};
  }
  for (int col = 0; col < kColumns; ++col) screen.at(12, col).attr = 0x9E;  // a blinking row
  screen.at(3, 4) = Cell{0xC4, 0x1F};  // a line-drawing glyph: its ninth column is drawn
  return screen;
}

// Sixel colour registers hold whole percentages.
std::uint8_t Sixelled(std::uint8_t v) { return ((v * 100 + 127) / 255 * 255 + 50) / 100; }

// The pixel (x, y) of the screen drawn by the rules alone, unscaled.
Pixel Expected(const Font& font, const Screen& screen, int cell_width, bool blink_on, bool sixel,
               int x, int y) {
  const Cell cell = screen.at(y / 16, x / cell_width);
  const int fg = cell.attr & 0x0F, bg = cell.attr >> 4 & 0x07;
  const bool hidden = (cell.attr & 0x80) && !blink_on;
  const int gx = x % cell_width;
  const std::uint8_t bits = font.glyphs[cell.ch][y % 16];
  bool on = gx < 8 ? (bits >> (7 - gx) & 1) : (cell.ch >= 0xC0 && cell.ch <= 0xDF && (bits & 1));
  const int colour = on && !hidden ? fg : bg;
  Pixel p{kVga[colour][0], kVga[colour][1], kVga[colour][2]};
  if (sixel) p = {Sixelled(p.r), Sixelled(p.g), Sixelled(p.b)};
  return p;
}

void ExpectShows(const GraphicsTerminal& term, const PixelPainter& painter, const Font& font,
                 const Screen& screen, int cell_width, bool blink_on) {
  ASSERT_EQ(term.error(), "");
  const PixelLayout& l = painter.layout();
  const int left = l.origin_col * l.cell_width, top = l.origin_row * l.cell_height;
  const bool sixel = painter.protocol() == PixelProtocol::kSixel;
  for (int y = 0; y < l.height; ++y) {
    for (int x = 0; x < l.width; ++x) {
      const Pixel want =
          Expected(font, screen, cell_width, blink_on, sixel, x / l.scale, y / l.scale);
      ASSERT_EQ(term.At(left + x, top + y), want) << "at " << x << "," << y;
    }
  }
}

struct LayoutCase {
  PixelWindow window;
  PixelProtocol protocol;
  int max_w, max_h;
  int scale, origin_col, origin_row;
};

TEST(PixelLayoutTest, TheLargestWholeScaleThatFitsCentredToTheCell) {
  const LayoutCase cases[] = {
      {{160, 50, 1600, 1000}, PixelProtocol::kKitty, 0, 0, 2, 8, 5},
      {{160, 50, 1600, 1000}, PixelProtocol::kSixel, 0, 0, 2, 8, 4},    // the last row kept free
      {{100, 40, 900, 800}, PixelProtocol::kSixel, 600, 520, 0, 0, 0},  // beyond sixel's limit
      {{100, 40, 900, 800}, PixelProtocol::kSixel, 1000, 1000, 1, 10, 9},
      {{80, 25, 720, 400}, PixelProtocol::kKitty, 0, 0, 1, 0, 0},
      {{80, 25, 720, 400}, PixelProtocol::kSixel, 0, 0, 0, 0, 0},  // a row short
      {{1, 1, 1, 1}, PixelProtocol::kKitty, 0, 0, 0, 0, 0},
      {{80, 25, 0, 0}, PixelProtocol::kKitty, 0, 0, 0, 0, 0},                // no pixel size told
      {{80, 25, 1000000, 1000000}, PixelProtocol::kKitty, 0, 0, 6, 39, 12},  // capped
  };
  for (const LayoutCase& c : cases) {
    const PixelLayout l = PlanPixelLayout(c.window, 720, 400, c.protocol, c.max_w, c.max_h);
    EXPECT_EQ(l.scale, c.scale) << c.window.width << "x" << c.window.height;
    EXPECT_EQ(l.scale == 0, !l.why.empty()) << l.why;
    if (l.scale == 0) continue;
    EXPECT_EQ(l.origin_col, c.origin_col) << c.window.width;
    EXPECT_EQ(l.origin_row, c.origin_row) << c.window.width;
  }
}

class PixelPainterTest : public ::testing::TestWithParam<PixelProtocol> {};

TEST_P(PixelPainterTest, ShowsTheScreenAndItsChangesAndBlinksCheaply) {
  const Font font = PatternFont();
  for (const int cell_width : {9, 8}) {
    GraphicsTerminal term(160, 50, 10, 20);
    PixelPainter painter(GetParam(), font, cell_width);
    ASSERT_TRUE(painter.Resize(PixelWindow{160, 50, 1600, 1000}));
    Screen screen = PatternScreen();
    std::string full;
    painter.Render(screen, true, true, false, full);
    term.Feed(full);
    ExpectShows(term, painter, font, screen, cell_width, true);

    screen.at(20, 33) = Cell{'K', 0x4E};
    std::string one_cell;
    painter.Render(screen, true, true, false, one_cell);
    term.Feed(one_cell);
    ExpectShows(term, painter, font, screen, cell_width, true);
    const double limit = GetParam() == PixelProtocol::kKitty ? 0.02 : 0.10;
    EXPECT_LT(one_cell.size(), full.size() * limit);

    std::string blink;
    painter.Render(screen, true, false, false, blink);
    term.Feed(blink);
    ExpectShows(term, painter, font, screen, cell_width, false);
    EXPECT_LT(blink.size(), full.size() * limit) << blink.size() << " of " << full.size();

    std::string nothing;
    painter.Render(screen, true, false, false, nothing);
    EXPECT_EQ(nothing, "");
  }
}

// A row made all one colour, as a picture's clearing takes the start prompt away, in a window
// whose cells are as tall as a text row: sixel's string for the change holds nothing but its
// fill colour.
TEST_P(PixelPainterTest, ARowClearedToOneColourIsDrawn) {
  const Font font = PatternFont();
  GraphicsTerminal term(160, 51, 10, 16);
  PixelPainter painter(GetParam(), font, 9);
  ASSERT_TRUE(painter.Resize(PixelWindow{160, 51, 1600, 816}));
  ASSERT_EQ(painter.layout().scale, 2);
  Screen screen = PatternScreen();
  std::string out;
  painter.Render(screen, true, true, false, out);
  for (int col = 0; col < kColumns; ++col) screen.at(24, col) = Cell{' ', 0x00};
  painter.Render(screen, true, true, false, out);
  term.Feed(out);
  ExpectShows(term, painter, font, screen, 9, true);
}

TEST_P(PixelPainterTest, BrightBackgroundsRepaintAndNothingBlinks) {
  const Font font = PatternFont();
  GraphicsTerminal term(160, 50, 10, 20);
  PixelPainter painter(GetParam(), font, 9);
  ASSERT_TRUE(painter.Resize(PixelWindow{160, 50, 1600, 1000}));
  Screen screen;
  screen.Fill(Cell{'#', 0xC1});  // blinking, or with iCE: blue on bright red
  std::string out;
  painter.Render(screen, true, true, true, out);
  painter.Render(screen, true, false, true, out);  // the blink phase changes nothing
  term.Feed(out);
  ASSERT_EQ(term.error(), "");
  const PixelLayout& l = painter.layout();
  const bool sixel = GetParam() == PixelProtocol::kSixel;
  const Pixel bright_red =
      sixel ? Pixel{Sixelled(255), Sixelled(85), Sixelled(85)} : Pixel{255, 85, 85};
  // A row of '#' whose first pixel is background in the pattern font: glyph 0x23, row 0.
  const int blank_x = [&] {
    for (int x = 0; x < 8; ++x) {
      if (!(font.glyphs['#'][0] >> (7 - x) & 1)) return x;
    }
    return 8;
  }();
  EXPECT_EQ(term.At(l.origin_col * l.cell_width + blank_x * l.scale, l.origin_row * l.cell_height),
            bright_red);
}

// --modern's exact colours: Kitty shows them as they are; sixel's table below.
TEST(PixelPainterKittyTest, ExactColoursShowAsTheyAre) {
  const Font font = PatternFont();
  GraphicsTerminal term(160, 50, 10, 20);
  PixelPainter painter(PixelProtocol::kKitty, font, 9);
  ASSERT_TRUE(painter.Resize(PixelWindow{160, 50, 1600, 1000}));
  Screen screen;
  screen.Fill(Cell{' ', 0x17});  // blanks: every pixel is background
  screen.at(0, 0).bg = ExactColour(0x12, 0x34, 0x56);
  std::string out;
  painter.Render(screen, true, true, false, out);
  screen.at(0, 1).bg = ExactColour(0xAB, 0xCD, 0xEF);  // and in a frame's change
  painter.Render(screen, true, true, false, out);
  term.Feed(out);
  ASSERT_EQ(term.error(), "");
  const PixelLayout& l = painter.layout();
  const int x = l.origin_col * l.cell_width, y = l.origin_row * l.cell_height;
  EXPECT_EQ(term.At(x + 3, y + 5), (Pixel{0x12, 0x34, 0x56}));
  EXPECT_EQ(term.At(x + 9 * l.scale + 3, y + 5), (Pixel{0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(term.At(x + 20 * 9 * l.scale, y + 5), (Pixel{0, 0, 170}));
}

// Rows that change after the first frame at scale 2, as a picture drawn over the start prompt
// does: a whole row's edit is larger than one chunk, and each blink frame must take it (the
// blinking row shows in both phases).
TEST(PixelPainterKittyTest, RowEditsInManyChunksLandInBothBlinkFrames) {
  const Font font = PatternFont();
  GraphicsTerminal term(160, 50, 10, 20);
  PixelPainter painter(PixelProtocol::kKitty, font, 9);
  ASSERT_TRUE(painter.Resize(PixelWindow{160, 50, 1600, 1000}));
  ASSERT_EQ(painter.layout().scale, 2);
  Screen screen;
  screen.Fill(Cell{' ', 0x07});
  std::string out;
  painter.Render(screen, true, true, false, out);
  term.Feed(out);
  screen = PatternScreen();
  std::string rows;
  painter.Render(screen, true, true, false, rows);
  ASSERT_NE(rows.find(",m=1;"), std::string::npos) << "no edit took more than one chunk";
  term.Feed(rows);
  ExpectShows(term, painter, font, screen, 9, true);
  std::string blink;
  painter.Render(screen, true, false, false, blink);
  term.Feed(blink);
  ExpectShows(term, painter, font, screen, 9, false);
}

Pixel OfExact(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c)};
}
Pixel Sixelled(Pixel p) { return {Sixelled(p.r), Sixelled(p.g), Sixelled(p.b)}; }

// The colour of `candidates` nearest to `want` by the perceived distance.
Pixel Nearest(Pixel want, const std::vector<Pixel>& candidates) {
  Pixel best = candidates.front();
  for (const Pixel& p : candidates) {
    if (PerceivedDistance(want, p) < PerceivedDistance(want, best)) best = p;
  }
  return best;
}

// Sixel: the VGA's 16 registers, then one for each exact colour while the terminal has
// registers (a colour gone from the screen gives its register to a new one), the nearest
// colour of those defined beyond that. Background and foreground, in frames and changes.
TEST(PixelPainterSixelTest, ExactColoursTakeRegistersUpToTheTerminalsCount) {
  const Font font = PatternFont();
  const std::uint32_t a = ExactColour(0x12, 0x34, 0x56), b = ExactColour(0xAB, 0xCD, 0xEF),
                      c = ExactColour(0xFE, 0x80, 0x10), d = ExactColour(0x30, 0xC0, 0x90);
  std::vector<Pixel> vga;
  for (const auto& v : kVga) vga.push_back({v[0], v[1], v[2]});
  auto with = [&](std::vector<Pixel> more) {
    more.insert(more.begin(), vga.begin(), vga.end());
    return more;
  };
  struct Case {
    int registers;     // as the terminal reports them (0: it does not say)
    Pixel a, b, c;     // the first frame: a and b backgrounds, c a foreground
    Pixel d, b_later;  // the second: a gone, d new
  } cases[] = {
      {0, Nearest(OfExact(a), vga), Nearest(OfExact(b), vga), Nearest(OfExact(c), vga),
       Nearest(OfExact(d), vga), Nearest(OfExact(b), vga)},
      {16, Nearest(OfExact(a), vga), Nearest(OfExact(b), vga), Nearest(OfExact(c), vga),
       Nearest(OfExact(d), vga), Nearest(OfExact(b), vga)},
      {18, OfExact(a), OfExact(b), Nearest(OfExact(c), with({OfExact(a), OfExact(b)})), OfExact(d),
       OfExact(b)},
      {1024, OfExact(a), OfExact(b), OfExact(c), OfExact(d), OfExact(b)},
  };
  const Cell lit{0x41, 0x17};  // glyph 0x41 of the pattern font has lit and dark pixels
  const auto [lit_x, dark_x] = [&] {
    int on = -1, off = -1;
    for (int x = 0; x < 8; ++x) (font.glyphs[lit.ch][0] >> (7 - x) & 1 ? on : off) = x;
    return std::pair{on, off};
  }();
  ASSERT_GE(lit_x, 0);
  ASSERT_GE(dark_x, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.registers);
    GraphicsTerminal term(160, 50, 10, 20);
    term.SetColourRegisters(std::max(k.registers, 16));
    PixelPainter painter(PixelProtocol::kSixel, font, 9);
    painter.SetColourRegisters(k.registers);
    ASSERT_TRUE(painter.Resize(PixelWindow{160, 50, 1600, 1000}));
    Screen screen;
    screen.Fill(Cell{' ', 0x17});
    screen.at(0, 0).bg = a;
    screen.at(0, 1).bg = b;
    screen.at(2, 5) = lit;
    screen.at(2, 5).fg = c;
    std::string out;
    painter.Render(screen, true, true, false, out);
    term.Feed(out);
    ASSERT_EQ(term.error(), "");
    const PixelLayout& l = painter.layout();
    auto at = [&](int row, int col, int x) {
      return term.At(l.origin_col * l.cell_width + (col * 9 + x) * l.scale,
                     l.origin_row * l.cell_height + row * 16 * l.scale);
    };
    EXPECT_EQ(at(0, 0, 3), Sixelled(k.a));
    EXPECT_EQ(at(0, 1, 3), Sixelled(k.b));
    EXPECT_EQ(at(2, 5, lit_x), Sixelled(k.c));
    EXPECT_EQ(at(2, 5, dark_x), Sixelled(vga[1]));  // its background is the attribute's
    EXPECT_EQ(at(0, 2, 3), Sixelled(vga[1]));

    screen.at(0, 0).bg = 0;
    screen.at(0, 4).bg = d;
    out.clear();
    painter.Render(screen, true, true, false, out);
    term.Feed(out);
    ASSERT_EQ(term.error(), "");
    EXPECT_EQ(at(0, 0, 3), Sixelled(vga[1]));
    EXPECT_EQ(at(0, 4, 3), Sixelled(k.d));
    EXPECT_EQ(at(0, 1, 3), Sixelled(k.b_later));
    EXPECT_EQ(at(2, 5, lit_x), Sixelled(k.c));
  }
}

// Around the image the window is black, as the VGA's border; leaving takes the image and the
// black away, and the window is the terminal's own colour again.
TEST_P(PixelPainterTest, LeavingTakesTheImageAndItsBlackSurroundAway) {
  const Font font = PatternFont();
  GraphicsTerminal term(160, 50, 10, 20);
  PixelPainter painter(GetParam(), font, 9);
  ASSERT_TRUE(painter.Resize(PixelWindow{160, 50, 1600, 1000}));
  Screen screen;
  screen.Fill(Cell{0xDB, 0x0F});  // white blocks
  std::string out;
  painter.Render(screen, true, true, false, out);
  term.Feed(out);
  ASSERT_EQ(term.error(), "");
  const PixelLayout& l = painter.layout();
  const int left = l.origin_col * l.cell_width, top = l.origin_row * l.cell_height;
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{left - 1, top + 5},
                             std::pair{left + l.width, top + l.height - 1},
                             std::pair{term.width() - 1, term.height() - 1}}) {
    EXPECT_EQ(term.At(x, y), Pixel{}) << "around the image at " << x << "," << y;
  }
  std::string leave;
  painter.Leave(leave);
  term.Feed(leave);
  ASSERT_EQ(term.error(), "");
  for (int y = 0; y < term.height(); y += 7) {
    for (int x = 0; x < term.width(); x += 7) {
      ASSERT_EQ(term.At(x, y), testing::kDefaultBackground) << x << "," << y;
    }
  }
  EXPECT_EQ(term.images(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, PixelPainterTest,
                         ::testing::Values(PixelProtocol::kKitty, PixelProtocol::kSixel),
                         [](const auto& info) {
                           return info.param == PixelProtocol::kKitty ? "Kitty" : "Sixel";
                         });

}  // namespace
}  // namespace korvelan

// The frames of a drawing over a slow line, and the part of the screen a frame changes.
#include "pixels/animation.h"

#include <gtest/gtest.h>

#include <numeric>

namespace korvelan {
namespace {

std::uint64_t DelaysBeforeTheLast(const std::vector<DrawingFrame>& frames) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) sum += frames[i].delay_cs;
  return sum;
}

TEST(DrawingFramesTest, AFrameEvery40MsOfLineTimeAndTheLastHeld) {
  struct Case {
    const char* what;
    std::uint64_t bytes;
    std::uint32_t baud;
    std::size_t frames;
    std::uint64_t drawing_cs;  // the delays before the last, added up
  };
  const Case cases[] = {
      {"4800 bytes at 9600: 5 s", 4800, 9600, 126, 500},
      {"one byte at 300: 33 ms", 1, 300, 2, 3},
      {"960 bytes at 9600: exactly 1 s", 960, 9600, 26, 100},
      {"980 bytes: 21 ms past 1 s, one more frame", 980, 9600, 27, 102},
      // Viewers hold a frame of 0 or 1 hundredths for 10: a last step that short (1 ms, 2 ms)
      // is shown by the frame before it, and a drawing that short by the final screen alone.
      {"961 bytes: 1 ms past 1 s", 961, 9600, 26, 100},
      {"770 bytes: 2 ms past 0.8 s", 770, 9600, 21, 80},
      {"12 bytes: 12.5 ms", 12, 9600, 1, 0},
      {"nothing: the final screen alone", 0, 9600, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DrawingFrame> frames = DrawingFrames(c.bytes, c.baud);
    ASSERT_EQ(frames.size(), c.frames);
    EXPECT_EQ(frames.front().bytes, frames.size() == 1 ? c.bytes : 0u);
    EXPECT_EQ(frames.back().bytes, c.bytes);
    EXPECT_EQ(frames.back().delay_cs, 300);
    EXPECT_EQ(DelaysBeforeTheLast(frames), c.drawing_cs);
    for (std::size_t i = 1; i < frames.size(); ++i) {
      EXPECT_GE(frames[i].bytes, frames[i - 1].bytes) << i;
      EXPECT_GE(frames[i - 1].delay_cs, 2) << i;
    }
  }
  // At 9600 bits/s a byte takes 1.04 ms: frame k shows the bytes whose line time has passed.
  const std::vector<DrawingFrame> frames = DrawingFrames(4800, 9600);
  EXPECT_EQ(frames[1], (DrawingFrame{38, 4}));  // 40 ms: 38.4 bytes
  EXPECT_EQ(frames[2], (DrawingFrame{76, 4}));
  EXPECT_EQ(frames[124], (DrawingFrame{4761, 4}));
  EXPECT_EQ(frames[125], (DrawingFrame{4800, 300}));
}

TEST(DrawingFramesTest, PastTwoThousandFramesTheyAreSpreadEvenly) {
  // 1 MB at 2400 bits/s: 4369 s of line time, far past 2000 frames of 40 ms.
  const std::uint64_t bytes = 1 << 20;
  const std::vector<DrawingFrame> frames = DrawingFrames(bytes, 2400);
  ASSERT_EQ(frames.size(), 2000u);
  const std::uint64_t line_cs = bytes * 10 * 100 / 2400;
  EXPECT_NEAR(double(DelaysBeforeTheLast(frames)), double(line_cs), 1.0);
  // Even: every step within a hundredth of the mean, the bytes in equal steps.
  const double mean = double(line_cs) / 1999;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    EXPECT_NEAR(frames[i].delay_cs, mean, 1.0) << i;
    EXPECT_NEAR(double(frames[i + 1].bytes - frames[i].bytes), double(bytes) / 1999, 1.0) << i;
  }
  EXPECT_EQ(frames.back().bytes, bytes);
  // Exactly at the limit nothing is spread.
  const std::vector<DrawingFrame> at_limit = DrawingFrames(1999 * 48, 12000);  // 79.96 s
  ASSERT_EQ(at_limit.size(), 2000u);
  EXPECT_EQ(at_limit[1].delay_cs, 4);
}

TEST(ChangedCellsTest, TheRectangleAroundWhatLooksDifferent) {
  Font font;
  font.glyphs['x'][3] = 0x10;
  font.glyphs['B'][3] = 0x10;
  Screen a, b;
  const RasterStyle on{};
  EXPECT_EQ(ChangedCells(a, on, b, on, font), std::nullopt);
  b.at(3, 10) = Cell{'x', 0x07};
  b.at(7, 2) = Cell{' ', 0x17};
  EXPECT_EQ(ChangedCells(a, on, b, on, font), (CellRect{3, 2, 5, 9}));
  // The cursor is not drawn: moving it changes nothing.
  Screen moved = a;
  moved.cursor = Cursor{5, 5, true};
  EXPECT_EQ(ChangedCells(a, on, moved, on, font), std::nullopt);
  // A blinking cell differs between the phases; with bright backgrounds nothing blinks.
  Screen blink;
  blink.at(24, 79) = Cell{'B', 0x8E};
  const RasterStyle off{.blink_on_phase = false};
  EXPECT_EQ(ChangedCells(blink, on, blink, off, font), (CellRect{24, 79, 1, 1}));
  const RasterStyle ice_on{.blink_enabled = false},
      ice_off{.blink_enabled = false, .blink_on_phase = false};
  EXPECT_EQ(ChangedCells(blink, ice_on, blink, ice_off, font), std::nullopt);
  // Blanks of one background look the same whatever their foreground or character.
  Screen blanks = a;
  blanks.at(0, 0) = Cell{' ', 0x0E};
  blanks.at(0, 1) = Cell{0, 0x07};
  blanks.at(0, 2) = Cell{'x', 0x00};
  EXPECT_EQ(ChangedCells(a, on, blanks, on, font), std::nullopt);
  // An exact colour (--modern) that changes is a change, though the attribute stays.
  Screen exact = a;
  exact.at(12, 40).bg = ExactColour(1, 2, 3);
  EXPECT_EQ(ChangedCells(a, on, exact, on, font), (CellRect{12, 40, 1, 1}));
  Screen other = exact;
  other.at(12, 40).bg = ExactColour(1, 2, 4);
  EXPECT_EQ(ChangedCells(exact, on, other, on, font), (CellRect{12, 40, 1, 1}));
  EXPECT_EQ(ChangedCells(exact, on, exact, on, font), std::nullopt);
}

}  // namespace
}  // namespace korvelan

// Moving pictures of the screen, decided without the host: the frames of a picture drawn
// over a slow line (a frame each 40 ms of line time), the two blink phases, and the part of
// the screen a frame changes. Delays are in hundredths of a second, as animated images keep
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pixels/rasterizer.h"
#include "vga/screen.h"

namespace korvelan {

// The viewer's blink: each phase lasts 16 frames of the VGA's 70 Hz.
inline constexpr std::uint32_t kBlinkPhaseMs = 228;
inline constexpr std::uint16_t kBlinkPhaseCs = (kBlinkPhaseMs + 5) / 10;

struct DrawingFrame {
  std::uint64_t bytes = 0;     // the screen after this many bytes of the picture
  std::uint16_t delay_cs = 0;  // how long it is shown
  bool operator==(const DrawingFrame&) const = default;
};

struct DrawingPace {
  std::uint32_t frame_ms = 40;      // line time between frames
  std::uint32_t max_frames = 2000;  // past it, the frames are spread evenly over the drawing
  std::uint16_t final_hold_cs = 300;
};

// The frames of `total_bytes` drawn at `baud` bits a second (10 bits a byte): the first
// before any byte, one every frame_ms of line time, the last the whole picture, held. The
// delays before the last add up to the drawing's line time, give or take a frame; none is
// under 2 hundredths (a step that short is shown by the frame before it).
std::vector<DrawingFrame> DrawingFrames(std::uint64_t total_bytes, std::uint32_t baud,
                                        const DrawingPace& pace = {});

// The cells in which two screens look different, each in its style (a rectangle of cells: top
// row, left column, rows, columns); nothing when they look the same.
struct CellRect {
  int row = 0, col = 0, rows = 0, cols = 0;
  bool operator==(const CellRect&) const = default;
};
std::optional<CellRect> ChangedCells(const Screen& before, const RasterStyle& before_style,
                                     const Screen& after, const RasterStyle& after_style,
                                     const Font& font);

}  // namespace korvelan

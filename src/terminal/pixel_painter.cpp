#include "terminal/pixel_painter.h"

#include <algorithm>
#include <span>
#include <vector>

#include "pixels/palette.h"
#include "terminal/image_protocols.h"

namespace korvelan {
namespace {

// Beyond this a window is not believed (a 4K screen gives 5 at 9 pixels a cell); it also
// bounds the memory of one image.
constexpr int kLargestScale = 6;
constexpr std::uint32_t kPlacementId = 1;
constexpr std::string_view kClearWindow = "\x1b[0m\x1b[2J";
constexpr std::uint32_t kFrameOn = 1;   // the blink phase that shows blinking glyphs
constexpr std::uint32_t kFrameOff = 2;  // the phase that hides them

RasterStyle StyleOf(int cell_width, bool blink_enabled, bool bright_backgrounds, bool phase) {
  RasterStyle style;
  style.cell_width = cell_width;
  style.blink_enabled = blink_enabled && !bright_backgrounds;
  style.blink_on_phase = phase;
  return style;
}

// `rect` of `image` magnified `scale` times (rect in the magnified pixels).
IndexedImage Magnified(const IndexedImage& image, int scale, PixelRect rect) {
  IndexedImage out;
  out.width = rect.width;
  out.height = rect.height;
  out.pixels.resize(static_cast<std::size_t>(rect.width) * rect.height);
  std::uint8_t* pixel = out.pixels.data();
  for (int y = 0; y < rect.height; ++y) {
    const int source_y = (rect.y + y) / scale;
    for (int x = 0; x < rect.width; ++x) *pixel++ = image.at((rect.x + x) / scale, source_y);
  }
  return out;
}

int RoundDown(int value, int step) { return value / step * step; }

}  // namespace

PixelLayout PlanPixelLayout(PixelWindow window, int width, int height, PixelProtocol protocol,
                            int max_width, int max_height) {
  PixelLayout layout;
  if (window.cols <= 0 || window.rows <= 0 || window.width <= 0 || window.height <= 0) {
    layout.why = "the terminal does not say its size in pixels";
    return layout;
  }
  layout.cell_width = window.width / window.cols;
  layout.cell_height = window.height / window.rows;
  const int rows = protocol == PixelProtocol::kSixel ? window.rows - 1 : window.rows;
  const long room_width = static_cast<long>(window.cols) * layout.cell_width;
  const long room_height = static_cast<long>(rows) * layout.cell_height;
  long scale = std::min<long>({room_width / width, room_height / height, kLargestScale});
  if (max_width > 0) scale = std::min<long>(scale, max_width / width);
  if (max_height > 0) scale = std::min<long>(scale, max_height / height);
  if (layout.cell_width == 0 || layout.cell_height == 0 || scale < 1) {
    layout.why = "the window is " + std::to_string(window.width) + "x" +
                 std::to_string(window.height) + " pixels; the screen needs " +
                 std::to_string(width) + "x" +
                 std::to_string(height + (rows < window.rows ? layout.cell_height : 0));
    if (max_width > 0 && (max_width < width || max_height < height)) {
      layout.why += " and the terminal takes sixel images of at most " + std::to_string(max_width) +
                    "x" + std::to_string(max_height);
    }
    layout.scale = 0;
    return layout;
  }
  layout.scale = static_cast<int>(scale);
  layout.width = width * layout.scale;
  layout.height = height * layout.scale;
  layout.origin_col = static_cast<int>((room_width - layout.width) / 2 / layout.cell_width);
  layout.origin_row = static_cast<int>((room_height - layout.height) / 2 / layout.cell_height);
  return layout;
}

PixelPainter::PixelPainter(PixelProtocol protocol, const Font& font, int cell_width,
                           Compressor compress)
    : protocol_(protocol), font_(font), cell_width_(cell_width), compress_(std::move(compress)) {}

bool PixelPainter::Resize(PixelWindow window, int max_width, int max_height) {
  layout_ = PlanPixelLayout(window, PixelWidth(kColumns, RasterStyle{cell_width_}),
                            kRows * kGlyphHeight, protocol_, max_width, max_height);
  valid_ = false;
  return layout_.scale > 0;
}

void PixelPainter::MoveTo(int row, int col, std::string& out) const {
  out += "\x1b[" + std::to_string(layout_.origin_row + row + 1) + ";" +
         std::to_string(layout_.origin_col + col + 1) + "H";
}

void PixelPainter::Render(const Screen& screen, bool blink_enabled, bool blink_on_phase,
                          bool bright_backgrounds, std::string& out) {
  if (layout_.scale == 0) return;
  const std::size_t before = out.size();
  const RasterStyle style = StyleOf(cell_width_, blink_enabled, bright_backgrounds, blink_on_phase);
  if (valid_ && style.blink_enabled != shown_blink_enabled_) valid_ = false;
  if (protocol_ == PixelProtocol::kKitty) {
    RenderKitty(screen, style, blink_on_phase, out);
  } else {
    RenderSixel(screen, style, out);
  }
  shown_ = screen;
  shown_blink_enabled_ = style.blink_enabled;
  shown_phase_ = blink_on_phase;
  valid_ = true;
  sent_ += out.size() - before;
}

std::string PixelPainter::KittyRgb(const Screen& screen, RasterStyle style, bool phase,
                                   int first_row, int last_row, int first_col, int last_col,
                                   int& width, int& height) const {
  style.blink_on_phase = phase;
  const int scale = layout_.scale;
  const int cell_pixels = style.cell_width;
  width = (last_col - first_col + 1) * cell_pixels * scale;
  height = (last_row - first_row + 1) * kGlyphHeight * scale;
  std::string rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  // Each pixel row of the cells as 24-bit colour (exact colours where cells have them), then
  // the columns wanted, each pixel and each row `scale` times.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(PixelWidth(kColumns, style)) * 3);
  for (int text_row = first_row; text_row <= last_row; ++text_row) {
    const auto cells = std::span(screen.cells()).subspan(text_row * kColumns, kColumns);
    for (int glyph_row = 0; glyph_row < kGlyphHeight; ++glyph_row) {
      RasterizePixelRowRgb(cells, glyph_row, font_, style, kVgaPalette, row);
      const std::size_t line_start = rgb.size();
      for (int x = first_col * cell_pixels; x < (last_col + 1) * cell_pixels; ++x) {
        for (int i = 0; i < scale; ++i) rgb.append(reinterpret_cast<const char*>(&row[x * 3]), 3);
      }
      for (int i = 1; i < scale; ++i) rgb.append(rgb, line_start, rgb.size() - line_start);
    }
  }
  return compress_ ? compress_(rgb) : rgb;
}

void PixelPainter::RenderKitty(const Screen& screen, const RasterStyle& style, bool phase,
                               std::string& out) {
  const bool zlib = static_cast<bool>(compress_);
  if (!valid_) {
    // The whole screen into both frames of a new image, on a window cleared of what stood
    // there before.
    AppendKittyDelete(kImageId, out);
    out += kClearWindow;
    for (const bool frame_phase : {true, false}) {
      int width = 0, height = 0;
      const std::string data =
          KittyRgb(screen, style, frame_phase, 0, kRows - 1, 0, kColumns - 1, width, height);
      const KittyPixels pixels{width, height, data, zlib};
      if (frame_phase) {
        AppendKittyTransmit(kImageId, pixels, out);
      } else {
        AppendKittyFrame(kImageId, pixels, 0, 0, 0, out);
      }
    }
    MoveTo(0, 0, out);
    AppendKittyPlace(kImageId, kPlacementId, out);
    AppendKittyShowFrame(kImageId, phase ? kFrameOn : kFrameOff, out);
    return;
  }
  for (int row = 0; row < kRows; ++row) {
    int first = kColumns, last = -1;
    for (int col = 0; col < kColumns; ++col) {
      if (screen.at(row, col) == shown_.at(row, col)) continue;
      first = std::min(first, col);
      last = col;
    }
    if (last < 0) continue;
    for (const bool frame_phase : {true, false}) {
      int width = 0, height = 0;
      const std::string data =
          KittyRgb(screen, style, frame_phase, row, row, first, last, width, height);
      AppendKittyFrame(kImageId, KittyPixels{width, height, data, zlib},
                       first * style.cell_width * layout_.scale, row * kGlyphHeight * layout_.scale,
                       frame_phase ? kFrameOn : kFrameOff, out);
    }
  }
  if (phase != shown_phase_) AppendKittyShowFrame(kImageId, phase ? kFrameOn : kFrameOff, out);
}

void PixelPainter::RenderSixel(const Screen& screen, const RasterStyle& style, std::string& out) {
  IndexedImage image = RasterizeScreen(screen, font_, style);
  const int scale = layout_.scale;
  const int cell_w = layout_.cell_width, cell_h = layout_.cell_height;
  auto paint = [&](int x0, int y0, int x1, int y1) {  // unscaled pixels, end exclusive
    // The string starts at a terminal cell; rows above the change in that cell are left as
    // they are, and it ends where the change ends.
    const int left = RoundDown(x0 * scale, cell_w);
    const int top = RoundDown(y0 * scale, cell_h);
    const int right = std::min(layout_.width, x1 * scale);
    const int bottom = std::min(layout_.height, y1 * scale);
    const IndexedImage part =
        Magnified(image, scale, PixelRect{left, top, right - left, bottom - top});
    MoveTo(top / cell_h, left / cell_w, out);
    AppendSixel(part, kVgaPalette, PixelRect{0, 0, part.width, part.height}, out, y0 * scale - top);
  };
  if (!valid_ || shown_pixels_.width != image.width) {
    out += kClearWindow;
    paint(0, 0, image.width, image.height);
    shown_pixels_ = std::move(image);
    return;
  }
  // Runs of text rows with changed pixels, each drawn across the columns that changed in it.
  int run_top = -1, run_left = image.width, run_right = 0;
  for (int row = 0; row <= kRows; ++row) {
    int left = image.width, right = 0;
    if (row < kRows) {
      for (int y = row * kGlyphHeight; y < (row + 1) * kGlyphHeight; ++y) {
        const std::uint8_t* now = &image.pixels[static_cast<std::size_t>(y) * image.width];
        const std::uint8_t* was = &shown_pixels_.pixels[static_cast<std::size_t>(y) * image.width];
        for (int x = 0; x < image.width; ++x) {
          if (now[x] == was[x]) continue;
          left = std::min(left, x);
          right = std::max(right, x + 1);
        }
      }
    }
    if (right > left) {
      if (run_top < 0) run_top = row;
      run_left = std::min(run_left, left);
      run_right = std::max(run_right, right);
    } else if (run_top >= 0) {
      paint(run_left, run_top * kGlyphHeight, run_right, row * kGlyphHeight);
      run_top = -1;
      run_left = image.width;
      run_right = 0;
    }
  }
  shown_pixels_ = std::move(image);
}

void PixelPainter::Leave(std::string& out) {
  if (protocol_ == PixelProtocol::kKitty) {
    AppendKittyDelete(kImageId, out);
  } else {
    out += "\x1b[2J";  // erasing the screen takes the sixel pixels with it
  }
  valid_ = false;
}

}  // namespace korvelan

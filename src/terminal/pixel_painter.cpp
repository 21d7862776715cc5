#include "terminal/pixel_painter.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <vector>

#include "pixels/palette.h"
#include "terminal/image_protocols.h"

namespace korvelan {
namespace {

// Beyond this a window is not believed (a 4K screen gives 5 at 9 pixels a cell); it also
// bounds the memory of one image.
constexpr int kLargestScale = 6;
constexpr std::uint32_t kPlacementId = 1;
// The window is erased in black, the VGA's border around its screen (a terminal erases in the
// background colour set, and a 24-bit one is black whatever the terminal's own palette); the
// colour is reset at once, and leaving erases the window in the terminal's own colours again.
constexpr std::string_view kClearWindow = "\x1b[0;48;2;0;0;0m\x1b[2J\x1b[0m";
constexpr std::string_view kEraseWindow = "\x1b[0m\x1b[2J";
constexpr std::uint32_t kFrameOn = 1;   // the blink phase that shows blinking glyphs
constexpr std::uint32_t kFrameOff = 2;  // the phase that hides them
constexpr std::uint8_t kBlinkBit = 0x80;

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
  const auto width = static_cast<std::size_t>(rect.width);
  out.pixels.resize(width * rect.height);
  std::uint8_t* pixel = out.pixels.data();
  for (int y = 0; y < rect.height; ++y, pixel += width) {
    const int source_y = (rect.y + y) / scale;
    if (y > 0 && (rect.y + y - 1) / scale == source_y) {  // the row above, again
      std::copy_n(pixel - width, width, pixel);
      continue;
    }
    const std::uint8_t* source = &image.pixels[static_cast<std::size_t>(source_y) * image.width];
    if (scale == 1) {
      std::copy_n(source + rect.x, width, pixel);
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) pixel[x] = source[(rect.x + x) / scale];
  }
  return out;
}

// A colour as a sixel register holds it, for comparing what two frames show.
std::uint32_t Packed(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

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

void PixelPainter::SetColourRegisters(int registers) {
  colour_registers_ = std::clamp(registers, 16, 256);
  valid_ = false;
}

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

// The registers of the colours on `screen`: the VGA's 16 always, each exact colour its own
// while registers last (one it already had keeps it, one no longer on the screen gives its
// register up), the nearest by the perceived distance beyond that. True when every exact
// colour has its own.
bool PixelPainter::AssignSixelRegisters(const Screen& screen) {
  exact_registers_.clear();
  if (!AnyExactColour(screen.cells())) return true;
  std::vector<std::uint32_t> wanted;  // the exact colours on the screen, in their order
  std::unordered_map<std::uint32_t, int> on_screen;
  for (const Cell& cell : screen.cells()) {
    for (const std::uint32_t colour : {cell.fg, cell.bg}) {
      if (HasExactColour(colour) && on_screen.emplace(ExactRgb(colour), 0).second) {
        wanted.push_back(ExactRgb(colour));
      }
    }
  }
  std::vector<bool> taken(registers_.size(), false);
  std::fill_n(taken.begin(), kVgaPalette.size(), true);
  for (std::size_t r = kVgaPalette.size(); r < registers_.size(); ++r) {
    const std::uint32_t held = Packed(registers_[r]);
    if (on_screen.contains(held) && !exact_registers_.contains(held)) {
      exact_registers_.emplace(held, static_cast<std::uint8_t>(r));
      taken[r] = true;
    }
  }
  bool own = true;
  std::size_t free = kVgaPalette.size();
  for (const std::uint32_t colour : wanted) {
    if (exact_registers_.contains(colour)) continue;
    const Rgb rgb{static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                  static_cast<std::uint8_t>(colour)};
    while (free < taken.size() && taken[free]) ++free;
    if (free == taken.size() && registers_.size() < static_cast<std::size_t>(colour_registers_)) {
      registers_.push_back(rgb);
      taken.push_back(false);
    }
    if (free < taken.size()) {
      registers_[free] = rgb;
      taken[free] = true;
      exact_registers_.emplace(colour, static_cast<std::uint8_t>(free));
      continue;
    }
    own = false;
    std::size_t best = 0;
    for (std::size_t r = 1; r < registers_.size(); ++r) {
      if (taken[r] &&
          PerceivedDistance(rgb, registers_[r]) < PerceivedDistance(rgb, registers_[best])) {
        best = r;
      }
    }
    exact_registers_.emplace(colour, static_cast<std::uint8_t>(best));
  }
  return own;
}

// Text row `row` of `screen` as register numbers, 16 pixel rows of `width` one after the other.
void PixelPainter::RasterizeSixelRow(const Screen& screen, int row, const RasterStyle& style,
                                     std::span<std::uint8_t> out) const {
  const auto cells = std::span(screen.cells()).subspan(row * kColumns, kColumns);
  RasterizeTextRow(cells, font_, style, out);
  if (exact_registers_.empty()) return;
  const auto width = static_cast<std::size_t>(PixelWidth(kColumns, style));
  const RasterStyle lit_style{.cell_width = style.cell_width, .blink_enabled = false};
  for (int col = 0; col < kColumns; ++col) {
    const Cell& cell = cells[col];
    if (!cell.has_exact_colour()) continue;
    // The cell's pixels drawn anew, its exact colours by their registers.
    const CellInk ink = InkOf(cell, style);
    const bool hidden = style.blink_enabled && (cell.attr & kBlinkBit) && !style.blink_on_phase;
    const std::uint8_t bg =
        HasExactColour(cell.bg) ? exact_registers_.at(ExactRgb(cell.bg)) : ink.background;
    const std::uint8_t fg = hidden                    ? bg
                            : HasExactColour(cell.fg) ? exact_registers_.at(ExactRgb(cell.fg))
                                                      : ink.foreground;
    const Cell lit_cell{cell.ch, 0x01};  // foreground 1 on background 0: which pixels are lit
    std::array<std::uint8_t, 9> lit{};
    for (int glyph_row = 0; glyph_row < kGlyphHeight; ++glyph_row) {
      RasterizePixelRow(std::span(&lit_cell, 1), glyph_row, font_, lit_style, lit);
      std::uint8_t* pixel =
          &out[glyph_row * width + static_cast<std::size_t>(col) * style.cell_width];
      for (int x = 0; x < style.cell_width; ++x) pixel[x] = lit[x] ? fg : bg;
    }
  }
}

void PixelPainter::RenderSixel(const Screen& screen, const RasterStyle& style, std::string& out) {
  const int width = PixelWidth(kColumns, style);
  const bool repaint = !valid_ || shown_pixels_.width != width;
  if (repaint) {
    registers_.assign(kVgaPalette.begin(), kVgaPalette.end());
    shown_pixels_.width = width;
    shown_pixels_.height = kRows * kGlyphHeight;
    shown_pixels_.pixels.assign(static_cast<std::size_t>(width) * shown_pixels_.height, 0);
  }
  std::array<std::uint32_t, 256> was{};
  for (std::size_t r = 0; r < registers_.size(); ++r) was[r] = Packed(registers_[r]);
  const bool had_own_registers = own_registers_;
  own_registers_ = AssignSixelRegisters(screen);
  std::array<std::uint32_t, 256> now{};
  for (std::size_t r = 0; r < registers_.size(); ++r) now[r] = Packed(registers_[r]);
  // A colour without a register of its own may take another nearest one in this frame.
  const bool nearest_moved = !own_registers_ || !had_own_registers;
  const bool phase_changed = style.blink_on_phase != shown_phase_;

  const int scale = layout_.scale;
  const int cell_w = layout_.cell_width, cell_h = layout_.cell_height;
  auto paint = [&](int x0, int y0, int x1, int y1) {  // unscaled pixels, end exclusive
    // The string starts at a terminal cell (what it covers above the change is drawn again as
    // it is), and it ends where the change ends.
    const int left = RoundDown(x0 * scale, cell_w);
    const int top = RoundDown(y0 * scale, cell_h);
    const int right = std::min(layout_.width, x1 * scale);
    const int bottom = std::min(layout_.height, y1 * scale);
    const IndexedImage part =
        Magnified(shown_pixels_, scale, PixelRect{left, top, right - left, bottom - top});
    MoveTo(top / cell_h, left / cell_w, out);
    AppendSixel(part, registers_, PixelRect{0, 0, part.width, part.height}, out);
  };
  if (repaint) out += kClearWindow;

  // Only the text rows whose cells (or blink phase, or colour registers) changed are drawn
  // again and compared, by the colours they show; runs of rows that changed are sent, each
  // across the columns that changed in it.
  const std::size_t text_row_pixels = static_cast<std::size_t>(width) * kGlyphHeight;
  std::vector<std::uint8_t> drawn(text_row_pixels);
  int run_top = -1, run_left = width, run_right = 0;
  for (int row = 0; row <= kRows; ++row) {
    int left = width, right = 0;
    if (row < kRows) {
      const auto cells = std::span(screen.cells()).subspan(row * kColumns, kColumns);
      const auto shown_cells = std::span(shown_.cells()).subspan(row * kColumns, kColumns);
      const bool cells_changed =
          repaint || !std::equal(cells.begin(), cells.end(), shown_cells.begin());
      const bool redraw =
          cells_changed ||
          (phase_changed && std::any_of(cells.begin(), cells.end(),
                                        [](const Cell& c) { return c.attr & kBlinkBit; })) ||
          (nearest_moved && AnyExactColour(cells));
      if (redraw) {
        RasterizeSixelRow(screen, row, style, drawn);
        std::uint8_t* shown = &shown_pixels_.pixels[row * text_row_pixels];
        for (int y = 0; y < kGlyphHeight; ++y) {
          const std::uint8_t* a = &drawn[static_cast<std::size_t>(y) * width];
          const std::uint8_t* b = &shown[static_cast<std::size_t>(y) * width];
          int x = 0;
          while (x < width && !repaint && now[a[x]] == was[b[x]]) ++x;
          if (x == width) continue;
          int last = width - 1;
          while (last > x && !repaint && now[a[last]] == was[b[last]]) --last;
          left = std::min(left, x);
          right = std::max(right, last + 1);
        }
        std::copy(drawn.begin(), drawn.end(), shown);
      }
    }
    if (right > left) {
      if (run_top < 0) run_top = row;
      run_left = std::min(run_left, left);
      run_right = std::max(run_right, right);
    } else if (run_top >= 0) {
      paint(run_left, run_top * kGlyphHeight, run_right, row * kGlyphHeight);
      run_top = -1;
      run_left = width;
      run_right = 0;
    }
  }
}

void PixelPainter::Leave(std::string& out) {
  // Erasing the window takes the sixel pixels and the black around the image with it.
  if (protocol_ == PixelProtocol::kKitty) AppendKittyDelete(kImageId, out);
  out += kEraseWindow;
  valid_ = false;
}

}  // namespace korvelan

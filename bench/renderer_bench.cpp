// The renderer's bytes and time for a full repaint and a one-line change (the status line),
// in each colour mode, next to the fewest bytes that can draw the same screen with the same
// colour codes (bench/ANCHORS.md says how that minimum is found).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/dos_console.h"
#include "terminal/renderer.h"
#include "vga/cp437.h"

namespace korvelan {
namespace {

// A typical picture: the first corpus file that fills the screen, else a generated one.
Screen TypicalPicture() {
  Screen screen;
  ConsoleKit kit(screen);
  DosConsole console(kit);
  const std::filesystem::path p = std::filesystem::path(KORVELAN_CORPUS) / "cl-al05.ans";
  std::ifstream in(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    for (int i = 0; i < 1900; ++i) bytes += "\x1b[1;3" + std::to_string(i % 8) + "m\xdb\xb2";
  }
  console.Write(bytes.substr(0, bytes.find('\x1a')));
  return screen;
}

// The fewest bytes that bring an 80 x 25 terminal of unknown contents and colours to `s` in
// the colour codes of `mode`, every cell written once in reading order: one position at the
// top left, CR LF from each row to the next (the terminal's wrap is not relied on), each
// cell's glyph, and SGR sequences chosen by dynamic programming over the colours the
// terminal holds. With `same_look_only`, a colour that does not show may be any: a blank
// glyph (NUL, space, 255) shows no foreground and a full block (219) no background, so there
// a minimum may leave that colour as it stands or set it early for a later cell. Without
// it, every cell ends in its own colours, as the renderer leaves them.
std::size_t MinimumBytes(const Screen& s, ColorMode mode, bool same_look_only) {
  constexpr int kUnset = 16;  // a colour the terminal holds that nothing has set yet
  constexpr int kStates = 17;
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  std::array<std::size_t, 16> fg_len{}, bg_len{};
  for (int i = 0; i < 16; ++i) {
    fg_len[i] = Renderer::ForegroundSgr(mode, i).size();
    bg_len[i] = Renderer::BackgroundSgr(mode, i).size();
  }
  // ESC [ fg ; bg m, either part left out when that colour stays.
  auto change = [&](int f0, int b0, int f1, int b1) -> std::size_t {
    const bool f = f0 != f1, b = b0 != b1;
    if (!f && !b) return 0;
    return 3 + (f ? fg_len[f1] : 0) + (b ? bg_len[b1] : 0) + (f && b ? 1 : 0);
  };
  std::size_t fixed = 3 + (kRows - 1) * 2;  // ESC [ H, then CR LF between rows
  std::array<std::size_t, kStates * kStates> cost, next;
  cost.fill(kNever);
  cost[kUnset * kStates + kUnset] = 0;
  for (int i = 0; i < kCells; ++i) {
    const Cell cell = s.cells()[i];
    fixed += Cp437Utf8(cell.ch).size();
    const bool blank = same_look_only && (cell.ch == 0x00 || cell.ch == 0x20 || cell.ch == 0xFF);
    const bool full = same_look_only && cell.ch == 0xDB;
    const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 7;  // blink on: 8 backgrounds
    next.fill(kNever);
    for (int f0 = 0; f0 < kStates; ++f0) {
      for (int b0 = 0; b0 < kStates; ++b0) {
        const std::size_t c = cost[f0 * kStates + b0];
        if (c == kNever) continue;
        // The colours the cell may be drawn in: its own, or any where one is free.
        for (int f1 = blank ? 0 : fg; f1 <= (blank ? kUnset : fg); ++f1) {
          if (f1 == kUnset && f0 != kUnset) continue;  // nothing unsets a colour
          for (int b1 = full ? 0 : bg; b1 <= (full ? kUnset : bg); ++b1) {
            if (b1 == kUnset && b0 != kUnset) continue;
            std::size_t& n = next[f1 * kStates + b1];
            n = std::min(n, c + change(f0, b0, f1, b1));
          }
        }
      }
    }
    cost = next;
  }
  return fixed + *std::min_element(cost.begin(), cost.end());
}

const char* kModeName[] = {"16 colours", "256 colours", "24-bit"};

void BM_FullRepaint(benchmark::State& state) {
  const auto mode = static_cast<ColorMode>(state.range(0));
  const Screen screen = TypicalPicture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    Renderer r(mode);
    std::string out;
    r.Render(screen, true, true, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["minimum_bytes"] = static_cast<double>(MinimumBytes(screen, mode, false));
  state.counters["same_look_minimum_bytes"] = static_cast<double>(MinimumBytes(screen, mode, true));
  state.SetLabel(kModeName[state.range(0)]);
}
BENCHMARK(BM_FullRepaint)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_StatusLineChange(benchmark::State& state) {
  const auto mode = static_cast<ColorMode>(state.range(0));
  Screen screen = TypicalPicture();
  Renderer r(mode);
  std::string out;
  r.Render(screen, true, true, out);
  std::size_t bytes = 0;
  int flip = 0;
  for (auto _ : state) {
    const std::uint8_t attr = (flip++ & 1) ? 0x1F : 0x1E;
    for (int c = 0; c < 76; ++c)
      screen.at(24, c) = Cell{static_cast<std::uint8_t>('A' + c % 26), attr};
    out.clear();
    r.Render(screen, true, true, out);
    bytes = out.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(kModeName[state.range(0)]);
}
BENCHMARK(BM_StatusLineChange)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvelan

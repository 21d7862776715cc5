// The renderer's bytes and time for a full repaint and a one-line change (the status line),
// in each colour mode, next to the same screen written by a plain change-only encoder (one
// position per row, an SGR only where the colour changes).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/cp437.h"
#include "platform/dos_console.h"
#include "terminal/renderer.h"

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

std::string ChangeOnly(const Screen& s, ColorMode mode) {
  std::string out;
  int last_attr = -1;
  for (int r = 0; r < kRows; ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H";
    for (int c = 0; c < kColumns; ++c) {
      const Cell cell = s.at(r, c);
      if (cell.attr != last_attr) {
        out += "\x1b[" + Renderer::ForegroundSgr(mode, cell.attr & 15) + ";" +
               Renderer::BackgroundSgr(mode, (cell.attr >> 4) & 7) + "m";
        last_attr = cell.attr;
      }
      out += Cp437Utf8(cell.ch);
    }
  }
  return out;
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
  state.counters["change_only_bytes"] = static_cast<double>(ChangeOnly(screen, mode).size());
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

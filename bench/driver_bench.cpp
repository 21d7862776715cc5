// The console driver over real art and a generated 50 MB stream, next to libvterm fed the
// same bytes and a plain byte-scan loop over the same buffer (the upper bound).
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_console.h"
#include "support/corpus.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;

// Both emulations get the bytes in the pieces a pseudo-terminal delivers.
constexpr std::size_t kChunk = 4096;

// Every picture the corpus manifest lists, whatever its name ends in, as TYPE gives it, one
// input each: every picture starts on a fresh terminal (libvterm would otherwise carry an
// unterminated string from one into the next).
const std::vector<std::string>& CorpusPictures() {
  static const std::vector<std::string> pictures = testing::CorpusPictures(KORVELAN_CORPUS);
  return pictures;
}

// Block art as pictures are made: colour changes, runs of shade characters, cursor moves.
const std::string& GeneratedBytes() {
  static const std::string bytes = [] {
    std::mt19937 rng(42);
    std::string s;
    s.reserve(50u << 20);
    const char shades[] = {'\xb0', '\xb1', '\xb2', '\xdb', '\xdc', '\xdf', ' '};
    while (s.size() < (50u << 20)) {
      s += "\x1b[" + std::to_string(rng() % 2) + ";3" + std::to_string(rng() % 8) + ";4" +
           std::to_string(rng() % 8) + "m";
      const int run = 4 + static_cast<int>(rng() % 24);
      for (int i = 0; i < run; ++i) s += shades[rng() % 7];
      if (rng() % 8 == 0) s += "\x1b[" + std::to_string(rng() % 20) + "C";
      if (rng() % 6 == 0) s += "\r\n";
    }
    return s;
  }();
  return bytes;
}

// Hands `picture` to `write` in pty-sized pieces.
template <typename Write>
void InChunks(const std::string& picture, Write write) {
  for (std::size_t at = 0; at < picture.size(); at += kChunk) {
    write(std::string_view(picture).substr(at, kChunk));
  }
}

const std::vector<std::string>& Input(int which) {
  static const std::vector<std::string> generated = {GeneratedBytes()};
  return which == 0 ? CorpusPictures() : generated;
}

std::int64_t TotalBytes(const std::vector<std::string>& in) {
  std::int64_t n = 0;
  for (const std::string& s : in) n += static_cast<std::int64_t>(s.size());
  return n;
}
const char* kInputName[] = {"corpus", "generated 50 MB"};

// Runs `emulate` over every picture of the input, each on a fresh terminal, as the
// benchmark's work, and reports the bytes.
template <typename Emulate>
void OverPictures(benchmark::State& state, Emulate emulate) {
  const std::vector<std::string>& in = Input(static_cast<int>(state.range(0)));
  if (in.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    for (const std::string& picture : in) emulate(picture);
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(in));
  state.SetLabel(kInputName[state.range(0)]);
}

void BM_Driver(benchmark::State& state) {
  OverPictures(state, [](const std::string& picture) {
    Screen screen;
    ConsoleKit kit(screen);
    DosConsole console(kit);
    InChunks(picture, [&](std::string_view piece) { console.Write(piece); });
    benchmark::DoNotOptimize(screen.cells().data());
  });
}
BENCHMARK(BM_Driver)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  OverPictures(state, [](const std::string& picture) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
    InChunks(picture,
             [&](std::string_view piece) { vterm_input_write(vt, piece.data(), piece.size()); });
    vterm_free(vt);
  });
}
BENCHMARK(BM_Libvterm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScanLoop(benchmark::State& state) {
  const std::vector<std::string>& in = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t escapes = 0;
    for (const std::string& picture : in) {
      for (const char c : picture) escapes += c == '\x1b';
    }
    benchmark::DoNotOptimize(escapes);
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(in));
  state.SetLabel(kInputName[state.range(0)]);
}
BENCHMARK(BM_ScanLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvelan

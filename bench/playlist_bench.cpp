// Loading a slide script of 1,000,000 lines: time, and the heap bytes used per entry.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/playlist.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

void BM_LoadMillionLines(benchmark::State& state) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  dir.Write("PIC.ANS", "x");
  std::string script;
  for (int i = 0; i < 1000000; ++i) {
    script += (i % 4 == 0)   ? "pic.ans a picture\r\n"
              : (i % 4 == 1) ? "delay 3\r\n"
              : (i % 4 == 2) ? "a remark\r\n"
                             : "DELAY 4 seconds\r\n";
  }
  dir.Write("show.txt", script);
  std::int32_t count = 0;
  std::size_t heap_before = 0, heap_after = 0;
  for (auto _ : state) {
    std::unique_ptr<TextFile> file;
    dos.OpenTextFile("show.txt", file);
    ClearPlaylist(ThePlaylist);
    heap_before = EntryHeapBytes();
    LoadSlideScript(*file);
    heap_after = EntryHeapBytes();
    count = ThePlaylist.Count;
  }
  state.counters["entries"] = count;
  state.counters["bytes_per_entry"] = static_cast<double>(heap_after - heap_before) / count;
  state.counters["sizeof_entry"] = sizeof(SlideEntry);
}
BENCHMARK(BM_LoadMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace korvelan

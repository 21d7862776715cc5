// The locator's whole-drive search over a tree of 100,000 directories, next to a full walk
// of the same tree through the same directory search.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "platform/env_block.h"
#include "support/fake_platform.h"
#include "text/locator.h"

namespace korvelan {
namespace {

// 100 x 100 x 10 directories below the root, made once.
const std::string& Tree() {
  static testing::TempDir* dir = [] {
    auto* d = new testing::TempDir;
    for (int a = 0; a < 100; ++a) {
      const std::string l1 = d->path() + "/A" + std::to_string(a);
      ::mkdir(l1.c_str(), 0755);
      for (int b = 0; b < 100; ++b) {
        const std::string l2 = l1 + "/B" + std::to_string(b);
        ::mkdir(l2.c_str(), 0755);
        for (int c = 0; c < 9; ++c) ::mkdir((l2 + "/C" + std::to_string(c)).c_str(), 0755);
      }
    }
    return d;
  }();
  return dir->path();
}

int FullWalk(Platform& dos, const std::string& directory) {
  DirSearch search;
  int n = 0;
  for (DosError e = dos.FindFirst(directory + "*.", kAttrDirectory, search); e == DosError::kNone;
       e = dos.FindNext(search)) {
    const std::string name = search.found.name.str();
    if (!(search.found.attributes & kAttrDirectory) || name.find('.') != std::string::npos)
      continue;
    n += 1 + FullWalk(dos, directory + name + "\\");
  }
  return n;
}

void BM_LocateOnTheWholeDrive(benchmark::State& state) {
  testing::FakePlatform dos(Tree());
  dos.environment_block() = BuildEnvironmentBlock({"PATH="}, "C:\\KORVELAN");
  for (auto _ : state) benchmark::DoNotOptimize(LocateFile("NOWHERE.TXT"));
}
BENCHMARK(BM_LocateOnTheWholeDrive)->Unit(benchmark::kMillisecond);

void BM_FullWalkOfTheTree(benchmark::State& state) {
  testing::FakePlatform dos(Tree());
  int dirs = 0;
  for (auto _ : state) dirs = FullWalk(dos, "C:\\");
  state.counters["directories"] = dirs;
}
BENCHMARK(BM_FullWalkOfTheTree)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace korvelan

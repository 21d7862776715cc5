// Any file as a slide script: it loads with no crash, the list keeps its invariants, and
// no entry is longer than 80 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/playlist.h"
#include "in_directory.h"
#include "support/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korvelan::testing::TempDir* dir = [] {
    korvelan::fuzzing::FuzzerDirectory();
    static korvelan::testing::TempDir tree;  // enters the tree; removed when the fuzzer exits
    tree.Write("A.ANS", "x");
    tree.Write("M.MXE", "x");
    korvelan::fuzzing::ReturnToFuzzerDirectory();
    return &tree;
  }();
  static korvelan::testing::FakePlatform* dos = new korvelan::testing::FakePlatform(dir->path());
  const korvelan::fuzzing::InDirectory in_tree(dir->path());
  dir->Write("script.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  std::unique_ptr<korvelan::TextFile> file;
  if (dos->OpenTextFile("script.txt", file) != korvelan::DosError::kNone) std::abort();
  korvelan::ClearPlaylist(korvelan::ThePlaylist);
  korvelan::LoadSlideScript(*file);
  std::int32_t n = 0;
  const korvelan::SlideEntry* last = nullptr;
  for (const korvelan::SlideEntry* e = korvelan::ThePlaylist.Head; e != nullptr; e = e->Next) {
    if (e->Prev != last || e->Text.size() > 80) std::abort();
    last = e;
    ++n;
  }
  if (n != korvelan::ThePlaylist.Count || last != korvelan::ThePlaylist.Tail) std::abort();
  return 0;
}

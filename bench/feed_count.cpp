// Feeds every corpus picture once to the console driver or to libvterm, so that callgrind can
// count the instructions of exactly that work: bench/run collects only inside FeedDriver and
// FeedLibvterm (--toggle-collect), the reading of the files stays out of the count.
//
//   korvelan_feed_count driver|libvterm CORPUS_DIRECTORY   prints the bytes fed
#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos_console.h"
#include "support/corpus.h"

namespace {

namespace fs = std::filesystem;

// The pieces a pseudo-terminal delivers.
constexpr std::size_t kChunk = 4096;

using korvelan::testing::CorpusPictures;

}  // namespace

extern "C" [[gnu::noinline]] unsigned FeedDriver(const std::vector<std::string>* pictures) {
  unsigned sum = 0;
  for (const std::string& picture : *pictures) {
    korvelan::Screen screen;
    korvelan::ConsoleKit kit(screen);
    korvelan::DosConsole console(kit);
    for (std::size_t at = 0; at < picture.size(); at += kChunk)
      console.Write(std::string_view(picture).substr(at, kChunk));
    sum += screen.cells()[0].ch;
  }
  return sum;
}

extern "C" [[gnu::noinline]] unsigned FeedLibvterm(const std::vector<std::string>* pictures) {
  unsigned sum = 0;
  for (const std::string& picture : *pictures) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
    for (std::size_t at = 0; at < picture.size(); at += kChunk)
      vterm_input_write(vt, picture.data() + at, std::min(kChunk, picture.size() - at));
    VTermScreenCell cell;
    vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{0, 0}, &cell);
    sum += cell.chars[0];
    vterm_free(vt);
  }
  return sum;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s driver|libvterm CORPUS_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> pictures = CorpusPictures(argv[2]);
  std::size_t bytes = 0;
  for (const std::string& p : pictures) bytes += p.size();
  if (pictures.empty()) {
    std::fprintf(stderr, "no pictures in %s\n", argv[2]);
    return 1;
  }
  const bool driver = std::strcmp(argv[1], "driver") == 0;
  const unsigned sum = driver ? FeedDriver(&pictures) : FeedLibvterm(&pictures);
  std::printf("%zu pictures %zu bytes (%u)\n", pictures.size(), bytes, sum);
  return 0;
}

// Feeds every corpus picture once to the console driver or to libvterm, so that callgrind can
// count the instructions of exactly that work: bench/run collects only inside FeedDriver and
// FeedLibvterm (--toggle-collect). Each picture gets its own emulation, created before the
// counted call and freed after it, so that neither the reading of the files nor the making
// and freeing of the emulations is in the count: only the feeding of the bytes.
//
//   korvelan_feed_count driver|driver-modern|libvterm CORPUS_DIRECTORY   prints the bytes fed
//
// driver-modern is the driver reading with --modern.
#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_console.h"
#include "support/corpus.h"

namespace {

// The pieces a pseudo-terminal delivers.
constexpr std::size_t kChunk = 4096;

using korvelan::testing::CorpusPictures;

// One console, as the viewer keeps it: screen, kit and the DOS console with its driver.
struct Console {
  explicit Console(bool modern) : console(kit, false, false, modern) {}
  korvelan::Screen screen;
  korvelan::ConsoleKit kit{screen};
  korvelan::DosConsole console;
};

}  // namespace

extern "C" [[gnu::noinline]] void FeedDriver(const std::vector<std::string>* pictures,
                                             std::vector<std::unique_ptr<Console>>* consoles) {
  for (std::size_t i = 0; i < pictures->size(); ++i) {
    const std::string& picture = (*pictures)[i];
    korvelan::DosConsole& console = (*consoles)[i]->console;
    for (std::size_t at = 0; at < picture.size(); at += kChunk)
      console.Write(std::string_view(picture).substr(at, kChunk));
  }
}

extern "C" [[gnu::noinline]] void FeedLibvterm(const std::vector<std::string>* pictures,
                                               std::vector<VTerm*>* terminals) {
  for (std::size_t i = 0; i < pictures->size(); ++i) {
    const std::string& picture = (*pictures)[i];
    VTerm* const vt = (*terminals)[i];
    for (std::size_t at = 0; at < picture.size(); at += kChunk)
      vterm_input_write(vt, picture.data() + at, std::min(kChunk, picture.size() - at));
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s driver|driver-modern|libvterm CORPUS_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> pictures = CorpusPictures(argv[2]);
  std::size_t bytes = 0;
  for (const std::string& p : pictures) bytes += p.size();
  if (pictures.empty()) {
    std::fprintf(stderr, "no pictures in %s\n", argv[2]);
    return 1;
  }
  // The first cell of each final screen, summed, so that the feeding cannot be left out.
  unsigned sum = 0;
  const bool modern = std::strcmp(argv[1], "driver-modern") == 0;
  if (modern || std::strcmp(argv[1], "driver") == 0) {
    std::vector<std::unique_ptr<Console>> consoles;
    for (std::size_t i = 0; i < pictures.size(); ++i)
      consoles.push_back(std::make_unique<Console>(modern));
    FeedDriver(&pictures, &consoles);
    for (const auto& c : consoles) sum += c->screen.cells()[0].ch;
  } else {
    std::vector<VTerm*> terminals;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      VTerm* vt = vterm_new(25, 80);
      vterm_set_utf8(vt, 0);
      vterm_screen_reset(vterm_obtain_screen(vt), 1);
      terminals.push_back(vt);
    }
    FeedLibvterm(&pictures, &terminals);
    for (VTerm* vt : terminals) {
      VTermScreenCell cell;
      vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{0, 0}, &cell);
      sum += cell.chars[0];
      vterm_free(vt);
    }
  }
  std::printf("%zu pictures %zu bytes (%u)\n", pictures.size(), bytes, sum);
  return 0;
}

// Any bytes through the console path, read as DOS reads them and with --modern: no crash,
// nothing outside the screen, the same screen whether the input comes whole or split where its
// first byte says, and no exact colour anywhere without the option.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dos_console.h"

namespace {

struct Console {
  explicit Console(bool modern) : console(kit, false, false, modern) {}
  korvelan::Screen screen;
  korvelan::ConsoleKit kit{screen};
  korvelan::DosConsole console;
};

void Check(const std::uint8_t* data, std::size_t size, bool modern) {
  const std::size_t split = data[0] % size;
  Console whole(modern), parts(modern);
  whole.console.Write(std::span(data, size));
  parts.console.Write(std::span(data, split));
  parts.console.Write(std::span(data + split, size - split));
  if (whole.screen.cursor.row < 0 || whole.screen.cursor.row >= korvelan::kRows ||
      whole.screen.cursor.col < 0 || whole.screen.cursor.col >= korvelan::kColumns) {
    std::abort();
  }
  if (whole.screen.cells() != parts.screen.cells() ||
      !(whole.screen.cursor == parts.screen.cursor)) {
    std::abort();
  }
  if (!modern) {
    for (const korvelan::Cell& c : whole.screen.cells()) {
      if (c.has_exact_colour()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Check(data, size, false);
  Check(data, size, true);
  return 0;
}

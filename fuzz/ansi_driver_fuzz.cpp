// Any bytes through the console path: no crash, nothing outside the screen, and the same
// screen whether the input comes whole or split where its first byte says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dos_console.h"

namespace {
struct Console {
  korvelan::Screen screen;
  korvelan::ConsoleKit kit{screen};
  korvelan::DosConsole console{kit};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;
  Console whole, parts;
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
  return 0;
}

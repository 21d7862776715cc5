// Any input through the scanner of the terminal's answers, whole and split where the first
// byte says: the same keys and the same answers either way, and every byte that is no
// answer handed on (the keys are never longer than the input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/terminal_replies.h"

namespace {

bool SameAnswers(const korvelan::TerminalAnswers& a, const korvelan::TerminalAnswers& b) {
  return a.kitty == b.kitty && a.device_attributes == b.device_attributes && a.sixel == b.sixel &&
         a.colour_registers == b.colour_registers && a.sixel_max_width == b.sixel_max_width &&
         a.sixel_max_height == b.sixel_max_height && a.window_width == b.window_width &&
         a.window_height == b.window_height && a.cell_width == b.cell_width &&
         a.cell_height == b.cell_height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = input.empty() ? 0 : data[0] % (input.size() + 1);

  korvelan::ReplyScanner whole;
  std::string whole_keys;
  whole.Feed(input, whole_keys);
  whole.Finish(whole_keys);

  korvelan::ReplyScanner parts;
  std::string part_keys;
  parts.Feed(input.substr(0, split), part_keys);
  parts.Feed(input.substr(split), part_keys);
  parts.Finish(part_keys);

  if (whole_keys != part_keys || !SameAnswers(whole.answers(), parts.answers())) std::abort();
  if (whole_keys.size() > input.size()) std::abort();
  return 0;
}

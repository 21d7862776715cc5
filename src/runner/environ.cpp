#include "runner/environ.h"

#include <array>

#include "platform/env_block.h"
#include "platform/platform.h"

namespace korvelan {
namespace {
// Capitals for codes 129 to 167 of code page 437.
constexpr std::array<std::uint8_t, 39> kIntlUpper = {
    154, 144, 65, 142, 65,  143, 128, 69,  69,  69,  73,  73, 73, 142, 143, 144, 146, 146, 79, 153,
    79,  85,  85, 89,  153, 154, 155, 156, 157, 158, 159, 65, 73, 79,  85,  165, 165, 65,  79,
};
}  // namespace

std::uint8_t IntlUpCase(std::uint8_t c) {
  if (c >= 97 && c <= 122) return static_cast<std::uint8_t>(c - 32);
  if (c >= 129 && c <= 167) return kIntlUpper[c - 129];
  return c;
}

LongString GetEnvValue(std::string_view name_in) {
  LongString result;
  if (name_in.empty()) return result;
  LongString name;
  const LongString given(name_in);
  for (const char c : given.view()) {
    name.Append(static_cast<char>(IntlUpCase(static_cast<std::uint8_t>(c))));
  }
  if (name.back() != '=') name.Append('=');  // a name of 255 characters has no room

  const EnvironmentLayout block = ReadEnvironmentBlock(Dos().environment_block());
  // The entries in order; "==" names the viewer's path, which stands after the last. An entry
  // that the end of the block cuts off is never compared, and then no entry is the last.
  const bool cut = block.last_entry_cut;
  const std::size_t compared = block.entries.size() - (cut ? 1 : 0);
  for (std::size_t i = 0; i < compared; ++i) {
    const bool last = !cut && i + 1 == compared;
    LongString entry(block.entries[i]);  // an entry past 255 characters keeps its first 255
    if (last && name == "==") {
      entry = LongString(block.program_path);
      result = entry;
    }
    if (entry.size() >= name.size() && entry.view().substr(0, name.size()) == name.view()) {
      return LongString(entry.view().substr(name.size()));
    }
  }
  // A block without a single entry starts with the NUL that ends the list.
  if (block.entries.empty() && name == "==") result = LongString(block.program_path);
  return result;
}

}  // namespace korvelan

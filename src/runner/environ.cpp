#include "runner/environ.h"

#include <array>
#include <vector>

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

  const std::vector<std::uint8_t>& block = Dos().environment_block();
  auto byte_at = [&](std::size_t i) -> std::uint8_t { return i < block.size() ? block[i] : 0; };
  auto path_from = [&](std::size_t i) {
    LongString path;
    for (; i < block.size() && block[i] != 0; ++i) path.Append(static_cast<char>(block[i]));
    return path;
  };

  // A block without a single entry starts with the NUL that ends the list; its count word
  // follows at once, so the viewer's path starts 3 bytes in.
  if (byte_at(0) == 0) return name == "==" ? path_from(3) : result;

  LongString entry;
  for (std::size_t pos = 0; pos < block.size(); ++pos) {
    const std::uint8_t b = block[pos];
    if (b != 0) {
      entry.Append(static_cast<char>(b));  // an entry past 255 characters keeps its first 255
      continue;
    }
    bool last = byte_at(pos + 1) == 0;
    if (last && name == "==") {
      entry = path_from(pos + 4);
      result = entry;
    }
    if (entry.size() >= name.size() && entry.view().substr(0, name.size()) == name.view()) {
      return LongString(entry.view().substr(name.size()));
    }
    if (last) break;
    entry.Clear();
  }
  return result;
}

}  // namespace korvelan

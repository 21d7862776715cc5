// Any bytes through the escaping of messages, for both kinds of terminal: what comes out
// holds no control (C0, DEL, C1 in either form) and, for UTF-8, no broken sequence; text
// that needs no escaping comes out as it went in; and the escaped form needs none itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/safe_text.h"

namespace {

using korvelan::Charset;

bool Safe(std::string_view s, Charset charset) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b < 0x20 || b == 0x7F) return false;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (charset == Charset::kSingleByte) {
      if (b <= 0x9F) return false;
      ++i;
      continue;
    }
    const std::size_t length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > s.size()) return false;
    char32_t cp = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<std::uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const std::size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (shortest != length || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp <= 0x9F) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const Charset charset : {Charset::kUtf8, Charset::kSingleByte}) {
    const std::string out = korvelan::SafeText(in, charset);
    if (!Safe(out, charset)) std::abort();
    if (Safe(in, charset) != (out == in)) std::abort();
    if (korvelan::SafeText(out, charset) != out) std::abort();
  }
  return 0;
}

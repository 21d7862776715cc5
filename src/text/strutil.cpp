#include "text/strutil.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"

namespace korvelan {

LongString UpperString(std::string_view text) {
  std::array<char, 255> buf;
  const std::size_t n = std::min<std::size_t>(text.size(), buf.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return LongString(std::string_view(buf.data(), n));
}

LongString TrimLeft(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return LongString(text.substr(i));
}

LongString TrimRight(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return LongString(text.substr(0, n));
}

LongString TrimBoth(std::string_view text) { return TrimRight(TrimLeft(text).view()); }

namespace {
enum class Side { kLeft, kRight };
LongString Pad(std::string_view text, std::int16_t width, Side spaces) {
  const int w = width > 255 ? 255 : width;
  if (w <= 0) return LongString();
  if (text.size() > static_cast<std::size_t>(w)) return LongString(text.substr(0, w));
  LongString out;
  const std::size_t fill = w - text.size();
  if (spaces == Side::kLeft) {
    for (std::size_t i = 0; i < fill; ++i) out.Append(' ');
  }
  out.Append(text);
  if (spaces == Side::kRight) {
    for (std::size_t i = 0; i < fill; ++i) out.Append(' ');
  }
  return out;
}
}  // namespace

LongString PadLeft(std::string_view text, std::int16_t width) {
  return Pad(text, width, Side::kLeft);
}

LongString PadRight(std::string_view text, std::int16_t width) {
  return Pad(text, width, Side::kRight);
}

LongString CenterString(std::string_view text, std::int16_t width) {
  const LongString trimmed = TrimBoth(text);
  const auto length = static_cast<std::int16_t>(trimmed.size());
  // Signed 16-bit arithmetic, truncating toward zero, also when the text is wider than
  // the width (the count before it is then negative).
  const auto before = static_cast<std::int16_t>((width - length + 1) / 2);
  const LongString left = PadLeft(trimmed.view(), static_cast<std::int16_t>(width - before));
  return PadRight(left.view(), width);
}

LongString SplitFirstWord(LongString& text, char delimiter) {
  const std::string_view v = text.view();
  const std::size_t p = v.find(delimiter);
  if (p == std::string_view::npos) {
    LongString word = text;
    text.Clear();
    return word;
  }
  LongString word(v.substr(0, p));
  text = LongString(v.substr(p + 1));
  return word;
}

bool ParseNumber(std::string_view text, std::int32_t& value) {
  value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t magnitude = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    const std::size_t first = i;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        return false;
      }
      magnitude = magnitude * 16 + digit;
      if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (i == first) return false;
  } else {
    const std::size_t first = i;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return false;
      magnitude = magnitude * 10 + (c - '0');
      if (magnitude > 2147483647ull) return false;
    }
    if (i == first) return false;
  }
  // Hexadecimal takes all 32 bits as two's complement: "$FFFFFFFF" is -1.
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

bool StrToInteger(std::string_view text, std::int16_t& number) {
  std::int32_t value = 0;
  const bool ok = ParseNumber(text, value);
  number = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
  return ok;
}

bool IsPositiveNumber(std::string_view text) {
  std::int32_t value = 0;
  return !text.empty() && ParseNumber(text, value) && value > 0;
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  Platform& dos = Dos();
  dos.IoResult();
  std::uint8_t attributes = 0;
  const DosError e = dos.GetAttributes(name, attributes);
  dos.IoResult();
  if (e != DosError::kNone) return false;
  return (attributes & (kAttrVolume | kAttrDirectory)) == 0;
}

}  // namespace korvelan

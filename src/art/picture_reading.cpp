#include "art/picture_reading.h"

#include <algorithm>
#include <array>
#include <utility>

#include "vga/cp437.h"

namespace korvelan {
namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr char32_t kByteOrderMark = 0xFEFF;

// The glyphs of codes 01h-1Fh and 7Fh-FFh with their codes, by code point.
struct GlyphCode {
  char32_t cp;
  std::uint8_t code;
};
const std::array<GlyphCode, 160>& GlyphCodes() {
  static const std::array<GlyphCode, 160> table = [] {
    std::array<GlyphCode, 160> t{};
    std::size_t n = 0;
    for (unsigned c = 0x01; c < 0x20; ++c) {
      t[n++] = {Cp437ToUnicode(static_cast<std::uint8_t>(c)), static_cast<std::uint8_t>(c)};
    }
    for (unsigned c = 0x7F; c < 0x100; ++c) {
      t[n++] = {Cp437ToUnicode(static_cast<std::uint8_t>(c)), static_cast<std::uint8_t>(c)};
    }
    std::sort(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n),
              [](const GlyphCode& a, const GlyphCode& b) { return a.cp < b.cp; });
    return t;
  }();
  return table;
}

// The length of a sequence that starts with `lead` and the least code point it may hold;
// 0 for a byte that starts none (a continuation byte, C0, C1, F5-FF).
std::pair<int, std::uint32_t> SequenceOf(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, 0x800};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, 0x10000};
  return {0, 0};
}

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }
bool IsScalar(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

bool Cp437OfGlyph(char32_t cp, std::uint8_t& code) {
  if (cp < 0x80) {
    code = static_cast<std::uint8_t>(cp);
    return true;
  }
  const auto& table = GlyphCodes();
  const auto it = std::lower_bound(table.begin(), table.end(), cp,
                                   [](const GlyphCode& g, char32_t c) { return g.cp < c; });
  if (it == table.end() || it->cp != cp) return false;
  code = it->code;
  return true;
}

PictureReading PrepareReading(std::span<const std::uint8_t> head) {
  head = head.first(std::min(head.size(), kPictureHeadBytes));
  const auto ctrl_z = std::find(head.begin(), head.end(), kCtrlZ);
  head = head.first(static_cast<std::size_t>(ctrl_z - head.begin()));
  std::size_t at = 0;
  if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) at = 3;
  bool multi_byte = at > 0;
  while (at < head.size()) {
    const std::uint8_t lead = head[at];
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const auto [length, least] = SequenceOf(lead);
    if (length == 0) return {};
    std::uint32_t cp = lead & (0x7F >> length);
    int i = 1;
    for (; i < length && at + i < head.size(); ++i) {
      if (!IsContinuation(head[at + i])) return {};
      cp = cp << 6 | (head[at + i] & 0x3F);
    }
    if (i == length) {  // whole, not cut by the end of the head
      std::uint8_t code;
      if (cp < least || !IsScalar(cp) || !Cp437OfGlyph(cp, code)) return {};
    }
    multi_byte = true;
    at += static_cast<std::size_t>(length);
  }
  return {multi_byte};
}

void Utf8ToCp437::Restart(std::string& out) {
  Flush(out);
  at_start_ = true;
}

void Utf8ToCp437::Flush(std::string& out) {
  for (std::uint8_t i = 0; i < count_; ++i) out += static_cast<char>(pending_[i]);
  need_ = count_ = 0;
}

void Utf8ToCp437::Decode(std::span<const std::uint8_t> in, std::string& out) {
  for (const std::uint8_t b : in) {
    if (need_ > 0) {
      if (IsContinuation(b)) {
        pending_[count_++] = b;
        cp_ = cp_ << 6 | (b & 0x3F);
        if (--need_ > 0) continue;
        std::uint8_t code;
        if (cp_ >= min_ && IsScalar(cp_) && Cp437OfGlyph(cp_, code)) {
          count_ = 0;
          out += static_cast<char>(code);
        } else if (at_start_ && cp_ == kByteOrderMark && count_ == 3) {
          count_ = 0;
        } else {
          Flush(out);
        }
        at_start_ = false;
        continue;
      }
      Flush(out);  // cut short: its bytes as they are, and this one anew
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      at_start_ = false;
      continue;
    }
    const auto [length, least] = SequenceOf(b);
    if (length == 0) {
      out += static_cast<char>(b);
      at_start_ = false;
      continue;
    }
    pending_[0] = b;
    count_ = 1;
    need_ = static_cast<std::uint8_t>(length - 1);
    min_ = least;
    cp_ = b & (0x7F >> length);
  }
}

}  // namespace korvelan

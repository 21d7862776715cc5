// Every byte value and every UTF-8 form through the escaping of messages.
#include "base/safe_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace korvelan {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A code point in `length` bytes, overlong when `length` is more than it needs.
std::string Encode(char32_t cp, int length) {
  std::string out;
  if (length == 1) return std::string(1, static_cast<char>(cp));
  const std::uint8_t lead_mark = length == 2 ? 0xC0 : length == 3 ? 0xE0 : 0xF0;
  out += static_cast<char>(lead_mark | (cp >> (6 * (length - 1))));
  for (int i = length - 2; i >= 0; --i) out += static_cast<char>(0x80 | ((cp >> (6 * i)) & 0x3F));
  return out;
}

int ShortestLength(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// What the terminal would take as a control: a byte below 20h, 7Fh, or (UTF-8) the
// sequences of U+0080-U+009F; in a single-byte charset any byte 80h-9Fh. Also false for
// output that is not well-formed UTF-8 in UTF-8 (a terminal may read a broken sequence as
// the start of something else).
bool TerminalSafe(const std::string& s, Charset charset) {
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
    const int length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > s.size()) return false;
    char32_t cp = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<std::uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ShortestLength(cp) != length || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
        cp <= 0x9F)
      return false;
    i += length;
  }
  return true;
}

TEST(SafeTextTest, EveryByteAlone) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string expected;
    if (b < 0x20) {
      expected = std::string("^") + static_cast<char>(b + 0x40);
    } else if (b == 0x7F) {
      expected = "^?";
    } else if (b < 0x80) {
      expected = byte;
    }
    // A lone byte from 80h up is never UTF-8; in a single-byte charset only 80h-9Fh are
    // controls.
    EXPECT_EQ(SafeText(byte, Charset::kUtf8), b < 0x80 ? expected : Hex(byte)) << b;
    EXPECT_EQ(SafeText(byte, Charset::kSingleByte),
              b < 0x80 ? expected : (b <= 0x9F ? Hex(byte) : byte))
        << b;
  }
}

TEST(SafeTextTest, EveryCodePointInItsShortestForm) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string s = Encode(cp, ShortestLength(cp));
    const std::string got = SafeText(s, Charset::kUtf8);
    if (cp < 0x20 || cp == 0x7F) {
      ASSERT_EQ(got.size(), 2u) << std::hex << static_cast<std::uint32_t>(cp);
      ASSERT_EQ(got[0], '^');
    } else if (cp >= 0x80 && cp <= 0x9F) {
      ASSERT_EQ(got, Hex(s)) << std::hex << static_cast<std::uint32_t>(cp);
    } else {
      ASSERT_EQ(got, s) << std::hex << static_cast<std::uint32_t>(cp);
    }
    ASSERT_TRUE(TerminalSafe(SafeText(s, Charset::kSingleByte), Charset::kSingleByte));
  }
}

TEST(SafeTextTest, MalformedFormsAreEscapedByteByByte) {
  std::vector<std::string> malformed;
  for (char32_t cp = 0; cp < 0x10000; ++cp) {  // every overlong form of these
    for (int length = ShortestLength(cp) + 1; length <= 4; ++length) {
      if (length >= 2) malformed.push_back(Encode(cp, length));
    }
  }
  for (char32_t cp = 0xD800; cp <= 0xDFFF; ++cp) malformed.push_back(Encode(cp, 3));
  for (char32_t cp = 0x110000; cp <= 0x1FFFFF; cp += 0x3F) malformed.push_back(Encode(cp, 4));
  for (const char32_t cp : {char32_t{0x9B}, char32_t{0x41F}, char32_t{0x20AC}, char32_t{0x1F600}}) {
    const std::string whole = Encode(cp, ShortestLength(cp));
    for (std::size_t cut = 1; cut < whole.size(); ++cut) malformed.push_back(whole.substr(0, cut));
  }
  for (const std::string& s : malformed) {
    ASSERT_EQ(SafeText(s, Charset::kUtf8), Hex(s)) << Hex(s);
  }
}

TEST(SafeTextTest, EveryPairOfBytesComesOutSafeInBothCharsets) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string s{static_cast<char>(a), static_cast<char>(b)};
      for (const Charset charset : {Charset::kUtf8, Charset::kSingleByte}) {
        const std::string got = SafeText(s, charset);
        ASSERT_TRUE(TerminalSafe(got, charset)) << Hex(s) << " gave " << Hex(got);
        ASSERT_EQ(got == s, TerminalSafe(s, charset)) << Hex(s);
      }
    }
  }
}

TEST(SafeTextTest, TheAttacksAndTheNamesThatStay) {
  struct Case {
    std::string in;
    Charset charset;
    std::string out;
  };
  const Case cases[] = {
      {"\x1b]52;c;cm0gLXJmIH4=\x07", Charset::kUtf8, "^[]52;c;cm0gLXJmIH4=^G"},
      {"\x1b]2;PWN\x1b\\", Charset::kUtf8, "^[]2;PWN^[\\"},
      {"a\x9b"
       "31mb",
       Charset::kUtf8, "a\\x9B31mb"},
      {"a\xc2\x9b"
       "31mb",
       Charset::kUtf8, "a\\xC2\\x9B31mb"},
      {"\xc2\x9d"
       "2;x\xc2\x9c",
       Charset::kUtf8, "\\xC2\\x9D2;x\\xC2\\x9C"},
      {"\xd0\x9f\xd0\xb8.ANS", Charset::kUtf8, "\xd0\x9f\xd0\xb8.ANS"},  // "Пи"
      {"\xd0\x9f", Charset::kSingleByte, "\xd0\\x9F"},  // a C1 byte to a Latin-1 terminal
      {"caf\xe9.ans", Charset::kUtf8, "caf\\xE9.ans"},
      {"caf\xe9.ans", Charset::kSingleByte, "caf\xe9.ans"},
      {"\\x41", Charset::kUtf8, "\\x41"},
      {std::string("a\0b", 3), Charset::kUtf8, "a^@b"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeText(c.in, c.charset), c.out) << Hex(c.in);
}

TEST(SafeTextTest, TheLocaleNamesTheCharset) {
  struct Case {
    const char* locale;
    Charset charset;
  };
  const Case cases[] = {
      {"en_US.UTF-8", Charset::kUtf8},
      {"C.UTF-8", Charset::kUtf8},
      {"de_DE.utf8", Charset::kUtf8},
      {"sr_RS.UTF-8@latin", Charset::kUtf8},
      {"C", Charset::kSingleByte},
      {"POSIX", Charset::kSingleByte},
      {"", Charset::kSingleByte},
      {"de_DE", Charset::kSingleByte},
      {"ru_RU.KOI8-R", Charset::kSingleByte},
      {"en_US.ISO-8859-1", Charset::kSingleByte},
  };
  for (const Case& c : cases) EXPECT_EQ(CharsetOfLocale(c.locale), c.charset) << c.locale;
}

}  // namespace
}  // namespace korvelan

// Text that comes from outside the program (a file, a file name, an argument, the
// environment) made safe to put in a message on the user's terminal. Every message that
// quotes such text passes it through SafeText, so no name can send a control sequence (set
// the title, write the clipboard, move the cursor) to the terminal that shows the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvelan {

// How the user's terminal reads bytes from 80h up.
enum class Charset : std::uint8_t {
  kUtf8,        // UTF-8: a C1 control is U+0080-U+009F, written C2 80 to C2 9F
  kSingleByte,  // one byte a character (Latin-1, KOI8-R, ...): 80h-9Fh are the C1 controls
};

// The character set a locale name gives (the value of LC_ALL, LC_CTYPE or LANG, the first
// that is set): UTF-8 when the name's codeset says so ("en_US.UTF-8", "C.utf8"), one byte a
// character otherwise ("C", "POSIX", "de_DE", "ru_RU.KOI8-R", empty).
inline Charset CharsetOfLocale(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return Charset::kSingleByte;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));  // "sr_RS.UTF-8@latin"
  std::string folded;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded == "utf8" ? Charset::kUtf8 : Charset::kSingleByte;
}

// The charset messages are made for: set once at start from the locale, by the program.
inline Charset& MessageCharset() {
  static Charset charset = Charset::kUtf8;
  return charset;
}

namespace safe_text_detail {

// The length of the well-formed UTF-8 sequence at the start of `s` (no overlong form, no
// surrogate, nothing past U+10FFFF), 0 when it is not one; its code point in `cp`.
constexpr std::size_t Utf8Sequence(std::string_view s, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t low = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < low || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

inline void AppendHex(std::uint8_t b, std::string& out) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0F];
}

}  // namespace safe_text_detail

// `bytes` as a message shows them: a C0 control as ^@ to ^_ and DEL as ^?, as a terminal
// echoes them; each byte of a C1 control (U+0080-U+009F in UTF-8; a byte 80h-9Fh in a
// single-byte charset) and each byte that is not part of a well-formed UTF-8 sequence (in
// UTF-8) as \xHH. Everything else (printable ASCII, well-formed UTF-8 such as Cyrillic
// "П" D0 9F, bytes A0h-FFh of a single-byte charset) stands as it is.
inline std::string SafeText(std::string_view bytes, Charset charset = MessageCharset()) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x20 || b == 0x7F) {
      out += '^';
      out += static_cast<char>(b == 0x7F ? '?' : b + 0x40);
      ++i;
    } else if (b < 0x80) {
      // A run of printable ASCII, as most names are, in one append.
      std::size_t end = i + 1;
      while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) >= 0x20 &&
             static_cast<std::uint8_t>(bytes[end]) < 0x7F) {
        ++end;
      }
      out.append(bytes.substr(i, end - i));
      i = end;
    } else if (charset == Charset::kSingleByte) {
      if (b <= 0x9F) {
        safe_text_detail::AppendHex(b, out);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
    } else {
      char32_t cp = 0;
      const std::size_t length = safe_text_detail::Utf8Sequence(bytes.substr(i), cp);
      if (length == 0 || cp <= 0x9F) {  // not UTF-8, or a C1 control: its bytes escaped
        const std::size_t count = length == 0 ? 1 : length;
        for (std::size_t k = 0; k < count; ++k) {
          safe_text_detail::AppendHex(static_cast<std::uint8_t>(bytes[i + k]), out);
        }
        i += count;
      } else {
        out.append(bytes.substr(i, length));
        i += length;
      }
    }
  }
  return out;
}

// True when SafeText leaves `bytes` as they are: nothing in them needs escaping.
inline bool IsSafeText(std::string_view bytes, Charset charset = MessageCharset()) {
  return SafeText(bytes, charset) == bytes;
}

}  // namespace korvelan

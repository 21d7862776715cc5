// Code page 437 as the glyphs a VGA text screen shows: all 256 codes, the controls included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvelan {

// The Unicode code point shown for a CP437 code (0x00 as a blank, 0xFF as U+00A0).
char32_t Cp437ToUnicode(std::uint8_t code);
// The UTF-8 bytes of that glyph.
std::string_view Cp437Utf8(std::uint8_t code);
// A code point (below U+10000) as UTF-8.
std::string EncodeUtf8(char32_t cp);
// The CP437 code of a Unicode character typed on the host; false when it has none.
bool UnicodeToCp437(char32_t cp, std::uint8_t& code);

}  // namespace korvelan

// Operations on the viewer's short strings, and the one file test the viewer shares.
// Each is a function of its arguments alone; a space means character 32 and nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/short_string.h"

namespace korvelan {

LongString UpperString(std::string_view text);  // a to z only
LongString TrimLeft(std::string_view text);
LongString TrimRight(std::string_view text);
LongString TrimBoth(std::string_view text);
LongString PadLeft(std::string_view text, std::int16_t width);
LongString PadRight(std::string_view text, std::int16_t width);
LongString CenterString(std::string_view text, std::int16_t width);

// The part of `text` before the first `delimiter`; `text` loses that part and the delimiter
// (all of itself when there is none).
LongString SplitFirstWord(LongString& text, char delimiter);

// The number syntax: leading spaces, an optional sign, decimal digits or "$" and hexadecimal
// digits, running to the end. Gives the signed 32-bit value; false (and 0) when invalid.
bool ParseNumber(std::string_view text, std::int32_t& value);
// The low 16 bits of a valid number, as a signed 16-bit value; false and 0 when invalid.
bool StrToInteger(std::string_view text, std::int16_t& number);
bool IsPositiveNumber(std::string_view text);

// True when the name names an existing plain file (not a directory or a volume label),
// relative to the current drive and directory. Clears any pending I/O error first.
bool FileExists(std::string_view name);

}  // namespace korvelan

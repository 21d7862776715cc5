// Looking a variable up in the DOS environment block that the viewer was given.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/short_string.h"

namespace korvelan {

std::uint8_t IntlUpCase(std::uint8_t c);
// The value of the first entry whose name matches (names folded to capitals; entries
// compared exactly as stored), the viewer's own path for "==", or empty.
LongString GetEnvValue(std::string_view name);

}  // namespace korvelan

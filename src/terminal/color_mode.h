// How many colours the host terminal shows, as its environment tells: COLORTERM "truecolor" or
// "24bit" is 24-bit colour, a TERM with "256" in it the 256-colour palette, anything else the
// 16 colours every terminal has.
#pragma once

#include <string_view>

#include "terminal/renderer.h"

namespace korvelan {

// An unset variable is passed as empty.
ColorMode ChooseColorMode(std::string_view colorterm, std::string_view term);

}  // namespace korvelan

// The screen as the text it shows, for where the viewer leaves it behind: plain lines after
// the program ends, and where the host cursor goes.
#pragma once

#include <string>

#include "vga/screen.h"

namespace korvelan {

// The rows from the first to the last that hold anything but blanks (a space or NUL), each in
// UTF-8 without its trailing spaces and ended by "\n"; empty for a blank screen.
std::string ScreenTextLines(const Screen& screen);

// True when the bottom row holds only spaces.
bool BottomRowBlank(const Screen& screen);

}  // namespace korvelan

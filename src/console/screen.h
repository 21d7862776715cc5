// Screen set-up at start-up: the kit looks at the video hardware again, a CGA gets snow
// avoidance, the whole screen becomes the console window; and the cursor switch.
#pragma once

#include <cstdint>

namespace korvelan {

void ScreenSetup(std::uint8_t attr, bool clearScreen);
void ScreenInit();
void VideoInit();
void HideCursor();

}  // namespace korvelan

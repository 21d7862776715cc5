#include "console/screen.h"

#include "platform/platform.h"

namespace korvelan {

void ScreenSetup(std::uint8_t attr, bool clearScreen) {
  ConsoleKit& kit = Dos().console();
  kit.VideoRedetect();
  if (kit.adapter() == Adapter::kCga) {
    kit.SetCheckSnow(true);
    kit.SetBiosScroll(false);
  }
  if (clearScreen) kit.SetTextAttr(attr);
  kit.SetWindow(1, 1, kit.columns(), kit.rows());
  if (clearScreen) kit.ClearWindow();
}

void ScreenInit() { ScreenSetup(7, false); }

void VideoInit() { Dos().console().VideoRedetect(); }

void HideCursor() { Dos().console().HideCursor(); }

}  // namespace korvelan

#include "terminal/color_mode.h"

namespace korvelan {

ColorMode ChooseColorMode(std::string_view colorterm, std::string_view term) {
  if (colorterm == "truecolor" || colorterm == "24bit") return ColorMode::kTrueColor;
  if (term.find("256") != std::string_view::npos) return ColorMode::k256;
  return ColorMode::k16;
}

}  // namespace korvelan

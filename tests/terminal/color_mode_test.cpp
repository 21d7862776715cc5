#include "terminal/color_mode.h"

#include <gtest/gtest.h>

namespace korvelan {
namespace {

TEST(ColorModeTest, ChosenFromColortermThenTerm) {
  struct Row {
    const char* name;
    std::string_view colorterm, term;
    ColorMode mode;
  } rows[] = {
      {"truecolor", "truecolor", "xterm", ColorMode::kTrueColor},
      {"24bit", "24bit", "", ColorMode::kTrueColor},
      {"COLORTERM before TERM", "truecolor", "xterm-256color", ColorMode::kTrueColor},
      {"another COLORTERM", "yes", "xterm-256color", ColorMode::k256},
      {"only exact words", "TrueColor", "xterm", ColorMode::k16},
      {"256 anywhere in TERM", "", "screen.xterm-256color", ColorMode::k256},
      {"plain xterm", "", "xterm", ColorMode::k16},
      {"linux console", "", "linux", ColorMode::k16},
      {"nothing set", "", "", ColorMode::k16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ChooseColorMode(row.colorterm, row.term), row.mode);
  }
}

}  // namespace
}  // namespace korvelan

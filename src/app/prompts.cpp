#include "app/prompts.h"

#include "app/settings.h"
#include "console/highlight.h"
#include "console/keyboard.h"
#include "platform/platform.h"
#include "text/strutil.h"

namespace korvelan {

namespace {
constexpr std::uint8_t kBlinkBit = 0x80;
}  // namespace

void AnyKeyPrompt(std::string_view message, bool withBeep) {
  if (withBeep) Beep();
  LongString line(message);
  line.Append("~  ..Any Key Continues..");
  line = PadRight(line.view(), 80);
  std::uint8_t highlight = TheSettings.HighlightColor;
  if (Dos().console().blink()) highlight |= kBlinkBit;
  HighlightWrite(25, 1, highlight, TheSettings.NormalColor, line.view());
  WaitForKey();
}

void StatusLine(std::string_view message) {
  HighlightWrite(25, 1, TheSettings.HighlightColor, TheSettings.NormalColor,
                 CenterString(message, 82).view());
}

void DrawTitleBar(std::string_view name) {
  LongString line("SLIDE SHOW FILE - ~");
  line.Append(name);  // centring to 80 cuts a name past 61 characters
  HighlightWrite(1, 1, TheSettings.HighlightColor, TheSettings.NormalColor,
                 CenterString(line.view(), 80).view());
}

}  // namespace korvelan

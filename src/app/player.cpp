#include "app/player.h"

#include <algorithm>
#include <string>

#include "app/packs.h"
#include "app/prompts.h"
#include "app/startup.h"
#include "console/keyboard.h"
#include "platform/platform.h"
#include "runner/runner.h"
#include "text/strutil.h"

namespace korvelan {

SlideEntry* CurrentEntry = nullptr;

namespace {
bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

}  // namespace

// The kit's delay counts 16 bits of milliseconds; a longer pause is waited in pieces, as long
// as the full value says.
void WaitPause(std::uint32_t ms) {
  while (ms > 0) {
    const std::uint16_t piece = static_cast<std::uint16_t>(std::min<std::uint32_t>(ms, 65535));
    Dos().Delay(piece);
    ms -= piece;
  }
}

void PlayShow() {
  CurrentEntry = ThePlaylist.Head;
  while (CurrentEntry != nullptr) {
    if (Dos().KeyAvailable()) HandleShowKey();
    PlayEntry();
    CurrentEntry = CurrentEntry->Next;
    if (!TheSettings.ContinuousMode && CurrentEntry == ThePlaylist.Head) CurrentEntry = nullptr;
  }
}

void PlayEntry() {
  // A pack's picture is a picture whatever its name holds: DELAY and .MXE are a script's.
  if (CurrentEntry->Pack >= 0) return PlayPackPicture(CurrentEntry->Pack, CurrentEntry->Item);
  const std::string_view text = CurrentEntry->Text.view();
  if (Contains(text, "DELAY")) {
    ApplyDelayLine(text);
    return;
  }
  const std::string_view name = CurrentEntry->Name();
  if (!FileExists(name)) return;
  if (Contains(name, ".MXE")) {
    // Only a program the show ships is run; anything else is passed over as missing.
    if (Dos().IsShippedProgram(name)) RunProgram(name, false, nullptr);
    return;
  }
  Dos().PictureStarts(name);
  std::string command("TYPE ");
  command += name;
  RunProgram(command, true, nullptr);
  Dos().PauseAfterPicture(TheSettings.SlideDelayMs);
  WaitPause(TheSettings.SlideDelayMs);
}

void ApplyDelayLine(std::string_view text) {
  LongString work(text);
  SplitFirstWord(work, ' ');
  const LongString word = TrimBoth(SplitFirstWord(work, ' ').view());
  std::int16_t n = 0;
  if (StrToInteger(word.view(), n) && n >= 1 && n <= 255) {
    TheSettings.SlideDelayMs = static_cast<std::uint32_t>(n) * 1000;
  }
}

void HandleShowKey() {
  if (ReadKeyFn() == kKeyEsc) ExitProgram();
  FlushKeyboard();
  Dos().PauseModeChanged(true);
  std::uint8_t key = 0;
  do {
    StatusLine(kPausePrompt);
    key = ReadKeyFn();
    Dos().PauseModeKey(key);
    switch (key) {
      case kKeyRight:
      case kKeyDown:
        CurrentEntry = CurrentEntry->Next;
        PlayEntry();
        break;
      case kKeyLeft:
      case kKeyUp:
        CurrentEntry = CurrentEntry->Prev;
        PlayEntry();
        break;
      case kKeyEsc: ExitProgram();
      default: break;
    }
  } while (key != kKeySpace);
  Dos().PauseModeChanged(false);
}

}  // namespace korvelan

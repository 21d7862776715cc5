#include "app/player.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/exit.h"
#include "app/packs.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "console/keyboard.h"
#include "platform/platform.h"
#include "runner/runner.h"
#include "text/strutil.h"

namespace korvelan {

SlideEntry* CurrentEntry = nullptr;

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
  const std::string_view name = CurrentEntry->Name();
  switch (ActionOf(*CurrentEntry)) {
    case EntryAction::kApplyDelay: ApplyDelayLine(CurrentEntry->Text.view()); return;
    case EntryAction::kMissing:
    case EntryAction::kNotAProgram: return;
    case EntryAction::kRunProgram: RunProgram(name, false, nullptr); return;
    case EntryAction::kShowPicture: break;
  }
  Dos().PictureStarts(name);
  std::string command("TYPE ");
  command += name;
  RunProgram(command, true, nullptr);
  Dos().PauseAfterPicture(TheSettings.SlideDelayMs);
  WaitPause(TheSettings.SlideDelayMs);
}

void ApplyDelayLine(std::string_view text) {
  if (const std::optional<std::uint32_t> ms = DelayOf(text)) TheSettings.SlideDelayMs = *ms;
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

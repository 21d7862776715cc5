// The slide player: walks the playlist ring, types pictures through the command
// interpreter, runs music programs, applies DELAY lines; keys between entries pause it.
#pragma once

#include <string_view>

#include "app/playlist.h"

namespace korvelan {

extern SlideEntry* CurrentEntry;

void PlayShow();
void PlayEntry();
void ApplyDelayLine(std::string_view text);
void HandleShowKey();

}  // namespace korvelan

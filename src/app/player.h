// The slide player: walks the playlist ring, types pictures through the command
// interpreter, runs music programs, applies DELAY lines; keys between entries pause it.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/playlist.h"

namespace korvelan {

extern SlideEntry* CurrentEntry;

void PlayShow();
void PlayEntry();
void ApplyDelayLine(std::string_view text);
void HandleShowKey();
// The pause after a picture, however long: the kit's delays are waited in pieces.
void WaitPause(std::uint32_t ms);

}  // namespace korvelan

// The viewer's main line: services up, command line, locate and open the script, title
// and start prompt, the show and the closing prompt; the usage screen is its other way out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/exit.h"
#include "app/packs.h"
#include "app/settings.h"

namespace korvelan {

// The lines of the usage screen, in order (line 2 ends with the bell).
std::span<const std::string_view> UsageLines();

[[noreturn]] void ShowUsage();

// The arguments, in DOS form, into the settings: a positive number is the delay, one that
// holds "/C" asks for the continuous show, anything else is the script's name.
void ReadCommandLine();

// The start directory into the settings (relative names are opened from it), before the
// command line is read.
void RememberStartDirectory();

// The show the command line names, read into ThePlaylist from the script's own directory.
// A folder's listing may go on after it returns (see BuildPackShow): PlayTheShow waits for it.
enum class ShowLoad : std::uint8_t { kLoaded, kNotFound, kNoEntries };
ShowLoad LoadShow(FolderListing folders = FolderListing::kWhole);

// The whole program on the installed platform; returns only through ExitProgram/ShowUsage.
[[noreturn]] void KorvelanMain();
// The show of the playlist as it stands: title bar, start prompt, the show, the closing
// prompt and the way out.
[[noreturn]] void PlayTheShow();

}  // namespace korvelan

// The viewer's main line: services up, command line, locate and open the script, title
// and start prompt, the show, the closing prompt, and the two ways out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_string.h"

namespace korvelan {

// The script's name and the start directory are kept twice: in DOS form as path strings,
// which is what is shown, and whole beside them, which is what is opened, searched and
// changed into. Whenever the DOS form fits, the two are the same text.
struct Settings {
  PathString SlideFileName;
  PathString GivenFileName;
  PathString StartDirectory;
  std::string SlideFilePath;
  std::string StartDirectoryPath;
  // Every argument that is neither a number nor holds "/C", in DOS form as given: the
  // pictures, folders and archives of a pack's show when they are all of those.
  std::vector<std::string> NameArguments;
  // --shuffle: the pictures in one order of this seed's making.
  std::optional<std::uint64_t> ShuffleSeed;
  std::uint32_t SlideDelayMs = 2000;
  bool ContinuousMode = false;
  std::uint8_t NormalColor = 0x1F;     // bright white on blue
  std::uint8_t HighlightColor = 0x1E;  // yellow on blue
};

extern Settings TheSettings;

// The lines of the usage screen, in order (line 2 ends with the bell).
std::span<const std::string_view> UsageLines();

[[noreturn]] void ExitProgram();
[[noreturn]] void ShowUsage();

// The arguments, in DOS form, into the settings: a positive number is the delay, one that
// holds "/C" asks for the continuous show, anything else is the script's name.
void ReadCommandLine();

// The whole program on the installed platform; returns only through ExitProgram/ShowUsage.
[[noreturn]] void KorvelanMain();
// The show of the playlist as it stands: title bar, start prompt, the show, the closing
// prompt and the way out.
[[noreturn]] void PlayTheShow();

}  // namespace korvelan

// The program-wide settings: one record, filled in by the command line and the search for the
// script, read by every part of the show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// The directory the viewer started in, whole.
std::string StartDirectoryPath();

}  // namespace korvelan

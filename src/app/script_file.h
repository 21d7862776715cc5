// Finding the slide script, opening it and changing into its directory, as the viewer does:
// the show and its check (--check) go this one way, so that the check reads the file the
// show reads and looks entries up where the show looks them up.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/short_string.h"
#include "platform/dos_error.h"

namespace korvelan {

class TextFile;  // platform/platform.h

// A script's name from the command line (in DOS form): in capitals, as a path string (what
// is shown and, when the whole name names nothing, tested) and whole.
struct ScriptName {
  PathString dos;
  std::string whole;
};
ScriptName ScriptNameOf(std::string_view argument);

// Where the script was found, and how.
enum class ScriptFound {
  kNowhere,    // the name, its path-string form and the search all name nothing
  kWholeName,  // the whole name names it
  kCutName,    // only the name's path-string form (its first 79 characters) names it
  kLocated,    // the file locator found it (current directory, PATH, the drive)
};
struct ScriptPlace {
  ScriptFound how = ScriptFound::kNowhere;
  std::string path;  // the name it is tested and opened by, never cut; empty when nowhere
};
ScriptPlace FindSlideScript(const ScriptName& name);

// Opens the script that FindSlideScript found, from the directory it was tested in, so that
// the file opened is the file tested (before the change into the script's directory).
DosError OpenSlideScript(const ScriptPlace& place, std::unique_ptr<TextFile>& file);

// Into the script's directory, so that the names in it are found from there. False when the
// change fails.
bool ChangeToScriptDirectory(const ScriptPlace& place);
// Into the directory `dir` (its drive, then its folder); false when either change fails.
bool ChangeIntoDirectory(std::string_view dir);

}  // namespace korvelan

#include "app/script_file.h"

#include "platform/dos_path.h"
#include "platform/platform.h"
#include "text/locator.h"
#include "text/strutil.h"

namespace korvelan {

ScriptName ScriptNameOf(std::string_view argument) {
  ScriptName name;
  name.dos = UpperString(argument).view();
  name.whole = std::string(argument);
  for (char& c : name.whole) c = AsciiUpper(c);
  return name;
}

// The whole name is tried first; when it names nothing, its path-string form is tested and
// looked for as it always is.
ScriptPlace FindSlideScript(const ScriptName& name) {
  if (FileExists(name.whole)) return {ScriptFound::kWholeName, name.whole};
  if (FileExists(name.dos.view())) return {ScriptFound::kCutName, name.dos.str()};
  std::string located = LocateFile(name.dos.view());
  if (located.empty()) return {};
  return {ScriptFound::kLocated, std::move(located)};
}

DosError OpenSlideScript(const ScriptPlace& place, std::unique_ptr<TextFile>& file) {
  Platform& dos = Dos();
  const DosError e = dos.OpenTextFile(place.path, file);
  dos.IoResult();
  return e;
}

bool ChangeToScriptDirectory(const ScriptPlace& place) {
  const std::string_view dir = WithoutTrailingBackslash(WholeDirectoryOf(place.path));
  return dir.empty() || ChangeIntoDirectory(dir);
}

bool ChangeIntoDirectory(std::string_view dir) {
  Platform& dos = Dos();
  const DrivePart part = SplitDrive(dir);
  bool ok = true;
  if (part.drive != '\0') ok = dos.ChangeDrive(part.drive) == DosError::kNone;
  if (ok && !part.rest.empty()) ok = dos.ChangeDirectory(dir) == DosError::kNone;
  dos.IoResult();
  return ok;
}

}  // namespace korvelan

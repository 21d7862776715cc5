#include "text/locator.h"

#include <algorithm>

#include "platform/platform.h"

namespace korvelan {

void DirectoryListText::Assign(std::string_view s) {
  size = static_cast<std::uint16_t>(std::min(s.size(), kCapacity));
  std::copy_n(s.data(), size, data.begin());
  data[size] = '\0';
}

bool CanOpenFile(std::string_view path) {
  Platform& dos = Dos();
  const bool ok = dos.OpenFile(path, 2) == DosError::kNone;
  dos.IoResult();  // a failed open leaves no error behind
  return ok;
}

void AppendEntry(DirectoryListText& list, std::string_view entry) {
  const std::size_t room = DirectoryListText::kCapacity - list.size;
  const std::size_t n = std::min(room, entry.size());
  std::copy_n(entry.data(), n, list.data.begin() + list.size);
  list.size = static_cast<std::uint16_t>(list.size + n);
  list.data[list.size] = '\0';
}

// Once the list text is full nothing more can be added to it, so the walk stops there: the
// list, and every result drawn from it, is the same as after a walk of the whole drive,
// which on a host (whose drive root is the whole file system) could take minutes.
//
// A directory is listed and entered only when the list can hold it as it is: its full path
// with the final backslash fits a path string (a longer one would be searched, and walked,
// as a cut path that names another directory or the same one again), and its name holds
// neither the list's ";" nor a backslash (either would split it into other names).
namespace {
bool FitsTheList(std::string_view name, std::string_view full_path) {
  return name.find_first_of(";\\") == std::string_view::npos &&
         full_path.size() <= PathString::capacity();
}
}  // namespace

void WalkDirectories(std::string_view directory, DirectoryListText& list) {
  Platform& dos = Dos();
  LongString pattern_text(directory);
  pattern_text.Append("*.");
  const LongString pattern = dos.ExpandPath(pattern_text.view());
  DirSearch search;  // one record per level, so the searches nest
  DosError e = dos.FindFirst(pattern.view(), kAttrDirectory, search);
  while (e == DosError::kNone && !list.full()) {
    const FoundEntry entry = search.found;
    const std::string_view name = entry.name.view();
    LongString joined(directory);
    joined.Append(name);
    const std::string sub = dos.WholeExpandPath(WholeDirectoryWithBackslash(joined.view()));
    if ((entry.attributes & kAttrDirectory) && name.find("$$FM$$") == std::string_view::npos &&
        name.find('.') == std::string_view::npos && FitsTheList(name, sub)) {
      LongString item(directory);
      item.Append(name);
      item.Append(';');
      AppendEntry(list, item.view());
      WalkDirectories(sub, list);
    }
    e = dos.FindNext(search);
  }
  dos.IoResult();
}

void NextDirectory(DirectoryList& list) {
  if (list.ListText.size == 0) {
    list.CurrentDir.Clear();
    return;
  }
  const std::string_view text = list.ListText.view();
  const std::size_t sep = text.find(';');
  LongString entry;
  if (sep != std::string_view::npos) {
    list.SeparatorIndex = static_cast<std::uint16_t>(sep);
    entry = text.substr(0, sep);
    list.ListText.Assign(text.substr(sep + 1));
  } else {
    list.SeparatorIndex = 65535;
    entry = text;
    list.ListText.Assign("");
  }
  list.CurrentDir = Dos().ExpandPath(entry.view()).view();
  if (list.CurrentDir.empty() || list.CurrentDir.back() != '\\') list.CurrentDir.Append('\\');
}

void BuildDirectoryList(DirectoryList& list) {
  list.ListText.Assign("\\;");
  WalkDirectories("\\", list.ListText);
  NextDirectory(list);
}

// The candidates are built whole: a directory deeper than a path string holds is searched
// as itself, never as a cut name of another.
std::string LocateFile(std::string_view name) {
  if (name.empty()) return std::string();
  Platform& dos = Dos();

  std::string candidate = dos.WholeExpandPath(".\\");
  candidate += name;
  if (CanOpenFile(candidate)) return candidate;

  const std::string on_path = dos.WholeSearchPathList(name, dos.WholePathValue());
  if (!on_path.empty()) return dos.WholeExpandPath(on_path);

  DirectoryList list;
  BuildDirectoryList(list);
  while (!list.CurrentDir.empty()) {
    candidate = list.CurrentDir.str();
    candidate += name;
    if (CanOpenFile(candidate)) return candidate;
    NextDirectory(list);
  }
  return std::string();
}

std::string_view WholeDirectoryOf(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  if (last == std::string_view::npos) return std::string_view();
  return path.substr(0, last + 1);
}

ShortString<67> DirectoryOf(std::string_view path) {
  return ShortString<67>(WholeDirectoryOf(path));
}

std::string_view WithoutTrailingBackslash(std::string_view path) {
  const bool drive_root = path.size() == 3 && path[1] == ':' && path[2] == '\\';
  if (!path.empty() && path.back() == '\\' && path != "\\" && !drive_root) {
    path.remove_suffix(1);
  }
  return path;
}

PathString StripTrailingBackslash(std::string_view path) {
  return PathString(WithoutTrailingBackslash(path));
}

std::string WholeDirectoryWithBackslash(std::string_view path) {
  std::string out;
  if (path.find_first_of(":\\") == std::string_view::npos) out += '\\';
  out += path;
  if (out.find_first_of(".?*") == std::string::npos && (out.empty() || out.back() != '\\')) {
    out += '\\';
  }
  return out;
}

PathString DirectoryWithBackslash(std::string_view path) {
  return PathString(LongString(WholeDirectoryWithBackslash(path)).view());
}

}  // namespace korvelan

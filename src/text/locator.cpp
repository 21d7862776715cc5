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
    if ((entry.attributes & kAttrDirectory) && name.find("$$FM$$") == std::string_view::npos &&
        name.find('.') == std::string_view::npos) {
      LongString item(directory);
      item.Append(name);
      item.Append(';');
      AppendEntry(list, item.view());
      LongString joined(directory);
      joined.Append(name);
      const PathString sub(dos.ExpandPath(DirectoryWithBackslash(joined.view()).view()).view());
      WalkDirectories(sub.view(), list);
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

PathString LocateFile(std::string_view name) {
  if (name.empty()) return PathString();
  Platform& dos = Dos();

  PathString candidate(dos.ExpandPath(".\\").view());
  candidate.Append(name);
  if (CanOpenFile(candidate.view())) return candidate;

  const LongString on_path = dos.SearchPathList(name, dos.PathValue().view());
  if (!on_path.empty()) return PathString(dos.ExpandPath(on_path.view()).view());

  DirectoryList list;
  BuildDirectoryList(list);
  while (!list.CurrentDir.empty()) {
    candidate = list.CurrentDir;
    candidate.Append(name);
    if (CanOpenFile(candidate.view())) return candidate;
    NextDirectory(list);
  }
  return PathString();
}

ShortString<67> DirectoryOf(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  if (last == std::string_view::npos) return ShortString<67>();
  return ShortString<67>(path.substr(0, last + 1));
}

PathString StripTrailingBackslash(std::string_view path) {
  const bool drive_root = path.size() == 3 && path[1] == ':' && path[2] == '\\';
  if (!path.empty() && path.back() == '\\' && path != "\\" && !drive_root) {
    path.remove_suffix(1);
  }
  return PathString(path);
}

PathString DirectoryWithBackslash(std::string_view path) {
  LongString out;
  if (path.find_first_of(":\\") == std::string_view::npos) out.Append('\\');
  out.Append(path);
  if (out.view().find_first_of(".?*") == std::string_view::npos &&
      (out.empty() || out.back() != '\\')) {
    out.Append('\\');
  }
  return PathString(out.view());
}

}  // namespace korvelan

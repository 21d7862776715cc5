#include "platform/host/host_paths.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "platform/dos_path.h"

namespace korvelan {
namespace {

std::string Parent(const std::string& path, const std::string& root) {
  if (path.size() <= root.size()) return root;
  const std::size_t slash = path.find_last_of('/');
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  return parent.size() < root.size() ? root : parent;
}

}  // namespace

std::string UpperName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out;
}

std::string JoinHostPath(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

HostPaths::HostPaths(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool HostPaths::FindComponent(const std::string& dir, std::string_view name, std::string& real,
                              struct stat& st) {
  if (::stat(JoinHostPath(dir, name).c_str(), &st) == 0) {
    real = std::string(name);
    return true;
  }
  // Most host names are in small letters: that spelling is tried before the directory is
  // read, which a fresh process (the command interpreter) would otherwise do for every name.
  const std::string lower = LowerName(name);
  if (lower != name && ::stat(JoinHostPath(dir, lower).c_str(), &st) == 0) {
    real = lower;
    return true;
  }
  const std::string upper = UpperName(name);
  if (!hint_name_.empty() && dir == hint_dir_ && UpperName(hint_name_) == upper &&
      ::stat(JoinHostPath(dir, hint_name_).c_str(), &st) == 0) {
    real = hint_name_;
    return true;
  }
  struct stat dir_st {};
  if (::stat(dir.c_str(), &dir_st) != 0) return false;
  DirIndex& idx = index_[dir];
  if (idx.inode != dir_st.st_ino || idx.mtime.tv_sec != dir_st.st_mtim.tv_sec ||
      idx.mtime.tv_nsec != dir_st.st_mtim.tv_nsec) {
    idx = DirIndex{};
    idx.inode = dir_st.st_ino;
    idx.mtime = dir_st.st_mtim;
  }
  if (!idx.scanned) {
    idx.scanned = true;
    idx.scanned_upper = upper;
    if (!ScanFor(dir, upper, idx.scanned_real)) idx.scanned_real.clear();
  }
  if (idx.scanned_upper == upper) {
    real = idx.scanned_real;
  } else {
    if (!idx.indexed) {
      idx.indexed = true;
      if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
          idx.by_upper.emplace(UpperName(e->d_name), e->d_name);
        ::closedir(d);
      }
    }
    const auto it = idx.by_upper.find(upper);
    real = it == idx.by_upper.end() ? std::string() : it->second;
  }
  if (real.empty()) return false;
  // A link whose target is gone is there by name but not as a file.
  return ::stat(JoinHostPath(dir, real).c_str(), &st) == 0;
}

bool HostPaths::ScanFor(const std::string& dir, std::string_view upper, std::string& real) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view candidate = e->d_name;
    if (candidate.size() == upper.size() &&
        std::equal(candidate.begin(), candidate.end(), upper.begin(),
                   [](char a, char b) { return AsciiUpper(a) == b; })) {
      real = std::string(candidate);
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

void HostPaths::SetSpellingHint(std::string_view host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string_view::npos || slash + 1 == host_path.size()) return;
  hint_dir_ = std::string(host_path.substr(0, slash == 0 ? 1 : slash));
  hint_name_ = std::string(host_path.substr(slash + 1));
}

DosError HostPaths::Resolve(std::string_view dos_path, std::string& host_path, bool& exists) {
  struct stat st {};
  return Resolve(dos_path, host_path, exists, st);
}

DosError HostPaths::Resolve(std::string_view dos_path, std::string& host_path, bool& exists,
                            struct stat& st) {
  exists = false;
  // A host name never holds a NUL, so a name with one names no file: taken up to the NUL,
  // as an ASCIIZ string would be, it would name another file than the text says.
  if (dos_path.find('\0') != std::string_view::npos) return DosError::kFileNotFound;
  const DrivePart part = SplitDrive(dos_path);
  if (part.drive != '\0' && part.drive != kDrive) return DosError::kInvalidDrive;
  std::string_view rest = part.rest;
  if (rest.empty() && part.drive == '\0') return DosError::kFileNotFound;

  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) components.push_back(rest.substr(start, end - start));
    start = end + 1;
  }

  // A relative path is looked up from "." unless it climbs with "..", which needs the
  // absolute path to stop at the drive's root: the common case costs no getcwd.
  std::string dir;
  const bool climbs = std::find(components.begin(), components.end(), "..") != components.end();
  if (!rest.empty() && IsSeparator(rest.front())) {
    dir = root_;
  } else if (!climbs) {
    dir = ".";
  } else {
    std::array<char, PATH_MAX> cwd{};
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return DosError::kPathNotFound;
    dir = cwd.data();
  }
  if (components.empty() && ::stat(dir.c_str(), &st) != 0) return DosError::kPathNotFound;

  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string_view c = components[i];
    const bool last = i + 1 == components.size();
    if (c == ".") continue;
    if (c == "..") {
      dir = Parent(dir, root_);
      continue;
    }
    std::string real;
    if (!FindComponent(dir, c, real, st)) {
      if (!last) return DosError::kPathNotFound;
      host_path = JoinHostPath(dir, c);
      return DosError::kNone;
    }
    if (!last && !S_ISDIR(st.st_mode)) return DosError::kPathNotFound;
    dir = JoinHostPath(dir, real);
  }
  if (components.size() > 0 && (components.back() == "." || components.back() == "..")) {
    if (::stat(dir.c_str(), &st) != 0) return DosError::kPathNotFound;
  }
  // A path that goes on past a file ("FILE.ANS\\") names no path.
  if (!components.empty() && IsSeparator(rest.back()) && !S_ISDIR(st.st_mode)) {
    return DosError::kPathNotFound;
  }
  host_path = dir;
  exists = true;
  return DosError::kNone;
}

DosError HostPaths::ResolveExisting(std::string_view dos_path, std::string& host_path) {
  struct stat st {};
  return ResolveExisting(dos_path, host_path, st);
}

DosError HostPaths::ResolveExisting(std::string_view dos_path, std::string& host_path,
                                    struct stat& st) {
  bool exists = false;
  const DosError e = Resolve(dos_path, host_path, exists, st);
  if (e != DosError::kNone) return e;
  return exists ? DosError::kNone : DosError::kFileNotFound;
}

bool HostPaths::NamesFile(std::string_view path) {
  std::string host;
  return ResolveExisting(path, host) == DosError::kNone;
}

}  // namespace korvelan

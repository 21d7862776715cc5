// DOS paths on the host file system: drive C: is a host directory (the root "/" in the
// product; a temporary directory in tests), `\` and `/` both separate, and every component is
// found without regard to case (an exact match first), through an index of each directory's
// names that is kept while the directory does not change.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos_error.h"

namespace korvelan {

class HostPaths {
 public:
  explicit HostPaths(std::string root = "/");

  // The host file that a DOS path names. `exists` tells whether it is there; a missing last
  // component still gives its host path. Errors: invalid drive, path not found.
  DosError Resolve(std::string_view dos_path, std::string& host_path, bool& exists);
  // The same, with the host's status of the file when it exists.
  DosError Resolve(std::string_view dos_path, std::string& host_path, bool& exists,
                   struct stat& status);
  // The host file of a DOS path that names one; a missing file is "file not found".
  DosError ResolveExisting(std::string_view dos_path, std::string& host_path);
  DosError ResolveExisting(std::string_view dos_path, std::string& host_path, struct stat& status);
  // True when `path` names something that is there.
  bool NamesFile(std::string_view path);

  // The host spelling of one file, handed to a child in this variable of its environment so
  // that the child need not read the file's whole directory to find it.
  static constexpr char kSpellingVariable[] = "KORVELAN_HOST_SPELLING";
  // A host path given so: a name in its directory that differs from its own name only in case
  // is taken to be that file while it is there, before the directory is read.
  void SetSpellingHint(std::string_view host_path);

  // The host directory that is drive C:'s root, without a trailing '/' (but "/" itself).
  const std::string& root() const { return root_; }

 private:
  // The real name in `dir` of a component, looked up without regard to case.
  bool FindComponent(const std::string& dir, std::string_view name, std::string& real,
                     struct stat& status);

  // A directory's names as looked up without regard to case. The first such lookup reads the
  // directory only up to the name found, and keeps it; a lookup of another name reads all of
  // it into `by_upper`. A program that looks one name up (the command interpreter) so never
  // reads more than it needs, and a show of many pictures reads the directory once.
  struct DirIndex {
    timespec mtime{};
    ino_t inode = 0;
    bool scanned = false;
    std::string scanned_upper;  // the name looked up by that first scan
    std::string scanned_real;   // its real name; empty when there was none
    bool indexed = false;
    std::unordered_map<std::string, std::string> by_upper;  // first name of each spelling
  };
  // The name in `dir` that `upper` spells, up to the first one in the directory's order.
  static bool ScanFor(const std::string& dir, std::string_view upper, std::string& real);

  std::string root_;
  std::unordered_map<std::string, DirIndex> index_;
  std::string hint_dir_, hint_name_;
};

// Host names in capitals (ASCII only), as DOS reports and compares them.
std::string UpperName(std::string_view name);
// Host names in small letters (ASCII only), the spelling most host files have.
std::string LowerName(std::string_view name);
// `dir` and `name` joined by one '/'.
std::string JoinHostPath(const std::string& dir, std::string_view name);

}  // namespace korvelan

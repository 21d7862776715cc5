// The DOS file services over the host file system: drive C: is a host directory (the root
// "/" in the product; a temporary directory in tests), `\` and `/` both separate, every
// component is found without regard to case (an exact match first), and the current
// directory is the process's own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

namespace korvelan {

class HostFiles {
 public:
  explicit HostFiles(std::string root = "/");

  // The host file that a DOS path names. `exists` tells whether it is there; a missing last
  // component still gives its host path. Errors: invalid drive, path not found.
  DosError Resolve(std::string_view dos_path, std::string& host_path, bool& exists);
  // The same, with the host's status of the file when it exists.
  DosError Resolve(std::string_view dos_path, std::string& host_path, bool& exists,
                   struct stat& status);

  DosError GetAttributes(std::string_view path, std::uint8_t& attributes);
  DosError FindFirst(std::string_view pattern, std::uint8_t mask, DirSearch& search);
  DosError FindNext(DirSearch& search);
  DosError OpenFile(std::string_view path, std::uint8_t access_mode);
  DosError OpenTextFile(std::string_view path, std::unique_ptr<TextFile>& file);
  DosError ChangeDirectory(std::string_view path);
  DosError ChangeDrive(char letter);
  LongString CurrentDirectory();

  const std::string& root() const { return root_; }

 private:
  // The real name in `dir` of a component, looked up without regard to case.
  bool FindComponent(const std::string& dir, std::string_view name, std::string& real,
                     struct stat& status);
  std::uint8_t AttributesOf(const std::string& host_path, std::string_view name);
  std::uint8_t AttributesOf(const std::string& host_path, std::string_view name,
                            const struct stat& status);

  struct Search;
  struct DirIndex {
    timespec mtime{};
    ino_t inode = 0;
    std::unordered_map<std::string, std::string> by_upper;  // first name of each spelling
  };
  std::string root_;
  bool super_user_;
  std::unordered_map<std::string, DirIndex> index_;
};

// The platform with real files: the host platform and the tests' double both build on it.
class HostFilePlatform : public Platform {
 public:
  explicit HostFilePlatform(std::string root = "/") : files_(std::move(root)) {}

  DosError GetAttributes(std::string_view path, std::uint8_t& attributes) override {
    return Leave(files_.GetAttributes(path, attributes));
  }
  DosError FindFirst(std::string_view pattern, std::uint8_t mask, DirSearch& search) override {
    return Leave(files_.FindFirst(pattern, mask, search));
  }
  DosError FindNext(DirSearch& search) override { return Leave(files_.FindNext(search)); }
  DosError OpenFile(std::string_view path, std::uint8_t access_mode) override {
    return Leave(files_.OpenFile(path, access_mode));
  }
  DosError OpenTextFile(std::string_view path, std::unique_ptr<TextFile>& file) override {
    return Leave(files_.OpenTextFile(path, file));
  }
  DosError ChangeDirectory(std::string_view path) override {
    return Leave(files_.ChangeDirectory(path));
  }
  DosError ChangeDrive(char letter) override { return Leave(files_.ChangeDrive(letter)); }
  LongString CurrentDirectory() override { return files_.CurrentDirectory(); }

  HostFiles& files() { return files_; }

 protected:
  DosError Leave(DosError e) {
    SetIoError(e);
    return e;
  }
  HostFiles files_;
};

}  // namespace korvelan

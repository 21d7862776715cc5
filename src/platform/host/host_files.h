// The DOS file services over the host file system: drive C: is a host directory (the root
// "/" in the product; a temporary directory in tests), `\` and `/` both separate, every
// component is found without regard to case (an exact match first), and the current
// directory is the process's own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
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
  // The host file of a DOS path that names one; a missing file is "file not found".
  DosError ResolveExisting(std::string_view dos_path, std::string& host_path);
  DosError ResolveExisting(std::string_view dos_path, std::string& host_path, struct stat& status);

  DosError GetAttributes(std::string_view path, std::uint8_t& attributes);
  DosError FindFirst(std::string_view pattern, std::uint8_t mask, DirSearch& search);
  DosError FindNext(DirSearch& search);
  DosError OpenFile(std::string_view path, std::uint8_t access_mode);
  DosError OpenTextFile(std::string_view path, std::unique_ptr<TextFile>& file);
  DosError ChangeDirectory(std::string_view path);
  DosError ChangeDrive(char letter);
  LongString CurrentDirectory();
  // The current directory's DOS form however long it is.
  std::string WholeCurrentDirectory();

  // True when `path` names a regular file, not through a symbolic link as its own last
  // component, whose own name ends in ".MXE": a program a show ships to be run.
  bool IsShippedProgram(std::string_view path);
  // True when `path` names something that is there.
  bool NamesFile(std::string_view path);

  // The program path and parameter text as load-and-execute keeps them: the first 79 and
  // 126 characters, except that a path that names a real file is never cut (a host path
  // may be longer than any DOS path).
  static constexpr std::size_t kMaxProgramPath = 79;
  static constexpr std::size_t kMaxParameters = 126;
  void ExecTexts(std::string_view program, std::string_view parameters, std::string& program_used,
                 std::string& parameters_used);

  // The keyboard, watched while a slide script is read: `on_ready` reads the keys that came
  // (and may end the program on a break); false when the keyboard has gone for good.
  struct KeyWatch {
    int fd = -1;
    std::function<bool()> on_ready;
  };
  void SetKeyWatch(KeyWatch watch) { key_watch_ = std::move(watch); }

  // The host spelling of one file, handed to a child in this variable of its environment so
  // that the child need not read the file's whole directory to find it.
  static constexpr char kSpellingVariable[] = "KORVELAN_HOST_SPELLING";
  // A host path given so: a name in its directory that differs from its own name only in case
  // is taken to be that file while it is there, before the directory is read.
  void SetSpellingHint(std::string_view host_path);
  // The entry of kSpellingVariable for a child with these parameters: the host path of their
  // last word when that word names a file whose host name is neither the word's own spelling
  // nor its small letters (the two a lookup tries first); empty otherwise.
  std::string SpellingHintEntry(std::string_view parameters);

  const std::string& root() const { return root_; }

 private:
  // The real name in `dir` of a component, looked up without regard to case.
  bool FindComponent(const std::string& dir, std::string_view name, std::string& real,
                     struct stat& status);
  std::uint8_t AttributesOf(const std::string& host_path, std::string_view name);
  std::uint8_t AttributesOf(const std::string& host_path, std::string_view name,
                            const struct stat& status);

  struct Search;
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
  bool super_user_;
  std::unordered_map<std::string, DirIndex> index_;
  std::string hint_dir_, hint_name_;
  KeyWatch key_watch_;
};

class HostPacks;

// The platform with real files: the host platform and the tests' double both build on it.
// `private_parent`: where a pack's pictures are taken out to (empty: the system's temporary
// folder).
class HostFilePlatform : public Platform {
 public:
  explicit HostFilePlatform(std::string root = "/", std::string private_parent = {});
  ~HostFilePlatform() override;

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
  std::string WholeCurrentDirectory() override { return files_.WholeCurrentDirectory(); }
  bool IsShippedProgram(std::string_view path) override { return files_.IsShippedProgram(path); }
  NamedThing WhatIsNamed(std::string_view path) override;
  DosError ListPack(std::string_view path, PackListing& listing, std::size_t& pack) override;
  TakeOutFault TakeOutPicture(std::size_t pack, std::size_t item, std::string& dos_name) override;

  HostFiles& files() { return files_; }

 protected:
  DosError Leave(DosError e) {
    SetIoError(e);
    return e;
  }
  HostFiles files_;
  std::unique_ptr<HostPacks> packs_;
};

}  // namespace korvelan

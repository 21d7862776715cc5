// The DOS file services over the host file system: attributes, directory searches, opening
// files and the slide script, the current drive and directory (the process's own). Paths are
// found as HostPaths finds them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/host_paths.h"
#include "platform/host/key_watch.h"
#include "platform/host/unique_fd.h"
#include "platform/platform.h"

namespace korvelan {

class HostFiles {
 public:
  explicit HostFiles(std::string root = "/");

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
  // component, whose own name ends in ".MXE": a program a show ships to be run. The file is
  // opened once for the check (the last component not followed) and the descriptor kept, so
  // that what runs is the file checked, whatever is put at its name meanwhile.
  bool IsShippedProgram(std::string_view path);
  // The descriptor of the program last found shipped, when `host_path` is where it was
  // found (given once); an invalid one otherwise.
  UniqueFd TakeShippedProgram(const std::string& host_path);

  // The keyboard watch that each text file opened from now on keeps while it is read.
  void SetKeyWatch(KeyWatch watch) { key_watch_ = std::move(watch); }

  HostPaths& paths() { return paths_; }

 private:
  std::uint8_t AttributesOf(const std::string& host_path, std::string_view name);
  std::uint8_t AttributesOf(const std::string& host_path, std::string_view name,
                            const struct stat& status);

  struct Search;
  HostPaths paths_;
  bool super_user_;
  KeyWatch key_watch_;
  UniqueFd shipped_program_;  // O_PATH, of the file IsShippedProgram checked
  std::string shipped_host_path_;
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
  DosError StartFolderListing(std::string_view path, std::unique_ptr<PackWalk>& walk,
                              std::size_t& pack) override;
  void FinishFolderListing(std::size_t pack, const PackListing& listing) override;
  // With every signal blocked while the thread is made, so that it starts with them blocked.
  bool StartQuietThread(std::jthread& thread, std::function<void(std::stop_token)> work) override;
  TakeOutFault TakeOutPicture(std::size_t pack, std::size_t item, std::string& dos_name) override;
  void PassedOverUnreadable(std::size_t pack, std::size_t item) override;
  bool PackItemOpens(std::size_t pack, std::size_t item) override;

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

// What the viewer's command-line tools need of the host, without a session: the files alone
// (no terminal, no keys, no children), and whether a session would draw on a terminal.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_files.h"

namespace korvelan {

// The host file a DOS path names in `files`, whether or not it exists, as an absolute host
// path: what a user recognises beside the DOS names.
std::string AbsoluteHostPath(HostFiles& files, std::string_view dos_path);

class FilesOnlyPlatform final : public HostFilePlatform {
 public:
  std::vector<std::string> Arguments() override { return {}; }
  bool KeyAvailable() override { return false; }
  std::uint16_t ReadKeyWord() override { return 0; }
  std::uint8_t KeyboardFlags() override { return 0; }
  void IdleInterrupt() override {}
  void Delay(std::uint16_t) override {}
  void ToneOn(std::uint16_t) override {}
  void ToneOff() override {}
  void Execute(std::string_view, std::string_view) override {
    SetDosError(DosError::kFileNotFound);
  }
  // PATH is the host's, in DOS form, as the viewer sees it.
  LongString PathValue() override { return LongString(WholePathValue()); }
  std::string WholePathValue() override;
  // The host file a DOS path names (see AbsoluteHostPath).
  std::string HostPath(std::string_view dos_path) { return AbsoluteHostPath(files_, dos_path); }

 protected:
  void EndProgram(int code) override { std::exit(code); }
};

// True when a session started now would draw on a terminal: standard output is one, or the
// process has a controlling terminal.
bool SessionHasTerminal();

// Why the viewer cannot start here, in one line; empty when it can. The descriptors: the
// viewer keeps up to ten open at once (its terminal, the signal pipe, a script, a picture,
// a child's terminal and its program), and the programs it runs (the shell of a .MXE)
// want a dozen of their own, so fewer than kDescriptorsNeeded free ones (besides standard
// input, output and error) make a show that fails in ways that look like missing files. The
// directory: a host path is at most PATH_MAX (4096) bytes, so the files of a deeper current
// directory cannot be named.
inline constexpr int kDescriptorsNeeded = 13;
std::string DescriptorShortage();
std::string StartDirectoryTooDeep();

// Where the demo show is installed beside this executable: the installation's data folder
// (".../bin/korvelan" gives ".../share/korvelan/demo").
std::string InstalledDemoDirectory();
// When standard output is a regular file in another folder than the host directory
// `dir_host_path`, that file's folder; empty otherwise (the same folder, a pipe, a terminal).
std::string OutputFolderElsewhere(const std::string& dir_host_path);

}  // namespace korvelan

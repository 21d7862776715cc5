// The texts a load-and-execute call hands on: the program path and the parameter text as DOS
// keeps them, and the hint that tells the child how the host spells the file it is given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host/host_paths.h"

namespace korvelan {

struct ExecTexts {
  // The first 79 and 126 characters, except that a path that names a real file is never cut
  // (a host path may be longer than any DOS path).
  static constexpr std::size_t kMaxProgramPath = 79;
  static constexpr std::size_t kMaxParameters = 126;

  std::string program;
  std::string parameters;
};

// The program path and parameter text as load-and-execute keeps them (see ExecTexts).
ExecTexts CutExecTexts(HostPaths& paths, std::string_view program, std::string_view parameters);

// The entry of HostPaths::kSpellingVariable for a child with these parameters: the host path
// of their last word when that word names a file whose host name is neither the word's own
// spelling nor its small letters (the two a lookup tries first); empty otherwise.
std::string SpellingHintEntry(HostPaths& paths, std::string_view parameters);

}  // namespace korvelan

// For targets that work inside a directory tree of their own: each input runs with the tree
// as the working directory, and the fuzzer's own directory is back between inputs, so that
// corpus and artefact paths given relative to it stay valid.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace korvelan::fuzzing {

// The fuzzer's own working directory, as it is on the first call (make that call before
// anything enters another directory).
inline int FuzzerDirectory() {
  static const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

inline void ReturnToFuzzerDirectory() {
  if (::fchdir(FuzzerDirectory()) != 0) std::abort();
}

class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    FuzzerDirectory();
    if (::chdir(dir.c_str()) != 0) std::abort();
  }
  ~InDirectory() { ReturnToFuzzerDirectory(); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
};

}  // namespace korvelan::fuzzing

// The DOS code the viewer reads for each way the host refuses a file or a program, from the
// host's own answer in that situation.
#include "platform/host/errno_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

// The errno of a call that must fail.
int ErrnoOf(int result) {
  EXPECT_EQ(result, -1) << "the host call was meant to fail";
  return errno;
}

int OpenErrno(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return ErrnoOf(fd);
}

int ExecErrno(const std::string& path, std::string argument = "") {
  char* const argv[] = {const_cast<char*>(path.c_str()), argument.data(), nullptr};
  char* const envp[] = {nullptr};
  return ErrnoOf(::execve(path.c_str(), argv, envp));
}

TEST(ErrnoMapTest, EachRefusalOfTheHostGivesItsDosCode) {
  testing::TempDir dir;
  dir.Write("file", "x");
  dir.MakeDir("folder");
  dir.Write("data.mxe", "not a program at all", 0755);
  dir.Write("plain.mxe", "#!/bin/sh\n", 0644);
  ASSERT_EQ(::symlink("loop2", (dir.path() + "/loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", (dir.path() + "/loop2").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0644), 0);
  struct Row {
    const char* name;
    std::function<int()> refusal;  // the host's errno
    DosError dos;
  } rows[] = {
      {"a name that is not there", [&] { return OpenErrno(dir.path() + "/nosuch", O_RDONLY); },
       DosError::kFileNotFound},
      {"a path on through a file", [&] { return OpenErrno(dir.path() + "/file/x", O_RDONLY); },
       DosError::kPathNotFound},
      {"a name longer than the host takes",
       [&] { return OpenErrno(dir.path() + "/" + std::string(5000, 'n'), O_RDONLY); },
       DosError::kPathNotFound},
      {"links in a loop", [&] { return OpenErrno(dir.path() + "/loop1", O_RDONLY); },
       DosError::kPathNotFound},
      {"a directory opened for writing",
       [&] { return OpenErrno(dir.path() + "/folder", O_WRONLY); }, DosError::kAccessDenied},
      {"a directory run as a program", [&] { return ExecErrno(dir.path() + "/folder"); },
       DosError::kAccessDenied},
      {"a program without leave to run", [&] { return ExecErrno(dir.path() + "/plain.mxe"); },
       DosError::kAccessDenied},
      {"an argument longer than the host passes",
       [&] { return ExecErrno(dir.path() + "/data.mxe", std::string(8 << 20, 'a')); },
       DosError::kNoMemory},
      {"a file the host cannot load", [&] { return ExecErrno(dir.path() + "/data.mxe"); },
       DosError::kBadFormat},
      {"any other refusal: a pipe without a reader",
       [&] { return OpenErrno(dir.path() + "/fifo", O_WRONLY | O_NONBLOCK); },
       DosError::kAccessDenied},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DosErrorFromErrno(r.refusal()), r.dos);
  }
}

TEST(ErrnoMapTest, MemoryTheHostCannotGiveIsNoMemory) {
  // Not to be brought about safely in a test: the host's own names for it.
  for (const int err : {ENOMEM, EAGAIN}) {
    SCOPED_TRACE(err);
    EXPECT_EQ(DosErrorFromErrno(err), DosError::kNoMemory);
  }
}

}  // namespace
}  // namespace korvelan

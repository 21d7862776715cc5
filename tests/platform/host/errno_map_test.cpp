#include "platform/host/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace korvelan {
namespace {

TEST(ErrnoMapTest, HostErrorsBecomeDosCodes) {
  struct Row {
    int err;
    DosError dos;
  } rows[] = {
      {ENOENT, DosError::kFileNotFound}, {ENOTDIR, DosError::kPathNotFound},
      {ELOOP, DosError::kPathNotFound},  {EACCES, DosError::kAccessDenied},
      {EPERM, DosError::kAccessDenied},  {EISDIR, DosError::kAccessDenied},
      {ENOMEM, DosError::kNoMemory},     {E2BIG, DosError::kNoMemory},
      {ENOEXEC, DosError::kBadFormat},   {EIO, DosError::kAccessDenied},  // anything else
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.err);
    EXPECT_EQ(DosErrorFromErrno(r.err), r.dos);
  }
}

}  // namespace
}  // namespace korvelan

#include "platform/host/errno_map.h"

#include <cerrno>

namespace korvelan {
namespace {
struct ErrnoRow {
  int err;
  DosError dos;
};
constexpr ErrnoRow kErrnoToDos[] = {
    {ENOENT, DosError::kFileNotFound},
    {ENOTDIR, DosError::kPathNotFound},
    {ENAMETOOLONG, DosError::kPathNotFound},
    {ELOOP, DosError::kPathNotFound},
    {EACCES, DosError::kAccessDenied},
    {EPERM, DosError::kAccessDenied},
    {EISDIR, DosError::kAccessDenied},
    {ETXTBSY, DosError::kAccessDenied},
    {EROFS, DosError::kAccessDenied},
    {ENOMEM, DosError::kNoMemory},
    {E2BIG, DosError::kNoMemory},
    {EAGAIN, DosError::kNoMemory},
    {ENOEXEC, DosError::kBadFormat},
    {ELIBBAD, DosError::kBadFormat},
};
}  // namespace

DosError DosErrorFromErrno(int err) {
  for (const ErrnoRow& row : kErrnoToDos) {
    if (row.err == err) return row.dos;
  }
  return DosError::kAccessDenied;
}

}  // namespace korvelan

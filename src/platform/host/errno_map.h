// The host's errno as the DOS error code that the viewer's code reads.
#pragma once

#include "platform/dos_error.h"

namespace korvelan {
DosError DosErrorFromErrno(int err);
}  // namespace korvelan

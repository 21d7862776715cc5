#include "platform/host/host_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/host/unique_fd.h"

namespace korvelan {

std::string FilesOnlyPlatform::HostPath(std::string_view dos_path) {
  std::string host;
  bool exists = false;
  if (files_.paths().Resolve(dos_path, host, exists) != DosError::kNone)
    return std::string(dos_path);
  return host;
}

bool SessionHasTerminal() {
  if (::isatty(STDOUT_FILENO) == 1) return true;
  const UniqueFd tty(
      RetryOnEintr([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }));
  return tty.valid();
}

}  // namespace korvelan

#include "platform/host/host_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/host/unique_fd.h"

namespace korvelan {

std::string FilesOnlyPlatform::HostPath(std::string_view dos_path) {
  std::string host;
  bool exists = false;
  if (files_.Resolve(dos_path, host, exists) != DosError::kNone) return std::string(dos_path);
  return host;
}

bool SessionHasTerminal() {
  if (::isatty(STDOUT_FILENO) == 1) return true;
  const UniqueFd tty(
      RetryOnEintr([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }));
  return tty.valid();
}

std::string InstalledDemoDirectory() {
  std::array<char, PATH_MAX> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  std::string prefix = n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : "";
  for (int up = 0; up < 2; ++up) prefix.erase(std::min(prefix.rfind('/'), prefix.size()));
  return prefix + "/" KORVELAN_DATADIR "/korvelan/demo";
}

}  // namespace korvelan

#include "platform/host/host_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "platform/dos_path.h"
#include "platform/host/unique_fd.h"

namespace korvelan {

std::string FilesOnlyPlatform::WholePathValue() {
  const char* path = std::getenv("PATH");
  return HostPathListToDos(path ? path : "");
}

std::string AbsoluteHostPath(HostFiles& files, std::string_view dos_path) {
  std::string host;
  bool exists = false;
  if (files.paths().Resolve(dos_path, host, exists) != DosError::kNone)
    return std::string(dos_path);
  if (!host.empty() && host.front() == '/') return host;
  // A relative path resolves from "."; it is shown from the real current directory, whose
  // host name may hold what its DOS form cannot tell apart (a backslash).
  std::array<char, PATH_MAX> cwd{};
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return host;
  std::string absolute = cwd.data();
  if (host == ".") return absolute;
  if (host.rfind("./", 0) == 0) host.erase(0, 2);
  if (absolute.back() != '/') absolute += '/';
  return absolute + host;
}

bool SessionHasTerminal() {
  if (::isatty(STDOUT_FILENO) == 1) return true;
  const UniqueFd tty(
      RetryOnEintr([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }));
  return tty.valid();
}

}  // namespace korvelan

#include "platform/host/host_tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string OutputFolderElsewhere(const std::string& dir_host_path) {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return {};
  std::array<char, PATH_MAX> file{};
  const ssize_t n = ::readlink("/proc/self/fd/1", file.data(), file.size() - 1);
  if (n <= 0) return {};
  std::string folder(file.data(), static_cast<std::size_t>(n));
  folder = folder.substr(0, std::max<std::size_t>(folder.find_last_of('/'), 1));
  struct stat a {
  }, b{};
  if (::stat(folder.c_str(), &a) != 0 || ::stat(dir_host_path.c_str(), &b) != 0) return {};
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return {};
  return folder;
}

}  // namespace korvelan

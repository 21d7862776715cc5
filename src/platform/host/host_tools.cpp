#include "platform/host/host_tools.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

std::string DescriptorShortage() {
  rlimit limit{};
  const bool limited = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  // As many as a show needs, opened now and closed again: the ones already open count.
  std::vector<UniqueFd> taken;
  int errno_seen = 0;
  while (taken.size() < kDescriptorsNeeded) {
    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
      errno_seen = errno;
      break;
    }
    taken.push_back(std::move(fd));
  }
  if (taken.size() >= static_cast<std::size_t>(kDescriptorsNeeded)) return {};
  if (errno_seen != EMFILE && errno_seen != ENFILE) return {};  // not a shortage of them
  std::string why = "the file descriptors ran out: a show needs " +
                    std::to_string(kDescriptorsNeeded) +
                    " free besides standard input, output and error, and only " +
                    std::to_string(taken.size()) + " could be opened";
  if (errno_seen == EMFILE && limited) {
    why += " (the limit is " + std::to_string(limit.rlim_cur) + ": raise it with ulimit -n)";
  } else if (errno_seen == ENFILE) {
    why += " (the system's table of open files is full)";
  }
  return why;
}

std::string StartDirectoryTooDeep() {
  char* cwd = ::getcwd(nullptr, 0);  // glibc finds a directory of any depth
  if (cwd == nullptr) return {};
  const std::size_t length = std::strlen(cwd);
  std::free(cwd);
  if (length < PATH_MAX) return {};
  return "the current directory's path is " + std::to_string(length) +
         " characters long; files can be named only below " + std::to_string(PATH_MAX) +
         " characters: start korvelan in a directory with a shorter path";
}

std::string InstalledDemoDirectory() {
  std::array<char, PATH_MAX> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  std::string prefix = n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : "";
  for (int up = 0; up < 2; ++up) prefix.erase(std::min(prefix.rfind('/'), prefix.size()));
  return prefix + "/" KORVELAN_DATADIR "/korvelan/demo";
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

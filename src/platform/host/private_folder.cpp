#include "platform/host/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/unique_fd.h"

namespace korvelan {
namespace {

// What RemoveNow needs, in plain memory set up before a signal can need it.
struct Living {
  char path[4096] = {};
  int dir_fd = -1;
  std::atomic<std::size_t> files{0};  // 0001.ANS .. this many have been made
  std::atomic<bool> present{false};
};
Living g_living;

// "0001.ANS" for `number`, at least four digits, into `out` (room for 32); no allocation.
void FormatName(std::size_t number, char* out) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (n < 4) digits[n++] = '0';
  int k = 0;
  while (n > 0) out[k++] = digits[--n];
  std::memcpy(out + k, ".ANS", 5);
}

// True for "0001.ANS" and the like: digits, then ".ANS".
bool IsOwnName(const char* name) {
  std::size_t digits = 0;
  while (name[digits] >= '0' && name[digits] <= '9') ++digits;
  return digits >= 4 && std::strcmp(name + digits, ".ANS") == 0;
}

std::string DefaultParent() {
  const char* tmp = std::getenv("TMPDIR");
  struct stat st {};
  if (tmp != nullptr && tmp[0] == '/' && ::stat(tmp, &st) == 0 && S_ISDIR(st.st_mode) &&
      std::strpbrk(tmp, " \t") == nullptr) {
    return tmp;
  }
  return "/tmp";
}

void AtExit() { PrivateFolder::RemoveNow(); }

}  // namespace

PrivateFolder::PrivateFolder(std::string parent)
    : parent_(parent.empty() ? DefaultParent() : std::move(parent)) {}

PrivateFolder::~PrivateFolder() { RemoveNow(); }

std::string PrivateFolder::FileName(std::size_t number) {
  char name[32];
  FormatName(number, name);
  return name;
}

bool PrivateFolder::Ready() {
  if (g_living.present) {
    path_ = g_living.path;
    return true;
  }
  RemoveStale(parent_);
  // Made under a name no cleaner looks at, locked, and only then given the prefix: a later
  // viewer never sees the folder unlocked.
  std::string temp = parent_ + "/.korvelan-new-XXXXXX";
  if (::mkdtemp(temp.data()) == nullptr) return false;
  UniqueFd fd(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    ::rmdir(temp.c_str());
    return false;
  }
  std::string final_path = parent_ + "/" + kPrefix + temp.substr(temp.size() - 6);
  if (final_path.size() >= sizeof g_living.path ||
      ::rename(temp.c_str(), final_path.c_str()) != 0) {
    ::rmdir(temp.c_str());
    return false;
  }
  std::memcpy(g_living.path, final_path.c_str(), final_path.size() + 1);
  g_living.dir_fd = fd.Release();
  g_living.files = 0;
  g_living.present = true;
  path_ = final_path;
  static bool registered = false;
  if (!registered) registered = std::atexit(AtExit) == 0;
  return true;
}

int PrivateFolder::CreateFile(std::string& host_path) {
  if (!Ready()) return -1;
  const std::size_t number = g_living.files + 1;
  g_living.files = number;  // counted before it exists, so that a signal now removes it too
  const std::string name = FileName(number);
  host_path = path_ + "/" + name;
  return ::openat(g_living.dir_fd, name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void PrivateFolder::Remove(const std::string& host_path) { ::unlink(host_path.c_str()); }

void PrivateFolder::RemoveNow() {
  if (!g_living.present.exchange(false)) return;
  char name[32];
  const std::size_t files = g_living.files;
  for (std::size_t i = 1; i <= files; ++i) {
    FormatName(i, name);
    ::unlinkat(g_living.dir_fd, name, 0);
  }
  ::rmdir(g_living.path);
  ::close(g_living.dir_fd);
  g_living.dir_fd = -1;
}

std::size_t PrivateFolder::RemoveStale(const std::string& parent) {
  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd.valid()) return 0;
  DIR* dir = ::fdopendir(::dup(parent_fd.get()));
  if (dir == nullptr) return 0;
  std::size_t removed = 0;
  const std::size_t prefix = std::strlen(kPrefix);
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, kPrefix, prefix) != 0) continue;
    struct stat st {};
    if (::fstatat(parent_fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
      continue;
    }
    UniqueFd fd(
        ::openat(parent_fd.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // alive
    if (DIR* inner = ::fdopendir(::dup(fd.get()))) {
      while (const dirent* file = ::readdir(inner)) {
        if (IsOwnName(file->d_name)) ::unlinkat(fd.get(), file->d_name, 0);
      }
      ::closedir(inner);
    }
    if (::unlinkat(parent_fd.get(), entry->d_name, AT_REMOVEDIR) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace korvelan

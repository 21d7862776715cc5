#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/dos_path.h"
#include "platform/host/errno_map.h"
#include "platform/host/host_text_file.h"
#include "platform/host/unique_fd.h"

namespace korvelan {

HostFiles::HostFiles(std::string root) : paths_(std::move(root)), super_user_(::geteuid() == 0) {}

// Read-only means that the file cannot be written: for the super-user, who may write
// anything, no write bit at all.
std::uint8_t HostFiles::AttributesOf(const std::string& host_path, std::string_view name) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return 0;
  return AttributesOf(host_path, name, st);
}

std::uint8_t HostFiles::AttributesOf(const std::string& host_path, std::string_view name,
                                     const struct stat& st) {
  std::uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  const bool writable =
      super_user_ ? (st.st_mode & 0222) != 0 : ::access(host_path.c_str(), W_OK) == 0;
  if (!writable) a |= kAttrReadOnly;
  if (name.size() > 1 && name.front() == '.' && name != "..") a |= kAttrHidden;
  return a;
}

DosError HostFiles::GetAttributes(std::string_view path, std::uint8_t& attributes) {
  attributes = 0;
  std::string host;
  struct stat st {};
  const DosError e = paths_.ResolveExisting(path, host, st);
  if (e != DosError::kNone) return e;
  const std::size_t slash = host.find_last_of('/');
  attributes = AttributesOf(host, std::string_view(host).substr(slash + 1), st);
  return DosError::kNone;
}

// An open directory search: entries are read from the host one at a time as FindNext asks,
// so a search that is given up early never reads the rest of a large directory.
struct HostFiles::Search {
  ~Search() {
    if (dir != nullptr) ::closedir(dir);
  }
  DIR* dir = nullptr;
  std::string host_dir;
  std::string pattern;
  std::uint8_t mask = 0;
  bool at_root = false;
};

DosError HostFiles::FindFirst(std::string_view pattern, std::uint8_t mask, DirSearch& search) {
  search = DirSearch{};
  if (pattern.find('\0') != std::string_view::npos) return DosError::kFileNotFound;
  const std::size_t sep = pattern.find_last_of("\\/:");
  const std::string_view dir_part =
      sep == std::string_view::npos ? std::string_view(".") : pattern.substr(0, sep + 1);
  const std::string_view name_pattern =
      sep == std::string_view::npos ? pattern : pattern.substr(sep + 1);

  auto state = std::make_shared<Search>();
  bool exists = false;
  const DosError e = paths_.Resolve(dir_part, state->host_dir, exists);
  if (e != DosError::kNone) return e;
  if (!exists) return DosError::kPathNotFound;
  state->dir = ::opendir(state->host_dir.c_str());
  if (state->dir == nullptr) {
    const DosError err = DosErrorFromErrno(errno);
    return err == DosError::kFileNotFound ? DosError::kPathNotFound : err;
  }
  state->pattern = std::string(name_pattern);
  state->mask = mask;
  struct stat here {
  }, root{};
  state->at_root = ::stat(state->host_dir.c_str(), &here) == 0 &&
                   ::stat(paths_.root().c_str(), &root) == 0 && here.st_dev == root.st_dev &&
                   here.st_ino == root.st_ino;
  search.handle = state;
  return FindNext(search);
}

DosError HostFiles::FindNext(DirSearch& search) {
  auto* state = static_cast<Search*>(search.handle.get());
  if (state == nullptr) return DosError::kNoMoreFiles;
  const int dir_fd = ::dirfd(state->dir);
  while (const dirent* ent = ::readdir(state->dir)) {
    const std::string_view name = ent->d_name;
    if (state->at_root && (name == "." || name == "..")) continue;  // a DOS root has neither
    if (!MatchesDosPattern(name, state->pattern)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A search never leads into a directory through a link (no loops); a link to a file
    // has the attributes of the file.
    if (S_ISLNK(st.st_mode) &&
        (::fstatat(dir_fd, ent->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode))) {
      continue;
    }
    const std::uint8_t a = AttributesOf(JoinHostPath(state->host_dir, name), name, st);
    if ((a & kAttrHidden) && !(state->mask & kAttrHidden)) continue;
    if ((a & kAttrDirectory) && !(state->mask & kAttrDirectory)) continue;
    search.found = FoundEntry{LongString(UpperName(name)), a};
    return DosError::kNone;
  }
  search.handle.reset();
  return DosError::kNoMoreFiles;
}

DosError HostFiles::OpenFile(std::string_view path, std::uint8_t access_mode) {
  std::string host;
  const DosError e = paths_.ResolveExisting(path, host);
  if (e != DosError::kNone) return e;
  const std::size_t slash = host.find_last_of('/');
  const std::uint8_t a = AttributesOf(host, std::string_view(host).substr(slash + 1));
  const bool write = (access_mode & 3) != 0;
  if ((a & kAttrDirectory) || (write && (a & kAttrReadOnly))) return DosError::kAccessDenied;
  const int flags = ((access_mode & 3) == 0   ? O_RDONLY
                     : (access_mode & 3) == 1 ? O_WRONLY
                                              : O_RDWR);
  UniqueFd fd(RetryOnEintr(
      [&] { return ::open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!fd.valid()) return DosErrorFromErrno(errno);
  return DosError::kNone;
}

DosError HostFiles::OpenTextFile(std::string_view path, std::unique_ptr<TextFile>& file) {
  std::string host;
  const DosError e = paths_.ResolveExisting(path, host);
  if (e != DosError::kNone) return e;
  // Opened without waiting, as a FIFO without a writer would make it wait; a regular file
  // is then read as usual, anything else without blocking (see HostTextFile).
  UniqueFd fd(RetryOnEintr(
      [&] { return ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!fd.valid()) return DosErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
  const bool regular = S_ISREG(st.st_mode);
  if (regular) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  file = std::make_unique<HostTextFile>(std::move(fd), regular, key_watch_);
  return DosError::kNone;
}

DosError HostFiles::ChangeDirectory(std::string_view path) {
  std::string host;
  struct stat st {};
  const DosError e = paths_.ResolveExisting(path, host, st);
  if (e != DosError::kNone) return e == DosError::kFileNotFound ? DosError::kPathNotFound : e;
  if (!S_ISDIR(st.st_mode)) return DosError::kPathNotFound;
  if (::chdir(host.c_str()) != 0) return DosErrorFromErrno(errno);
  return DosError::kNone;
}

DosError HostFiles::ChangeDrive(char letter) {
  return AsciiUpper(letter) == kDrive ? DosError::kNone : DosError::kInvalidDrive;
}

LongString HostFiles::CurrentDirectory() { return LongString(WholeCurrentDirectory()); }

std::string HostFiles::WholeCurrentDirectory() {
  std::array<char, PATH_MAX> cwd{};
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return "C:\\";
  std::string_view path = cwd.data();
  const std::string& root = paths_.root();
  if (root != "/") {
    if (path.substr(0, root.size()) != root) return "C:\\";
    path.remove_prefix(root.size());
  }
  return HostToDos(path);
}

bool HostFiles::IsShippedProgram(std::string_view path) {
  std::string host;
  if (paths_.ResolveExisting(path, host) != DosError::kNone) return false;
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string name = UpperName(std::string_view(host).substr(host.find_last_of('/') + 1));
  return name.size() >= 4 && name.substr(name.size() - 4) == ".MXE";
}

}  // namespace korvelan

#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/host/errno_map.h"
#include "platform/host/unique_fd.h"

namespace korvelan {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string Parent(const std::string& path, const std::string& root) {
  if (path.size() <= root.size()) return root;
  const std::size_t slash = path.find_last_of('/');
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  return parent.size() < root.size() ? root : parent;
}

// A script that is not a regular file (a device, a FIFO) may never end: its reading stops
// here, and the entries read so far stand, as when memory runs out.
constexpr std::uint64_t kMaxStreamScriptBytes = 64ull << 20;

// The slide script's text file: read through a buffer, one line handed out at a time. The
// keyboard is watched between reads, so that a break ends the program while a script that
// never ends is read or waited for.
class HostTextFile final : public TextFile {
 public:
  HostTextFile(UniqueFd fd, bool regular, const HostFiles::KeyWatch& watch)
      : fd_(std::move(fd)), regular_(regular), watch_(watch) {}

  bool Eof() override {
    const int c = Peek();
    return c < 0 || c == 0x1A;
  }

  void ReadLine(LongString& line) override {
    line.Clear();
    for (;;) {
      const int c = Peek();
      if (c < 0 || c == 0x1A) return;  // Ctrl+Z ends the file, and the line with it
      // The run up to the next CR or Ctrl+Z in the buffer; past 255 characters Append keeps
      // the line as it is, so the rest of a long line is skipped.
      std::size_t end = pos_;
      while (end < len_ && buf_[end] != '\r' && buf_[end] != 0x1A) ++end;
      line.Append(std::string_view(reinterpret_cast<const char*>(buf_.data()) + pos_, end - pos_));
      pos_ = end;
      if (pos_ < len_ && buf_[pos_] == '\r') {
        ++pos_;
        if (Peek() == '\n') ++pos_;
        return;
      }
    }
  }

 private:
  int Peek() {
    if (pos_ == len_) {
      if (eof_) return -1;
      const ssize_t n = Fill();
      if (n <= 0) {
        eof_ = true;
        return -1;
      }
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
      // An editor's UTF-8 byte-order mark is not part of the script's first line (DOS had
      // none; a host convention).
      if (total_ == 0 && len_ >= 3 && buf_[0] == 0xEF && buf_[1] == 0xBB && buf_[2] == 0xBF) {
        pos_ = 3;
      }
      total_ += len_;
      if (pos_ == len_) return Peek();
    }
    return buf_[pos_];
  }

  // One read of the script. A script that is not a regular file is read without blocking;
  // when it has nothing yet, the wait is for it or the keyboard, whichever comes first.
  ssize_t Fill() {
    if (!regular_ && total_ >= kMaxStreamScriptBytes) return 0;
    std::size_t want = buf_.size();
    if (!regular_) want = std::min<std::uint64_t>(want, kMaxStreamScriptBytes - total_);
    for (;;) {
      WaitFor(0);
      const ssize_t n = ::read(fd_.get(), buf_.data(), want);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return n;
      WaitFor(-1);
    }
  }

  // Waits up to `timeout_ms` (-1: no limit) for the script, handing the keyboard its keys.
  void WaitFor(int timeout_ms) {
    std::array<pollfd, 2> fds{};
    nfds_t n = 0;
    if (timeout_ms != 0) fds[n++] = {fd_.get(), POLLIN, 0};
    const nfds_t key_slot = watch_.fd >= 0 ? n++ : 99;
    if (key_slot != 99) fds[key_slot] = {watch_.fd, POLLIN, 0};
    if (n == 0 || ::poll(fds.data(), n, timeout_ms) <= 0) return;
    if (key_slot != 99 && fds[key_slot].revents != 0 && !watch_.on_ready()) watch_.fd = -1;
  }

  UniqueFd fd_;
  bool regular_;
  HostFiles::KeyWatch watch_;
  std::array<std::uint8_t, 65536> buf_{};
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t total_ = 0;
  bool eof_ = false;
};

}  // namespace

HostFiles::HostFiles(std::string root) : root_(std::move(root)), super_user_(::geteuid() == 0) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool HostFiles::FindComponent(const std::string& dir, std::string_view name, std::string& real,
                              struct stat& st) {
  if (::stat(Join(dir, name).c_str(), &st) == 0) {
    real = std::string(name);
    return true;
  }
  // Most host names are in small letters: that spelling is tried before the directory is
  // read, which a fresh process (the command interpreter) would otherwise do for every name.
  std::string lower(name);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (lower != name && ::stat(Join(dir, lower).c_str(), &st) == 0) {
    real = lower;
    return true;
  }
  const std::string upper = Upper(name);
  if (!hint_name_.empty() && dir == hint_dir_ && Upper(hint_name_) == upper &&
      ::stat(Join(dir, hint_name_).c_str(), &st) == 0) {
    real = hint_name_;
    return true;
  }
  struct stat dir_st {};
  if (::stat(dir.c_str(), &dir_st) != 0) return false;
  DirIndex& idx = index_[dir];
  if (idx.inode != dir_st.st_ino || idx.mtime.tv_sec != dir_st.st_mtim.tv_sec ||
      idx.mtime.tv_nsec != dir_st.st_mtim.tv_nsec) {
    idx = DirIndex{};
    idx.inode = dir_st.st_ino;
    idx.mtime = dir_st.st_mtim;
  }
  if (!idx.scanned) {
    idx.scanned = true;
    idx.scanned_upper = upper;
    if (!ScanFor(dir, upper, idx.scanned_real)) idx.scanned_real.clear();
  }
  if (idx.scanned_upper == upper) {
    real = idx.scanned_real;
  } else {
    if (!idx.indexed) {
      idx.indexed = true;
      if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) idx.by_upper.emplace(Upper(e->d_name), e->d_name);
        ::closedir(d);
      }
    }
    const auto it = idx.by_upper.find(upper);
    real = it == idx.by_upper.end() ? std::string() : it->second;
  }
  if (real.empty()) return false;
  // A link whose target is gone is there by name but not as a file.
  return ::stat(Join(dir, real).c_str(), &st) == 0;
}

bool HostFiles::ScanFor(const std::string& dir, std::string_view upper, std::string& real) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view candidate = e->d_name;
    if (candidate.size() == upper.size() &&
        std::equal(candidate.begin(), candidate.end(), upper.begin(),
                   [](char a, char b) { return AsciiUpper(a) == b; })) {
      real = std::string(candidate);
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

void HostFiles::SetSpellingHint(std::string_view host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string_view::npos || slash + 1 == host_path.size()) return;
  hint_dir_ = std::string(host_path.substr(0, slash == 0 ? 1 : slash));
  hint_name_ = std::string(host_path.substr(slash + 1));
}

std::string HostFiles::SpellingHintEntry(std::string_view parameters) {
  while (!parameters.empty() && parameters.back() == ' ') parameters.remove_suffix(1);
  const std::size_t blank = parameters.find_last_of(' ');
  const std::string_view word =
      blank == std::string_view::npos ? parameters : parameters.substr(blank + 1);
  const std::size_t sep = word.find_last_of("\\/:");
  const std::string_view name = sep == std::string_view::npos ? word : word.substr(sep + 1);
  if (name.empty() || name == "." || name == "..") return {};
  std::string host;
  bool exists = false;
  if (Resolve(word, host, exists) != DosError::kNone || !exists) return {};
  const std::string_view host_name = std::string_view(host).substr(host.find_last_of('/') + 1);
  std::string lower(name);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (host_name == name || host_name == lower || Upper(host_name) != Upper(name)) return {};
  return std::string(kSpellingVariable) + "=" + host;
}

DosError HostFiles::Resolve(std::string_view dos_path, std::string& host_path, bool& exists) {
  struct stat st {};
  return Resolve(dos_path, host_path, exists, st);
}

DosError HostFiles::Resolve(std::string_view dos_path, std::string& host_path, bool& exists,
                            struct stat& st) {
  exists = false;
  // A host name never holds a NUL, so a name with one names no file: taken up to the NUL,
  // as an ASCIIZ string would be, it would name another file than the text says.
  if (dos_path.find('\0') != std::string_view::npos) return DosError::kFileNotFound;
  const DrivePart part = SplitDrive(dos_path);
  if (part.drive != '\0' && part.drive != kDrive) return DosError::kInvalidDrive;
  std::string_view rest = part.rest;
  if (rest.empty() && part.drive == '\0') return DosError::kFileNotFound;

  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) components.push_back(rest.substr(start, end - start));
    start = end + 1;
  }

  // A relative path is looked up from "." unless it climbs with "..", which needs the
  // absolute path to stop at the drive's root: the common case costs no getcwd.
  std::string dir;
  const bool climbs = std::find(components.begin(), components.end(), "..") != components.end();
  if (!rest.empty() && IsSeparator(rest.front())) {
    dir = root_;
  } else if (!climbs) {
    dir = ".";
  } else {
    std::array<char, PATH_MAX> cwd{};
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return DosError::kPathNotFound;
    dir = cwd.data();
  }
  if (components.empty() && ::stat(dir.c_str(), &st) != 0) return DosError::kPathNotFound;

  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string_view c = components[i];
    const bool last = i + 1 == components.size();
    if (c == ".") continue;
    if (c == "..") {
      dir = Parent(dir, root_);
      continue;
    }
    std::string real;
    if (!FindComponent(dir, c, real, st)) {
      if (!last) return DosError::kPathNotFound;
      host_path = Join(dir, c);
      return DosError::kNone;
    }
    if (!last && !S_ISDIR(st.st_mode)) return DosError::kPathNotFound;
    dir = Join(dir, real);
  }
  if (components.size() > 0 && (components.back() == "." || components.back() == "..")) {
    if (::stat(dir.c_str(), &st) != 0) return DosError::kPathNotFound;
  }
  // A path that goes on past a file ("FILE.ANS\\") names no path.
  if (!components.empty() && IsSeparator(rest.back()) && !S_ISDIR(st.st_mode)) {
    return DosError::kPathNotFound;
  }
  host_path = dir;
  exists = true;
  return DosError::kNone;
}

DosError HostFiles::ResolveExisting(std::string_view dos_path, std::string& host_path) {
  struct stat st {};
  return ResolveExisting(dos_path, host_path, st);
}

DosError HostFiles::ResolveExisting(std::string_view dos_path, std::string& host_path,
                                    struct stat& st) {
  bool exists = false;
  const DosError e = Resolve(dos_path, host_path, exists, st);
  if (e != DosError::kNone) return e;
  return exists ? DosError::kNone : DosError::kFileNotFound;
}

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
  const DosError e = ResolveExisting(path, host, st);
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
  const DosError e = Resolve(dir_part, state->host_dir, exists);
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
                   ::stat(root_.c_str(), &root) == 0 && here.st_dev == root.st_dev &&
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
    const std::uint8_t a = AttributesOf(Join(state->host_dir, name), name, st);
    if ((a & kAttrHidden) && !(state->mask & kAttrHidden)) continue;
    if ((a & kAttrDirectory) && !(state->mask & kAttrDirectory)) continue;
    search.found = FoundEntry{LongString(Upper(name)), a};
    return DosError::kNone;
  }
  search.handle.reset();
  return DosError::kNoMoreFiles;
}

DosError HostFiles::OpenFile(std::string_view path, std::uint8_t access_mode) {
  std::string host;
  const DosError e = ResolveExisting(path, host);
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
  const DosError e = ResolveExisting(path, host);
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
  const DosError e = ResolveExisting(path, host, st);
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
  if (root_ != "/") {
    if (path.substr(0, root_.size()) != root_) return "C:\\";
    path.remove_prefix(root_.size());
  }
  return HostToDos(path);
}

bool HostFiles::IsShippedProgram(std::string_view path) {
  std::string host;
  if (ResolveExisting(path, host) != DosError::kNone) return false;
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string name = Upper(std::string_view(host).substr(host.find_last_of('/') + 1));
  return name.size() >= 4 && name.substr(name.size() - 4) == ".MXE";
}

bool HostFiles::NamesFile(std::string_view path) {
  std::string host;
  return ResolveExisting(path, host) == DosError::kNone;
}

void HostFiles::ExecTexts(std::string_view program, std::string_view parameters,
                          std::string& program_used, std::string& parameters_used) {
  program_used = program.size() > kMaxProgramPath && NamesFile(program)
                     ? std::string(program)
                     : std::string(program.substr(0, kMaxProgramPath));
  parameters_used = std::string(parameters);
  if (parameters.size() <= kMaxParameters) return;
  // The cut falls inside this word: a name of a real file keeps the whole text.
  std::size_t start = parameters.rfind(' ', kMaxParameters - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = parameters.find(' ', kMaxParameters);
  if (end == std::string_view::npos) end = parameters.size();
  if (start < kMaxParameters && NamesFile(parameters.substr(start, end - start))) return;
  parameters_used.resize(kMaxParameters);
}

}  // namespace korvelan

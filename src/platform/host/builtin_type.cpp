#include "platform/host/builtin_type.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cmd_line.h"

namespace korvelan {

OwnInterpreter::OwnInterpreter(const std::string& viewer) {
  const std::size_t slash = viewer.find_last_of('/');
  if (slash == std::string::npos) return;
  const std::string beside = viewer.substr(0, slash + 1) + kFileName;
  struct stat st {};
  if (::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    identity_ = std::pair(st.st_dev, st.st_ino);
  }
}

bool OwnInterpreter::Is(const std::string& program, const struct stat& status) const {
  return identity_ && S_ISREG(status.st_mode) && status.st_dev == identity_->first &&
         status.st_ino == identity_->second && ::access(program.c_str(), X_OK) == 0;
}

bool BuiltinWanted(const char* off_value) {
  return off_value == nullptr || *off_value == '\0' || std::string_view(off_value) == "0";
}

bool BuiltinType::Start(std::string_view parameters, HostFiles& files) {
  Stop();
  const std::optional<std::string> name = TypeOfOneFile(parameters);
  if (!name) return false;
  std::string host;
  struct stat st {};
  if (files.ResolveExisting(*name, host, st) != DosError::kNone) {
    Say("File not found - " + *name);
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    Say("Access denied - " + *name);
    return true;
  }
  if (!S_ISREG(st.st_mode)) return false;
  file_.Reset(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file_.valid()) {
    const bool denied = errno == EISDIR || errno == EACCES || errno == EPERM;
    Say((denied ? "Access denied - " : "File not found - ") + *name);
    return true;
  }
  active_ = true;
  return true;
}

void BuiltinType::Say(std::string_view text) {
  said_ = text;
  said_ += "\r\n";  // the interpreter's console is raw: its own line end
  said_at_ = 0;
  active_ = true;
}

std::size_t BuiltinType::Next(std::span<std::uint8_t> out) {
  if (!active_ || out.empty()) return 0;
  if (said_at_ < said_.size()) {
    const std::size_t n = std::min(out.size(), said_.size() - said_at_);
    std::memcpy(out.data(), said_.data() + said_at_, n);
    said_at_ += n;
    if (said_at_ == said_.size()) Stop();
    return n;
  }
  if (!file_.valid()) {
    Stop();
    return 0;
  }
  const ssize_t got = RetryOnEintr([&] { return ::read(file_.get(), out.data(), out.size()); });
  if (got <= 0) {  // the end, or a failing disk: the interpreter stops there too
    Stop();
    return 0;
  }
  std::size_t n = static_cast<std::size_t>(got);
  // Ctrl+Z ends the text; it is not written itself.
  if (const void* eof = std::memchr(out.data(), 0x1a, n)) {
    n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - out.data());
    file_.Reset();
    if (n == 0) active_ = false;
  }
  return n;
}

void BuiltinType::Stop() {
  active_ = false;
  file_.Reset();
  said_.clear();
  said_at_ = 0;
}

}  // namespace korvelan

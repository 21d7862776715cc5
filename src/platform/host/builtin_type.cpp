#include "platform/host/builtin_type.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "command/cmd_line.h"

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

namespace {

// A read as large as a pseudo-terminal's share of a round: a tall picture reaches the console
// in few steps.
constexpr std::size_t kReadAhead = 65536;

}  // namespace

bool BuiltinType::Start(std::string_view parameters, HostPaths& paths) {
  Stop();
  const std::optional<std::string> name = TypeOfOneFile(parameters);
  if (!name) return false;
  std::string host;
  struct stat st {};
  if (paths.ResolveExisting(*name, host, st) != DosError::kNone) {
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
  ReadAhead();
  return true;
}

void BuiltinType::Say(std::string_view text) {
  buffer_.assign(text.begin(), text.end());
  buffer_.push_back('\r');  // the interpreter's console is raw: its own line end
  buffer_.push_back('\n');
  at_ = 0;
  end_ = buffer_.size();
}

void BuiltinType::ReadAhead() {
  at_ = end_ = 0;
  if (!file_.valid()) return;
  buffer_.resize(kReadAhead);
  const ssize_t got =
      RetryOnEintr([&] { return ::read(file_.get(), buffer_.data(), buffer_.size()); });
  if (got <= 0) {  // the end, or a failing disk: the interpreter stops there too
    file_.Reset();
    return;
  }
  end_ = static_cast<std::size_t>(got);
  // Ctrl+Z ends the text; it is not written itself.
  if (const void* eof = std::memchr(buffer_.data(), 0x1a, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - buffer_.data());
    file_.Reset();
  }
}

std::span<const std::uint8_t> BuiltinType::Pending(std::size_t most) const {
  return std::span(buffer_).subspan(at_, std::min(most, end_ - at_));
}

void BuiltinType::Took(std::size_t n) {
  at_ += std::min(n, end_ - at_);
  if (at_ == end_) ReadAhead();
}

void BuiltinType::Stop() {
  file_.Reset();
  at_ = end_ = 0;
}

}  // namespace korvelan

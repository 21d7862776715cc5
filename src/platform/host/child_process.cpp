#include "platform/host/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/host/errno_map.h"
#include "platform/screen.h"

namespace korvelan {

DosError ChildProcess::Start(std::vector<std::string> args, std::vector<std::string> env) {
  // A pseudo-terminal of 80 x 25 in raw mode: bytes reach the console as the child wrote them.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return DosError::kNoMemory;
  }
  std::array<char, 128> slave_name{};
  if (::ptsname_r(master.get(), slave_name.data(), slave_name.size()) != 0) {
    return DosError::kNoMemory;
  }
  UniqueFd slave(::open(slave_name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.valid()) return DosError::kNoMemory;
  termios raw{};
  ::tcgetattr(slave.get(), &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave.get(), TCSANOW, &raw);
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kColumns;
  ::ioctl(slave.get(), TIOCSWINSZ, &ws);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened after setsid, the terminal becomes the child's controlling terminal.
  posix_spawn_file_actions_addopen(&actions, 0, slave_name.data(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  // Nothing else of the viewer's reaches the child, also what it inherited without
  // close-on-exec from whoever started it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The exec failed: reported here, by the viewer; no child goes on running our code.
  if (rc != 0) return DosErrorFromErrno(rc);

  pid_ = pid;
  term_.SetChildGroup(pid);
  ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
  master_ = std::move(master);
  return DosError::kNone;
}

std::size_t ChildProcess::ReadOutput(std::span<std::uint8_t> into) {
  if (!master_.valid() || into.empty()) return 0;
  const ssize_t got = ::read(master_.get(), into.data(), into.size());
  if (got > 0) return static_cast<std::size_t>(got);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  master_.Reset();  // EIO: every writer has closed the terminal
  return 0;
}

void ChildProcess::CloseOutput() {
  master_.Reset();
  kill_at_ = 0;
}

void ChildProcess::Interrupt(std::uint64_t now_ms) {
  if (pid_ == 0) return;
  ::kill(-pid_, SIGINT);
  kill_at_ = now_ms + kInterruptGraceMs;
}

std::optional<std::uint64_t> ChildProcess::kill_deadline() const {
  if (kill_at_ == 0) return std::nullopt;
  return kill_at_;
}

void ChildProcess::KillIfDue(std::uint64_t now_ms) {
  if (kill_at_ == 0 || now_ms < kill_at_) return;
  if (pid_ != 0) ::kill(-pid_, SIGKILL);
  kill_at_ = 0;
}

void ChildProcess::Reap() {
  if (pid_ == 0) return;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) Gone();
}

void ChildProcess::Kill() {
  if (pid_ == 0) return;
  ::kill(-pid_, SIGKILL);
  int status = 0;
  RetryOnEintr([&] { return ::waitpid(pid_, &status, 0); });
  Gone();
  master_.Reset();
}

void ChildProcess::Gone() {
  pid_ = 0;
  kill_at_ = 0;
  term_.SetChildGroup(0);
}

}  // namespace korvelan

#include "platform/host/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/host/errno_map.h"
#include "vga/screen.h"

namespace korvelan {

namespace {

// A pseudo-terminal of 80 x 25 in raw mode: bytes reach the console as the child wrote them.
// The master side, and the name of the side the child opens.
DosError OpenChildTerminal(UniqueFd& master, std::array<char, 128>& slave_name) {
  master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return DosError::kNoMemory;
  }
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
  return DosError::kNone;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Descriptors of the child running a program file: its terminal, the file, the report pipe.
constexpr int kProgramFd = 3;
constexpr int kReportFd = 4;

// Closes every descriptor but `a` and `b`.
void CloseAllBut(int a, int b) {
  const int low = a < b ? a : b;
  const int high = a < b ? b : a;
  if (low > 0) ::close_range(0, static_cast<unsigned>(low - 1), 0);
  if (high > low + 1)
    ::close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
  ::close_range(static_cast<unsigned>(high + 1), ~0U, 0);
}

// In the forked child, async-signal-safe calls only: the child's session and terminal as
// posix_spawn gives them to Start's children, the program file on descriptor 3 (without
// close-on-exec), nothing else; then that file runs. On failure errno goes to the report pipe.
// Everything else is closed first, so that this needs no descriptor the viewer did not have.
[[noreturn]] void RunProgramFile(const char* slave_name, int program, int report, char** argv,
                                 char** envp) {
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  CloseAllBut(program, report);  // both are 3 or above: 0-2 stood open in the viewer
  bool ready =
      ::setsid() >= 0 && ::open(slave_name, O_RDWR) == 0 && ::dup2(0, 1) == 1 && ::dup2(0, 2) == 2;
  if (ready && report == kProgramFd) {  // out of the program's way
    const int moved = ::fcntl(report, F_DUPFD_CLOEXEC, kProgramFd + 1);
    ready = moved >= 0;
    if (ready) ::close(report), report = moved;
  }
  if (ready && program != kProgramFd) {
    ready = ::dup2(program, kProgramFd) == kProgramFd;
    ::close(program);
  } else if (ready) {
    ready = ::fcntl(kProgramFd, F_SETFD, 0) == 0;  // kept open through the exec
  }
  if (ready && report != kReportFd) {
    ready = ::dup3(report, kReportFd, O_CLOEXEC) == kReportFd;
    if (ready) ::close(report), report = kReportFd;
  }
  if (ready) ::execveat(kProgramFd, "", argv, envp, AT_EMPTY_PATH);
  const int error = errno;
  (void)::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

DosError ChildProcess::StartFile(const UniqueFd& program, std::vector<std::string> args,
                                 std::vector<std::string> env) {
  UniqueFd master;
  std::array<char, 128> slave_name{};
  if (const DosError e = OpenChildTerminal(master, slave_name); e != DosError::kNone) return e;
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return DosErrorFromErrno(errno);
  UniqueFd report_read(report[0]);
  UniqueFd report_write(report[1]);
  // No handler of the viewer's may run in the child before its signals are set to default.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid == 0) {
    RunProgramFile(slave_name.data(), program.get(), report_write.get(), argv.data(), envp.data());
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return DosErrorFromErrno(errno);
  report_write.Reset();
  int error = 0;
  const ssize_t got = RetryOnEintr([&] { return ::read(report_read.get(), &error, sizeof error); });
  if (got == static_cast<ssize_t>(sizeof error)) {  // the exec failed; the child is gone
    int status = 0;
    RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    return DosErrorFromErrno(error);
  }
  return Started(pid, std::move(master));
}

DosError ChildProcess::Start(std::vector<std::string> args, std::vector<std::string> env) {
  UniqueFd master;
  std::array<char, 128> slave_name{};
  if (const DosError e = OpenChildTerminal(master, slave_name); e != DosError::kNone) return e;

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

  return Started(pid, std::move(master));
}

DosError ChildProcess::Started(pid_t pid, UniqueFd master) {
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

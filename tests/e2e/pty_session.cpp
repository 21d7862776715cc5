#include "e2e/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace korvelan::testing {
namespace {
long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

std::string Env(const std::string& name, const std::string& value) { return name + "=" + value; }

SessionOptions ViewerIn(const std::string& dir, std::vector<std::string> args,
                        std::vector<std::string> env) {
  SessionOptions o;
  o.cwd = dir;
  o.args = std::move(args);
  o.env = {Env("COLORTERM", "truecolor"), Env("TERM", "xterm-256color"), "COMSPEC"};
  o.env.insert(o.env.end(), env.begin(), env.end());
  return o;
}

PtySession::PtySession(const std::string& program, const SessionOptions& o)
    : screen_(std::make_unique<VtermScreen>(o.rows, o.cols)) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(o.rows);
  ws.ws_col = static_cast<unsigned short>(o.cols);
  std::vector<std::string> args = {program};
  args.insert(args.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = o.env;

  // The terminal's settings are taken before the program can change them.
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
  ::tcgetattr(slave, &before_);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(master_);
    if (::login_tty(slave) != 0) ::_exit(125);
    // The program starts as from a login on the terminal: 0-2 alone, nothing of the test
    // runner's (ctest hands its tests descriptors of its own).
    ::close_range(3, ~0U, 0);
    for (const std::string& e : env) {
      const std::size_t eq = e.find('=');
      if (eq == std::string::npos) {
        ::unsetenv(e.c_str());
      } else {
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
}

PtySession::~PtySession() {
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtySession::Pump(int ms) {
  const long end = NowMs() + ms;
  for (;;) {
    const long left = end - NowMs();
    if (left < 0 || !ReadSome(static_cast<int>(left))) return;
  }
}

bool PtySession::ReadSome(int ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char buf[65536];
  const ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO: the program has closed its terminal
  output_.append(buf, static_cast<std::size_t>(n));
  screen_->Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  return true;
}

bool PtySession::WaitFor(const std::function<bool(const VtermScreen&)>& done, int timeout_ms) {
  const long end = NowMs() + timeout_ms;
  while (NowMs() < end) {
    if (done(*screen_)) return true;
    Pump(20);
  }
  return done(*screen_);
}

bool PtySession::ScreenHas(const std::string& text) const {
  for (int r = 0; r < screen_->rows(); ++r) {
    if (screen_->RowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

bool PtySession::WaitForText(const std::string& text, int timeout_ms) {
  return WaitFor([&](const VtermScreen&) { return ScreenHas(text); }, timeout_ms);
}

void PtySession::Send(std::string_view bytes) {
  if (master_ >= 0) (void)::write(master_, bytes.data(), bytes.size());
}

int PtySession::WaitExit(int timeout_ms) {
  if (status_ >= 0) return status_;
  const long end = NowMs() + timeout_ms;
  while (NowMs() < end) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      Pump(50);  // what it wrote last
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    Pump(10);
  }
  return -1;
}

void PtySession::Signal(int sig) { ::kill(pid_, sig); }

void PtySession::Resize(int rows, int cols) {
  screen_->Resize(rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::CloseMaster() {
  ::close(master_);
  master_ = -1;
}

termios PtySession::Settings() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

bool SameTerminalSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

namespace {
// The name and the fields after it of /proc/PID/stat; empty when there is no such process.
bool ReadStat(pid_t pid, std::string& name, std::string& rest) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  try {
    stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;  // the process ended between the open and the read (ESRCH)
  }
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size())
    return false;
  name = stat.substr(open + 1, close - open - 1);
  rest = stat.substr(close + 2);
  return true;
}
}  // namespace

std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& name) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string file = e.path().filename().string();
    if (file.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(file);
    std::string comm, rest;
    if (!ReadStat(pid, comm, rest)) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(rest.c_str(), "%c %ld", &state, &ppid) != 2) continue;
    if (ppid == parent && (name.empty() || comm == name)) out.push_back(pid);
  }
  return out;
}

char ProcessState(pid_t pid) {
  std::string comm, rest;
  return ReadStat(pid, comm, rest) && !rest.empty() ? rest[0] : 0;
}

long CpuMs(pid_t pid) {
  std::string comm, rest;
  if (!ReadStat(pid, comm, rest)) return 0;
  // From the state on: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
  // utime stime.
  std::istringstream fields(rest);
  std::string f;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(f);
  }
  return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

}  // namespace korvelan::testing

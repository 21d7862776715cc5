#include "platform/host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/unique_fd.h"

namespace korvelan {
namespace {

// State the signal handlers read: plain data, written before the handlers can run.
struct SavedState {
  termios original{};
  bool have_termios = false;
  bool output_tty = false;
  volatile sig_atomic_t restored = 1;
  volatile pid_t child_group = 0;
  char restore_bytes[64] = {};
  std::size_t restore_len = 0;
  volatile sig_atomic_t pop_title = 0;
  int pipe_read = -1;
  int pipe_write = -1;
};
SavedState g_saved;

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void RestoreNow() {
  if (g_saved.restored) return;
  g_saved.restored = 1;
  if (g_saved.output_tty) WriteAll(STDOUT_FILENO, g_saved.restore_bytes, g_saved.restore_len);
  if (g_saved.output_tty && g_saved.pop_title) WriteAll(STDOUT_FILENO, "\x1b[23;0t", 7);
  if (g_saved.have_termios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved.original);
}

void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  if (g_saved.child_group > 0) ::kill(-g_saved.child_group, SIGKILL);
  RestoreNow();
  ::signal(sig, SIG_DFL);
  errno = saved_errno;
  ::raise(sig);
}

void OnNotifySignal(int sig) {
  const int saved_errno = errno;
  const char byte = static_cast<char>(sig);
  if (g_saved.pipe_write >= 0) (void)::write(g_saved.pipe_write, &byte, 1);
  errno = saved_errno;
}

}  // namespace

Terminal& Terminal::Instance() {
  static Terminal terminal;
  return terminal;
}

void Terminal::Open() {
  if (open_) return;
  open_ = true;
  input_tty_ = ::isatty(STDIN_FILENO) == 1;
  output_tty_ = ::isatty(STDOUT_FILENO) == 1;
  g_saved.output_tty = output_tty_;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_saved.pipe_read = fds[0];
    g_saved.pipe_write = fds[1];
  }
  SetFinalRow(kRows);

  struct sigaction notify {};
  notify.sa_handler = OnNotifySignal;
  notify.sa_flags = SA_RESTART;
  sigemptyset(&notify.sa_mask);
  ::sigaction(SIGWINCH, &notify, nullptr);
  ::sigaction(SIGCHLD, &notify, nullptr);

  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  fatal.sa_flags = SA_RESETHAND;
  sigemptyset(&fatal.sa_mask);
  for (const int s : kTerminationSignals) ::sigaction(s, &fatal, nullptr);
  for (const int s : kCrashSignals) ::sigaction(s, &fatal, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGTTOU, SIG_IGN);

  if (input_tty_ && ::tcgetattr(STDIN_FILENO, &g_saved.original) == 0) {
    g_saved.have_termios = true;
    termios raw = g_saved.original;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  }
  g_saved.restored = 0;
  // The cursor stays hidden while the viewer runs; the terminal's wrap is never relied on.
  if (output_tty_) Write("\x1b[?25l\x1b[?7l");
}

void Terminal::Restore() { RestoreNow(); }

void Terminal::SetFinalRow(int row, bool new_line) {
  // Attributes reset, wrap on, cursor visible, below the screen.
  const int n = std::snprintf(g_saved.restore_bytes, sizeof g_saved.restore_bytes,
                              "\x1b[0m\x1b[?7h\x1b[?25h\x1b[%d;1H%s", row, new_line ? "\r\n" : "");
  g_saved.restore_len = n > 0 ? static_cast<std::size_t>(n) : 0;
}

void Terminal::PopTitleOnRestore(bool on) { g_saved.pop_title = on ? 1 : 0; }

void Terminal::SetChildGroup(pid_t group) { g_saved.child_group = group; }

int Terminal::signal_fd() const { return g_saved.pipe_read; }

TermSize Terminal::QuerySize() const {
  winsize ws{};
  if (output_tty_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    return TermSize{ws.ws_row, ws.ws_col};
  }
  return TermSize{};
}

bool Terminal::Write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = RetryOnEintr([&] { return ::write(STDOUT_FILENO, p, n); });
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace korvelan

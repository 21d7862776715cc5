#include "platform/host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/linux_console.h"
#include "platform/host/unique_fd.h"

namespace korvelan {
namespace {

// State the signal handlers read: plain data, written before the handlers can run.
struct SavedState {
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
  bool job_control = false;  // a controlling terminal, with a foreground to wait for
  termios original{};
  termios raw{};
  bool have_termios = false;
  bool output_tty = false;
  volatile sig_atomic_t restored = 1;
  volatile sig_atomic_t suspended = 0;  // given back on a stop, to be taken on continue
  volatile pid_t child_group = 0;
  volatile pid_t sound_group = 0;         // the sound player's
  volatile sig_atomic_t speaker_fd = -1;  // a virtual console whose speaker may sound
  char restore_bytes[64] = {};
  std::size_t restore_len = 0;
  char leave_bytes[64] = {};  // what takes images off the terminal, before the restore
  volatile std::size_t leave_len = 0;
  volatile sig_atomic_t pop_title = 0;
  volatile sig_atomic_t ending = 0;  // a signal that ends the program is being handled
  int pipe_read = -1;
  int pipe_write = -1;
  void (*volatile ending_hook)() = nullptr;
};
SavedState g_saved;

constexpr char kTakeBytes[] = "\x1b[?25l\x1b[?7l";  // cursor hidden, wrap off
// The terminal's window-title stack (XTWINOPS): the viewer's own title lives above the one
// it found, pushed whenever the viewer takes the terminal and popped whenever it gives it
// back, so every push has its pop on every way (an end, a stop and a continue, a signal).
constexpr char kPushTitle[] = "\x1b[22;0t";
constexpr char kPopTitle[] = "\x1b[23;0t";

// Every signal whose default action ends the program (the real-time ones are added at run
// time). SIGPIPE is ignored instead: a write to a gone terminal fails and is handled.
// clang-format off
constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
    SIGPWR, SIGSYS,
};
// clang-format on

void Notify(int sig) {
  const char byte = static_cast<char>(sig);
  if (g_saved.pipe_write >= 0) (void)::write(g_saved.pipe_write, &byte, 1);
}

void RestoreNow() {
  if (g_saved.restored) return;
  g_saved.restored = 1;
  if (g_saved.output_tty && g_saved.leave_len > 0) {
    WriteAll(g_saved.output_fd, {g_saved.leave_bytes, g_saved.leave_len});
  }
  if (g_saved.output_tty) WriteAll(g_saved.output_fd, {g_saved.restore_bytes, g_saved.restore_len});
  if (g_saved.output_tty && g_saved.pop_title) WriteAll(g_saved.output_fd, kPopTitle);
  if (g_saved.have_termios) ::tcsetattr(g_saved.input_fd, TCSADRAIN, &g_saved.original);
}

// A background process group stops (SIGTTIN) until the shell brings it to the foreground.
// Where the stop cannot happen (the signal ignored, an orphaned group), it looks again now
// and then instead of spinning.
void WaitForForeground() {
  if (!g_saved.job_control) return;
  while (!g_saved.ending) {
    const pid_t foreground = ::tcgetpgrp(g_saved.input_fd);
    if (foreground <= 0 || foreground == ::getpgrp()) return;  // ours, or nobody's
    ::kill(0, SIGTTIN);
    if (::tcgetpgrp(g_saved.input_fd) == ::getpgrp()) return;
    const timespec pause{0, 100 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

void TakeNow() {
  const bool was_given_back = g_saved.restored != 0;
  if (g_saved.have_termios) ::tcsetattr(g_saved.input_fd, TCSADRAIN, &g_saved.raw);
  if (g_saved.output_tty) WriteAll(g_saved.output_fd, {kTakeBytes, sizeof kTakeBytes - 1});
  if (g_saved.output_tty && g_saved.pop_title && was_given_back) {
    WriteAll(g_saved.output_fd, kPushTitle);
  }
  g_saved.restored = 0;
}

void OnEndingSignal(int sig) {
  const int saved_errno = errno;
  // Ending: a continue that comes with the signal (a shell's "kill %1" on a stopped viewer
  // sends both) must not wait for the foreground and stop the viewer again.
  g_saved.ending = 1;
  if (g_saved.child_group > 0) ::kill(-g_saved.child_group, SIGKILL);
  // No sound outlives the viewer.
  if (g_saved.sound_group > 0) ::kill(-g_saved.sound_group, SIGKILL);
  if (g_saved.speaker_fd >= 0) SpeakerOff(g_saved.speaker_fd);
  RestoreNow();
  if (g_saved.ending_hook != nullptr) g_saved.ending_hook();
  ::signal(sig, SIG_DFL);
  errno = saved_errno;
  ::raise(sig);
}

void OnNotifySignal(int sig) {
  const int saved_errno = errno;
  Notify(sig);
  errno = saved_errno;
}

// Whether a signal that ends the program is being handled or waits to be. A continue that
// comes with one must not wait for the foreground and stop the viewer again: a shell's
// "kill %1" on a stopped viewer sends SIGTERM and then SIGCONT, and the kernel enters both
// handlers at once, the continue's first, with SIGTERM blocked beneath it.
bool EndingSignalAround() {
  if (g_saved.ending) return true;
  sigset_t blocked, pending;
  if (::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || ::sigpending(&pending) != 0) return false;
  const auto ending = [&](int s) { return sigismember(&blocked, s) || sigismember(&pending, s); };
  for (const int s : kEndingSignals) {
    if (ending(s)) return true;
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    if (ending(s)) return true;
  }
  return false;
}

void OnContinue(int) {
  const int saved_errno = errno;
  if (EndingSignalAround()) {
    errno = saved_errno;
    return;
  }
  if (g_saved.suspended || !g_saved.restored) {
    WaitForForeground();
    if (g_saved.suspended && g_saved.have_termios) {
      // The shell's settings now are the ones to give back next time.
      ::tcgetattr(g_saved.input_fd, &g_saved.original);
    }
    g_saved.suspended = 0;
    TakeNow();
    Notify(SIGCONT);
  }
  if (g_saved.child_group > 0) ::kill(-g_saved.child_group, SIGCONT);
  errno = saved_errno;
}

void InstallStopHandler();

// False where the kernel throws a stop away, for a process group that is orphaned: the
// viewer leads its own session (tmux, ssh -t and xterm -e start it so) or its parent is in
// another session. Stopping would give the terminal back and leave the viewer running in
// it, blind.
bool StopCanHappen() {
  const pid_t session = ::getsid(0);
  return session != ::getpid() && ::getsid(::getppid()) == session;
}

void OnStop(int) {
  const int saved_errno = errno;
  if (EndingSignalAround() || !StopCanHappen()) {  // ignored: the terminal stays the viewer's
    errno = saved_errno;
    return;
  }
  if (g_saved.child_group > 0) ::kill(-g_saved.child_group, SIGSTOP);
  if (g_saved.speaker_fd >= 0) SpeakerOff(g_saved.speaker_fd);  // no tone while stopped
  if (!g_saved.restored) {
    RestoreNow();
    g_saved.suspended = 1;
  }
  // Stopped here; the continue runs OnContinue before the stop returns.
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  InstallStopHandler();
  if (g_saved.suspended && !g_saved.ending) {
    // The stop was thrown away after all (no continue ran): the terminal is taken again.
    g_saved.suspended = 0;
    TakeNow();
    Notify(SIGCONT);
    if (g_saved.child_group > 0) ::kill(-g_saved.child_group, SIGCONT);
  }
  errno = saved_errno;
}

void InstallStopHandler() {
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
}

// Descriptors 0-2 open before anything else is, so that nothing the program opens later
// (the signal pipe, a file) is taken for standard input or output.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// Standard output is the controlling terminal, the one that /dev/tty opened. The device
// numbers cannot say so: /dev/tty is 5:0 whatever terminal it stands for. The terminal's
// session can: only the controlling terminal answers tcgetsid with this process's session.
bool OutputIsControllingTerminal() {
  return ::isatty(STDOUT_FILENO) == 1 && ::tcgetsid(STDOUT_FILENO) == ::getsid(0);
}

// Called with every signal blocked: the handler goes in with the old action read back in the
// same call, and a signal that whoever started us ignores is given its SIG_IGN again, which
// also throws away one that came meanwhile, as it would have been.
void InstallEndingHandler(int sig) {
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  ending.sa_flags = SA_RESETHAND;
  sigemptyset(&ending.sa_mask);
  struct sigaction old {};
  if (::sigaction(sig, &ending, &old) != 0) return;
  if (old.sa_handler == SIG_IGN) ::sigaction(sig, &old, nullptr);
}

}  // namespace

Terminal& Terminal::Instance() {
  static Terminal terminal;
  return terminal;
}

void Terminal::Open() {
  if (open_) return;
  open_ = true;
  OpenStandardDescriptors();

  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    input_fd_ = output_fd_ = tty;
    input_tty_ = output_tty_ = true;
    text_to_stdout_ = !OutputIsControllingTerminal();
    g_saved.job_control = true;
  } else {
    input_tty_ = ::isatty(STDIN_FILENO) == 1;
    output_tty_ = ::isatty(STDOUT_FILENO) == 1;
    text_to_stdout_ = !output_tty_;
  }
  g_saved.input_fd = input_fd_;
  g_saved.output_fd = output_fd_;
  g_saved.output_tty = output_tty_;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_saved.pipe_read = fds[0];
    g_saved.pipe_write = fds[1];
  }
  SetFinalRow(kRows);

  // Writes to the terminal from the background (the restore on a late signal) go ahead.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGTTOU, SIG_IGN);
  WaitForForeground();

  struct sigaction notify {};
  notify.sa_handler = OnNotifySignal;
  notify.sa_flags = SA_RESTART;
  sigemptyset(&notify.sa_mask);
  ::sigaction(SIGWINCH, &notify, nullptr);
  ::sigaction(SIGCHLD, &notify, nullptr);

  HandleEndingSignals();

  if (input_tty_ && ::tcgetattr(input_fd_, &g_saved.original) == 0) {
    g_saved.have_termios = true;
    g_saved.raw = g_saved.original;
    ::cfmakeraw(&g_saved.raw);  // no ISIG: Ctrl+C and Ctrl+Z are keys
    g_saved.raw.c_cc[VMIN] = 1;
    g_saved.raw.c_cc[VTIME] = 0;
  }
  // The cursor stays hidden while the viewer runs; the terminal's wrap is never relied on.
  TakeNow();

  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigemptyset(&resume.sa_mask);
  ::sigaction(SIGCONT, &resume, nullptr);
  InstallStopHandler();
}

void Terminal::Restore() {
  g_saved.suspended = 0;  // once ended, a continue takes nothing back
  RestoreNow();
}

void Terminal::SetFinalRow(int row, bool new_line) {
  // Attributes reset, wrap on, cursor visible, below the screen.
  const int n = std::snprintf(g_saved.restore_bytes, sizeof g_saved.restore_bytes,
                              "\x1b[0m\x1b[?7h\x1b[?25h\x1b[%d;1H%s", row, new_line ? "\r\n" : "");
  g_saved.restore_len = n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool Terminal::PushWindowTitle() {
  if (!output_tty_ || g_saved.pop_title) return g_saved.pop_title != 0;
  // No handler may run between the push and the flag that pairs it with a pop.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  bool pushed = false;
  if (!g_saved.restored && WriteAll(output_fd_, kPushTitle)) {
    g_saved.pop_title = 1;
    pushed = true;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return pushed;
}

void Terminal::SetLeaveBytes(std::string_view bytes) {
  g_saved.leave_len = 0;  // a signal meanwhile writes nothing half made
  const std::size_t n = std::min(bytes.size(), sizeof g_saved.leave_bytes);
  std::memcpy(g_saved.leave_bytes, bytes.data(), n);
  g_saved.leave_len = n;
}

void Terminal::SetChildGroup(pid_t group) { g_saved.child_group = group; }

void Terminal::SetEndingHook(void (*hook)()) { g_saved.ending_hook = hook; }

void Terminal::HandleEndingSignals() {
  sigset_t all, unblocked;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &unblocked);
  for (const int s : kEndingSignals) InstallEndingHandler(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) InstallEndingHandler(s);
  ::pthread_sigmask(SIG_SETMASK, &unblocked, nullptr);
}

void Terminal::SetSoundGroup(pid_t group) { g_saved.sound_group = group; }

void Terminal::SetSpeaker(int fd) { g_saved.speaker_fd = fd; }

int Terminal::signal_fd() const { return g_saved.pipe_read; }

PixelSize Terminal::QueryPixelSize() const {
  winsize ws{};
  if (output_tty_ && ::ioctl(output_fd_, TIOCGWINSZ, &ws) == 0) return {ws.ws_xpixel, ws.ws_ypixel};
  return {};
}

TermSize Terminal::QuerySize() const {
  winsize ws{};
  if (output_tty_ && ::ioctl(output_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return TermSize{ws.ws_row, ws.ws_col};
  }
  return TermSize{};
}

bool Terminal::Write(std::string_view bytes) {
  // A stop or continue waits until the frame is out whole: its own bytes never land in the
  // middle of an escape sequence.
  sigset_t job, old;
  sigemptyset(&job);
  sigaddset(&job, SIGTSTP);
  sigaddset(&job, SIGCONT);
  ::pthread_sigmask(SIG_BLOCK, &job, &old);
  const bool ok = g_saved.restored ? true : WriteAll(output_fd_, bytes);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

bool Terminal::WriteStandardOutput(std::string_view bytes) {
  return WriteAll(STDOUT_FILENO, bytes);
}

}  // namespace korvelan

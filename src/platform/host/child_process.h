// A program run on a pseudo-terminal of its own (80 x 25, raw), so that its output reaches the
// console driver byte for byte. This is the one owner of the child: its process group, the
// master side of its terminal and the deadline of an interrupt. Starting, reading, draining,
// interrupting, killing and reaping all go through it, and the terminal's signal handlers
// (which kill the group when the viewer is killed, and stop and continue it with the viewer
// under job control) are told of the group when it starts and when it is gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host/terminal.h"
#include "platform/host/unique_fd.h"

namespace korvelan {

class ChildProcess {
 public:
  // After an interrupt, how long the child has to end before it is killed.
  static constexpr std::uint64_t kInterruptGraceMs = 500;

  explicit ChildProcess(Terminal& term) : term_(term) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Kill(); }

  // Starts `args[0]` with `args` and the environment `env` (NAME=value), in a session of its
  // own on a fresh terminal; nothing else of the viewer's reaches it. An error when there is
  // no terminal to be had or the program cannot be run.
  DosError Start(std::vector<std::string> args, std::vector<std::string> env);

  // Until it has been reaped.
  bool running() const { return pid_ != 0; }
  // The master side is open (it closes when every writer has closed the terminal).
  bool output_open() const { return master_.valid(); }
  int output_fd() const { return master_.get(); }

  // One read of what the child wrote, at most `into.size()` bytes: the count read, 0 when
  // there is nothing for now or the terminal has closed (then output_open() turns false).
  // A pseudo-terminal gives at most a few KB a read, so a short read says nothing of what
  // is left; only a read that finds nothing says it ran dry.
  std::size_t ReadOutput(std::span<std::uint8_t> into);
  // After the child has ended and its output was drained: the terminal is closed.
  void CloseOutput();

  // A break: SIGINT to the group, SIGKILL once the grace has passed (see KillIfDue).
  void Interrupt(std::uint64_t now_ms);
  std::optional<std::uint64_t> kill_deadline() const;
  void KillIfDue(std::uint64_t now_ms);
  // Collects the child if it has ended; never waits.
  void Reap();
  // Ends it now: SIGKILL to the group, waited for, the terminal closed.
  void Kill();

 private:
  void Gone();

  Terminal& term_;
  pid_t pid_ = 0;
  UniqueFd master_;
  std::uint64_t kill_at_ = 0;  // 0: no interrupt pending
};

}  // namespace korvelan

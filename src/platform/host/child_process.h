// A program run on a pseudo-terminal of its own (80 x 25, raw), so that its output reaches the
// console driver byte for byte. This is the one owner of the child: its process group, the
// master side of its terminal and the deadline of an interrupt. Starting, reading, draining,
// interrupting, killing and reaping all go through it, and the terminal's signal handlers
// (which kill the group when the viewer is killed, and stop and continue it with the viewer
// under job control) are told of the group when it starts and when it is gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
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

  // Who takes what the child wrote, and how fast.
  struct Reader {
    // How much one read may take now (0: nothing for now); all there is when not set.
    std::function<std::size_t(std::size_t room)> budget;
    // Hears of every read: the size asked and what came (0 or less: nothing there now).
    std::function<void(std::size_t asked, long got)> heard;
    // Takes the bytes of one read; false stops reading for now.
    std::function<bool(std::span<const std::uint8_t>)> sink;
  };
  // A few reads, so that keys are not kept waiting behind a flood, or everything there is
  // when `drain`.
  void ReadOutput(bool drain, const Reader& reader);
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

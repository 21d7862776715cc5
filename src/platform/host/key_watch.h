// The keyboard, watched while a slide script is read: a break ends the program while a script
// that never ends is read or waited for, and the keys that come meanwhile are not lost.
#pragma once

#include <functional>
#include <utility>

namespace korvelan {

class KeyWatch {
 public:
  KeyWatch() = default;  // watches nothing
  // `on_ready` reads the keys that came on `keyboard_fd` (and may end the program on a
  // break); it answers false when the keyboard has gone for good.
  KeyWatch(int keyboard_fd, std::function<bool()> on_ready)
      : fd_(keyboard_fd), on_ready_(std::move(on_ready)) {}

  // Waits up to `timeout_ms` (-1: no limit) for `script_fd` to have bytes, handing the
  // keyboard its keys; with a timeout of 0 it only looks at the keyboard.
  void Wait(int script_fd, int timeout_ms);

 private:
  int fd_ = -1;
  std::function<bool()> on_ready_;
};

}  // namespace korvelan

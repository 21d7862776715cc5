#include "platform/host/key_watch.h"

#include <poll.h>

#include <array>

namespace korvelan {

void KeyWatch::Wait(int script_fd, int timeout_ms) {
  std::array<pollfd, 2> fds{};
  nfds_t n = 0;
  if (timeout_ms != 0) fds[n++] = {script_fd, POLLIN, 0};
  pollfd* keyboard = nullptr;
  if (fd_ >= 0) {
    keyboard = &fds[n++];
    *keyboard = {fd_, POLLIN, 0};
  }
  if (n == 0 || ::poll(fds.data(), n, timeout_ms) <= 0) return;
  if (keyboard != nullptr && keyboard->revents != 0 && !on_ready_()) fd_ = -1;
}

}  // namespace korvelan

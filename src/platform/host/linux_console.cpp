#include "platform/host/linux_console.h"

#ifdef __linux__
#include <linux/kd.h>
#include <sys/ioctl.h>
#endif

namespace korvelan {

#ifdef __linux__

namespace {
constexpr unsigned long kTimerHertz = 1193180;  // the clock of the PC's timer chip
}  // namespace

bool IsVirtualConsole(int fd) {
  char leds = 0;
  return ::ioctl(fd, KDGKBLED, &leds) == 0;
}

std::uint8_t LockKeyFlags(int fd) {
  char leds = 0;
  if (::ioctl(fd, KDGKBLED, &leds) != 0) return 0;
  return static_cast<std::uint8_t>((leds & 7) << 4);
}

bool SpeakerOn(int fd, std::uint16_t hertz) {
  return hertz > 0 && ::ioctl(fd, KIOCSOUND, kTimerHertz / hertz) == 0;
}

void SpeakerOff(int fd) { ::ioctl(fd, KIOCSOUND, 0); }

#else

bool IsVirtualConsole(int) { return false; }
std::uint8_t LockKeyFlags(int) { return 0; }
bool SpeakerOn(int, std::uint16_t) { return false; }
void SpeakerOff(int) {}

#endif

}  // namespace korvelan

// The lock keys and the speaker of a Linux virtual console, the one host where a program can
// read the one and sound the other. Anywhere else (another terminal, another system) there
// are none: the lock keys read as off and no tone sounds.
#pragma once

#include <cstdint>

namespace korvelan {

// True when `fd` is a virtual console whose lock keys can be read.
bool IsVirtualConsole(int fd);
// The lock keys as the BIOS flag byte has them (scroll 0x10, num 0x20, caps 0x40); 0 when
// they cannot be read.
std::uint8_t LockKeyFlags(int fd);
// Sounds `hertz` on the console's speaker until SpeakerOff; false when it did not.
bool SpeakerOn(int fd, std::uint16_t hertz);
void SpeakerOff(int fd);

}  // namespace korvelan

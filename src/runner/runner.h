// Running a child program, or a command through the command interpreter named by COMSPEC,
// with the viewer's free memory given back to DOS while the child runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvelan {

extern std::uint16_t MinReleaseBytes;

// The caller's phase routine: phase 0 to 3 and a value.
using UserRoutine = void (*)(std::uint8_t phase, std::uint16_t value);

inline constexpr std::int16_t kRunTooLittleMemory = -4;
inline constexpr std::int16_t kRunShrinkRefused = -2;
inline constexpr std::int16_t kRunRegrowRefused = -3;

bool ResizeProgramBlock(std::uint16_t paragraphs);
std::int16_t RunProgram(std::string_view command, bool useShell, UserRoutine userRoutine);

}  // namespace korvelan

// Keyboard input and the beep: one slot through which every key is read, extended keys
// folded to 128 + scan code, lock-key switches reported while waiting.
#pragma once

#include <cstdint>

namespace korvelan {

inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEsc = 27;
inline constexpr std::uint8_t kKeySpace = 32;
inline constexpr std::uint8_t kKeyUp = 200;
inline constexpr std::uint8_t kKeyLeft = 203;
inline constexpr std::uint8_t kKeyRight = 205;
inline constexpr std::uint8_t kKeyDown = 208;

using ReadKeyFunction = std::uint8_t (*)();
extern ReadKeyFunction ReadKeyFn;  // empty until KeyboardInit
extern bool BeepEnabled;

std::uint8_t ReadKeyCode();
std::uint16_t WaitKeyWord();
bool CapsLockOn();
bool NumLockOn();
bool ScrollLockOn();
void FlushKeyboard();
void WaitForKey();
void Beep();
void KeyboardInit();

}  // namespace korvelan

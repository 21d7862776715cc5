#include "console/keyboard.h"

#include "platform/platform.h"

namespace korvelan {

ReadKeyFunction ReadKeyFn = nullptr;
bool BeepEnabled = true;

namespace {
constexpr std::uint8_t kCapsBit = 0x40, kNumBit = 0x20, kScrollBit = 0x10;
bool FlagOn(std::uint8_t bit) { return (Dos().KeyboardFlags() & bit) != 0; }
}  // namespace

bool CapsLockOn() { return FlagOn(kCapsBit); }
bool NumLockOn() { return FlagOn(kNumBit); }
bool ScrollLockOn() { return FlagOn(kScrollBit); }

std::uint16_t WaitKeyWord() {
  Platform& dos = Dos();
  const bool scroll = ScrollLockOn();
  const bool caps = CapsLockOn();
  const bool num = NumLockOn();
  for (;;) {
    if (dos.KeyAvailable()) break;
    if (ScrollLockOn() != scroll) return ScrollLockOn() ? 255 : 0;
    if (CapsLockOn() != caps) return CapsLockOn() ? 134 : 0;
    if (NumLockOn() != num) return NumLockOn() ? 133 : 0;
    dos.IdleInterrupt();
  }
  return dos.ReadKeyWord();
}

std::uint8_t ReadKeyCode() {
  const std::uint16_t w = WaitKeyWord();
  const auto low = static_cast<std::uint8_t>(w & 0xFF);
  const auto high = static_cast<std::uint8_t>(w >> 8);
  if (low != 0) return low;
  if (high != 0) return static_cast<std::uint8_t>(high + 128);
  return 0;
}

void FlushKeyboard() {
  Platform& dos = Dos();
  while (dos.KeyAvailable()) dos.ReadKeyWord();
}

void WaitForKey() { ReadKeyFn(); }

void Beep() {
  if (!BeepEnabled) return;
  Platform& dos = Dos();
  dos.ToneOn(150);
  dos.Delay(100);
  dos.ToneOn(400);
  dos.Delay(100);
  dos.ToneOff();
}

void KeyboardInit() {
  FlushKeyboard();
  ReadKeyFn = &ReadKeyCode;
}

}  // namespace korvelan

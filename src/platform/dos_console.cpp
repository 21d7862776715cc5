#include "platform/dos_console.h"

#include <array>
#include <cstring>

namespace korvelan {
namespace {

constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::array<std::uint8_t, 8> kSpaces = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// What a run of bytes does to CARPOS: +1 for each byte from 20h up but 7Fh, -1 for BS, in
// 8-bit arithmetic, so the order within the run does not matter.
std::uint8_t CarposDelta(const std::uint8_t* p, std::size_t n) {
  unsigned delta = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    delta += (b >= 0x20 && b != 0x7F) ? 1u : (b == 0x08 ? 255u : 0u);
  }
  return static_cast<std::uint8_t>(delta);
}

}  // namespace

// CARPOS matters only at a TAB, so it is brought up to date per run: from the run's last CR
// on (a CR sets it to 0), which keeps the count short for pictures, whose lines end in CR.
void DosConsole::Advance(std::span<const std::uint8_t> run) {
  const void* cr = run.empty() ? nullptr : ::memrchr(run.data(), kCr, run.size());
  if (cr != nullptr) {
    const auto* after = static_cast<const std::uint8_t*>(cr) + 1;
    carpos_ = CarposDelta(after, static_cast<std::size_t>(run.data() + run.size() - after));
  } else {
    carpos_ = static_cast<std::uint8_t>(carpos_ + CarposDelta(run.data(), run.size()));
  }
  driver_.Feed(run);
}

void DosConsole::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const void* tab = ::memchr(bytes.data(), kTab, bytes.size());
    if (tab == nullptr) {
      Advance(bytes);
      return;
    }
    const auto before =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(tab) - bytes.data());
    Advance(bytes.first(before));
    const std::size_t n = 8 - (carpos_ % 8);
    driver_.Feed(std::span(kSpaces.data(), n));
    carpos_ = static_cast<std::uint8_t>(carpos_ + n);
    bytes = bytes.subspan(before + 1);
  }
}

}  // namespace korvelan

#include "platform/dos_console.h"

#include <array>

namespace korvelan {
namespace {
constexpr std::uint8_t kTab = 0x09;
constexpr std::array<std::uint8_t, 8> kSpaces = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
}  // namespace

void DosConsole::Write(std::span<const std::uint8_t> bytes) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b == kTab) {
      driver_.Feed(bytes.subspan(run_start, i - run_start));
      const std::size_t n = 8 - (carpos_ % 8);
      driver_.Feed(std::span(kSpaces.data(), n));
      carpos_ = static_cast<std::uint8_t>(carpos_ + n);
      run_start = i + 1;
    } else if (b >= 0x20 && b != 0x7F) {
      ++carpos_;
    } else if (b == 0x08) {
      --carpos_;
    } else if (b == 0x0D) {
      carpos_ = 0;
    }
  }
  driver_.Feed(bytes.subspan(run_start));
}

}  // namespace korvelan

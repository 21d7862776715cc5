#include "platform/dos_console.h"

#include <array>
#include <bit>
#include <cstring>

namespace korvelan {
namespace {

constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::array<std::uint8_t, 8> kSpaces = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// What one byte does to CARPOS: +1 from 20h up but 7Fh, -1 for BS, in 8-bit arithmetic.
constexpr std::uint8_t CarposStep(std::uint8_t b) {
  return static_cast<std::uint8_t>(((b >= 0x20) & (b != 0x7F)) - (b == 0x08));
}

// The bytes are taken in blocks of 16, one 8-bit sum per lane (sums may wrap, as CARPOS does),
// written as fixed-length loops over arrays so that the compiler turns each into a few vector
// instructions.
constexpr std::size_t kLanes = 16;
using Lanes = std::array<std::uint8_t, kLanes>;

// Adds the block's steps to `sums`, unless the block holds a CR: then returns false. Kept out
// of line, with `sums` in memory, so that the compiler sees whole arrays and vectorizes them.
[[gnu::noinline]] bool AddBlockWithoutCr(const std::uint8_t* block, Lanes& sums) {
  Lanes crs{}, steps{};
  for (std::size_t i = 0; i < kLanes; ++i) crs[i] = block[i] == kCr;
  for (std::size_t i = 0; i < kLanes; ++i) steps[i] = CarposStep(block[i]);
  const auto words = std::bit_cast<std::array<std::uint64_t, 2>>(crs);
  if ((words[0] | words[1]) != 0) return false;
  for (std::size_t i = 0; i < kLanes; ++i) sums[i] = static_cast<std::uint8_t>(sums[i] + steps[i]);
  return true;
}

// CARPOS after `run`, which starts with CARPOS at `carpos`: counted back from the run's end to
// its last CR (a CR sets it to 0), which keeps the count short for pictures, whose lines end
// in CR.
std::uint8_t CarposAfter(std::uint8_t carpos, std::span<const std::uint8_t> run) {
  const std::uint8_t* const begin = run.data();
  const std::uint8_t* p = begin + run.size();
  Lanes sums{};
  while (p - begin >= static_cast<std::ptrdiff_t>(kLanes) && AddBlockWithoutCr(p - kLanes, sums)) {
    p -= kLanes;
  }
  std::uint8_t sum = 0;
  for (const std::uint8_t lane : sums) sum = static_cast<std::uint8_t>(sum + lane);
  // The rest, byte by byte back to the CR or to the start of the run.
  while (p != begin) {
    const std::uint8_t b = *--p;
    if (b == kCr) return sum;
    sum = static_cast<std::uint8_t>(sum + CarposStep(b));
  }
  return static_cast<std::uint8_t>(carpos + sum);
}

}  // namespace

// CARPOS matters only at a TAB; after each run it is brought up to date from the run's end.
void DosConsole::Advance(std::span<const std::uint8_t> run) {
  carpos_ = CarposAfter(carpos_, run);
  driver_.Feed(run);
}

void DosConsole::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const void* tab = std::memchr(bytes.data(), kTab, bytes.size());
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

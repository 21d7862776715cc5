#include "terminal/baud_line.h"

#include <limits>

namespace korvelan {
namespace {

constexpr std::uint64_t kMsPerSecond = 1000;

}  // namespace

std::uint64_t BaudLine::DurationMs(std::uint64_t bytes, std::uint32_t baud) {
  if (baud == 0) return 0;
  const std::uint64_t bit_ms = bytes * kBitsPerByte * kMsPerSecond;
  return (bit_ms + baud - 1) / baud;
}

void BaudLine::Idle(std::uint64_t now_ms) {
  busy_since_ = now_ms;
  carried_ = 0;
}

std::size_t BaudLine::Allowance(std::uint64_t now_ms) const {
  if (!limited()) return std::numeric_limits<std::size_t>::max();
  const std::uint64_t elapsed = now_ms > busy_since_ ? now_ms - busy_since_ : 0;
  const std::uint64_t may = elapsed * baud_ / (kBitsPerByte * kMsPerSecond);
  return may > carried_ ? static_cast<std::size_t>(may - carried_) : 0;
}

void BaudLine::Carried(std::size_t bytes, std::uint64_t now_ms, bool ran_dry) {
  if (!limited()) return;
  if (ran_dry) {
    Idle(now_ms);
    return;
  }
  carried_ += bytes;
}

std::optional<std::uint64_t> BaudLine::NextByteAt() const {
  if (!limited()) return std::nullopt;
  return busy_since_ + DurationMs(carried_ + 1, baud_);
}

}  // namespace korvelan

// A serial line of so many bits per second, as the viewer takes a child's output with --baud.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvelan {

// A serial line of `baud` bits per second, 10 bits a byte (start, 8 data, stop). Time is in
// milliseconds; the arithmetic counts from the moment the line last went busy, so no
// rounding adds up. A line that had nothing to carry saves no credit for later: a child that
// writes in bursts gets each burst at the line's pace, as over a modem. Baud 0: no limit.
class BaudLine {
 public:
  static constexpr std::uint32_t kBitsPerByte = 10;

  explicit BaudLine(std::uint32_t baud = 0) : baud_(baud) {}
  bool limited() const { return baud_ != 0; }
  // The line is idle from `now_ms` (a child starts, or its output ran dry).
  void Idle(std::uint64_t now_ms);
  // Bytes the line may carry now (SIZE_MAX without a limit).
  std::size_t Allowance(std::uint64_t now_ms) const;
  // `bytes` went over the line at `now_ms`; `ran_dry` when fewer were there than allowed.
  void Carried(std::size_t bytes, std::uint64_t now_ms, bool ran_dry);
  // When the next byte may pass; nothing without a limit.
  std::optional<std::uint64_t> NextByteAt() const;
  // No limit from now on (the child was interrupted: what it left is taken at once).
  void Lift() { baud_ = 0; }
  // How long `bytes` take at `baud`, rounded up to the millisecond.
  static std::uint64_t DurationMs(std::uint64_t bytes, std::uint32_t baud);

 private:
  std::uint32_t baud_;
  std::uint64_t busy_since_ = 0;
  std::uint64_t carried_ = 0;  // since busy_since_
};

}  // namespace korvelan

#include "platform/dos_console.h"

#include <array>
#include <cstring>

namespace korvelan {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::array<std::uint8_t, 8> kSpaces = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// What one byte does to CARPOS: +1 from 20h up but 7Fh, -1 for BS, in 8-bit arithmetic.
constexpr std::uint8_t CarposStep(std::uint8_t b) {
  return static_cast<std::uint8_t>(((b >= 0x20) & (b != 0x7F)) - (b == 0x08));
}

// The bytes are taken 64 at a time in four vectors of 16 lanes (GCC and Clang vector types,
// SSE2 on x86-64), each lane an 8-bit sum that may wrap, as CARPOS does.
constexpr std::size_t kLanes = 16;
constexpr std::size_t kGroup = 4 * kLanes;
using Lanes = std::uint8_t __attribute__((vector_size(kLanes)));

[[gnu::always_inline]] inline Lanes Load(const std::uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Each lane 0 where the byte steps CARPOS by +1, -1 (FFh) where it does not count (below 20h,
// or 7Fh), and -2 for BS: the byte's step is 1 plus its lane.
[[gnu::always_inline]] inline Lanes MissedSteps(Lanes v) {
  return static_cast<Lanes>(v <= 0x1F) + static_cast<Lanes>(v == 0x7F) +
         static_cast<Lanes>(v == 0x08);
}

// The last byte of `run` that sets CARPOS to 0: CR, or `line_end` (LF under --lf; else CR
// again); null if there is none. The C library's backward search, many bytes a step.
const std::uint8_t* LastLineStart(std::span<const std::uint8_t> run, std::uint8_t line_end) {
  const auto* cr = static_cast<const std::uint8_t*>(::memrchr(run.data(), kCr, run.size()));
  if (line_end == kCr) return cr;
  const std::uint8_t* const from = cr == nullptr ? run.data() : cr + 1;
  const auto rest = static_cast<std::size_t>(run.data() + run.size() - from);
  const auto* other = static_cast<const std::uint8_t*>(::memrchr(from, line_end, rest));
  return other != nullptr ? other : cr;
}

// CARPOS after `run`, which starts with CARPOS at `carpos`: counted from the run's last CR (a
// CR sets it to 0) to its end, which keeps the count short for pictures whose lines end in
// CR; those that place their rows with cursor moves are counted whole, a group at a time.
// `line_end` is a second byte that sets it to 0: LF when a bare LF returns to column 1 (--lf),
// so that a TAB after it counts from the new line's start; CR otherwise.
std::uint8_t CarposAfter(std::uint8_t carpos, std::span<const std::uint8_t> run,
                         std::uint8_t line_end) {
  const std::uint8_t* p = run.data();
  const std::uint8_t* const end = p + run.size();
  if (const std::uint8_t* const line_start = LastLineStart(run, line_end)) {
    p = line_start + 1;
    carpos = 0;
  }
  Lanes missed{};
  std::size_t counted = 0;
  for (; static_cast<std::size_t>(end - p) >= kGroup; p += kGroup, counted += kGroup) {
    missed += MissedSteps(Load(p)) + MissedSteps(Load(p + kLanes)) +
              MissedSteps(Load(p + 2 * kLanes)) + MissedSteps(Load(p + 3 * kLanes));
  }
  auto sum = static_cast<std::uint8_t>(carpos + counted);
  for (std::size_t i = 0; i < kLanes; ++i) sum = static_cast<std::uint8_t>(sum + missed[i]);
  // The rest, byte by byte.
  for (; p != end; ++p) sum = static_cast<std::uint8_t>(sum + CarposStep(*p));
  return sum;
}

}  // namespace

DosConsole::DosConsole(ConsoleKit& kit, bool lf_new_line, bool music, bool modern)
    : driver_(kit, lf_new_line, modern), lf_new_line_(lf_new_line) {
  if (!music) return;
  collector_ = std::make_unique<MusicCollector>(
      MusicCollector::Sinks{[this](std::span<const std::uint8_t> bytes) { Draw(bytes); },
                            [this] { return driver_.in_ground(); },
                            [this](const music::Schedule& schedule) {
                              hold_asked_ = music_handler_ ? music_handler_(schedule) : false;
                              return hold_asked_;
                            }});
}

void DosConsole::SetReading(PictureReading reading) {
  if (utf8_) {
    decoded_.clear();
    decoder_.Restart(decoded_);
    WriteCp437(std::span(reinterpret_cast<const std::uint8_t*>(decoded_.data()), decoded_.size()));
  }
  utf8_ = reading.utf8;
}

// A UTF-8 picture is decoded first: the music strings, DOS's column counter and the driver
// see the CP437 codes it was converted from.
void DosConsole::Write(std::span<const std::uint8_t> bytes) {
  if (!utf8_) {
    WriteCp437(bytes);
    return;
  }
  decoded_.clear();
  decoder_.Decode(bytes, decoded_);
  WriteCp437(std::span(reinterpret_cast<const std::uint8_t*>(decoded_.data()), decoded_.size()));
}

void DosConsole::WriteCp437(std::span<const std::uint8_t> bytes) {
  if (!collector_) {
    Draw(bytes);
    return;
  }
  if (holding_) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return;
  }
  hold_asked_ = false;
  const std::size_t taken = collector_->Write(bytes);
  if (hold_asked_) {
    holding_ = true;
    held_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(taken), bytes.end());
  }
}

void DosConsole::Release() {
  if (!holding_) return;
  holding_ = false;
  std::vector<std::uint8_t> waiting;
  waiting.swap(held_);
  WriteCp437(waiting);
}

// The driver reads up to a TAB, which is expanded here from CARPOS. CARPOS matters only at a
// TAB; it is brought up to date from the end of what the driver read.
void DosConsole::Draw(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t before = driver_.Feed(bytes);
    carpos_ = CarposAfter(carpos_, bytes.first(before), lf_new_line_ ? kLf : kCr);
    if (before == bytes.size()) return;
    const std::size_t n = 8 - (carpos_ % 8);
    driver_.Feed(std::span(kSpaces.data(), n));
    carpos_ = static_cast<std::uint8_t>(carpos_ + n);
    bytes = bytes.subspan(before + 1);
  }
}

}  // namespace korvelan

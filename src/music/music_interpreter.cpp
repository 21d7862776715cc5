#include "music/music_interpreter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvelan::music {
namespace {

// C D E F G A B from A: the semitones above C of each letter.
constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

struct Range {
  std::uint32_t min;
  std::uint32_t max;
};

// The ranges of the commands that take a number.
constexpr Range ArgumentRange(std::uint8_t command) {
  switch (command) {
    case 'L': return {1, 64};
    case 'O': return {0, 6};
    case 'T': return {32, 255};
    case 'N': return {0, 84};
    case 'P': return {1, 64};
    default: return {1, 0};
  }
}

// A number past every range stops growing here, so that a run of digits cannot overflow.
constexpr std::uint32_t kValueCap = 1000000;
// More dots than this change no sample.
constexpr unsigned kMaxDots = 16;

// The numeric form's fields, in thousandths: the most each may be.
enum Field : unsigned { kFrequency, kDuration, kCycles, kDelay, kVariation };
constexpr std::int64_t kFieldMax[5] = {
    32767'000,    // hertz
    65535'000,    // clock ticks (an hour)
    65535'000,    // cycles
    3600000'000,  // milliseconds (an hour)
    32767'000,    // hertz, either way
};
constexpr double kTicksPerSecond = 18.2;
// A string longer than a day ends there (the numeric form's cycles could count past the
// samples' range).
constexpr std::uint64_t kMaxLength = std::uint64_t{kSampleRate} * 86400;

constexpr std::uint8_t Upper(std::uint8_t b) {
  return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 32) : b;
}
constexpr bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }
constexpr bool IsBlank(std::uint8_t b) { return b == ' ' || b == '\r' || b == '\n'; }

std::uint64_t SecondsToSamples(double seconds) {
  return static_cast<std::uint64_t>(std::llround(seconds * kSampleRate));
}

}  // namespace

double NoteHertz(int index) { return 440.0 * std::exp2((index - 33) / 12.0); }

void MusicInterpreter::Reset() {
  tempo_ = 120;
  length_ = 4;
  octave_ = 4;
  articulation_ = Articulation::kNormal;
  foreground_ = true;
  random_ = 1;
  Begin(false);
}

void MusicInterpreter::Begin(bool after_m) {
  schedule_ = Schedule{};
  state_ = after_m ? State::kMode : State::kCommand;
  intro_m_ = after_m;
}

void MusicInterpreter::Feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    if (state_ == State::kEnded) return;
    if (IsBlank(b)) continue;
    Step(b);
  }
}

Schedule MusicInterpreter::End() {
  if (state_ == State::kMode && !intro_m_) Malformed();
  FinishPending();
  Schedule out = std::move(schedule_);
  Begin(false);
  return out;
}

void MusicInterpreter::Malformed() {
  schedule_.malformed = true;
  state_ = State::kEnded;
}

void MusicInterpreter::Step(std::uint8_t byte) {
  const std::uint8_t b = Upper(byte);
  switch (state_) {
    case State::kCommand: Command(b); return;
    case State::kMode: {
      const bool intro = std::exchange(intro_m_, false);
      state_ = State::kCommand;
      switch (b) {
        case 'F': foreground_ = true; return;
        case 'B': foreground_ = false; return;
        case 'N': articulation_ = Articulation::kNormal; return;
        case 'L': articulation_ = Articulation::kLegato; return;
        case 'S': articulation_ = Articulation::kStaccato; return;
        default:
          // ESC [ M followed by a command: the M only opened the string.
          if (intro) {
            Command(b);
          } else {
            Malformed();
          }
          return;
      }
    }
    case State::kNote:
      if (!has_value_ && dots_ == 0 && (b == '#' || b == '+')) {
        ++semitone_;
        return;
      }
      if (!has_value_ && dots_ == 0 && b == '-') {
        --semitone_;
        return;
      }
      [[fallthrough]];
    case State::kArgument:
      if (IsDigit(b) && dots_ == 0) {
        value_ = std::min(kValueCap, value_ * 10 + (b - '0'));
        has_value_ = true;
        return;
      }
      if (b == '.' && (state_ == State::kNote || command_ == 'N' || command_ == 'P')) {
        ++dots_;
        return;
      }
      FinishPending();
      if (state_ == State::kCommand) Command(b);
      return;
    case State::kNumeric:
      if (IsDigit(b)) {
        if (fraction_digits_ < 0) {
          whole_ = std::min<std::int64_t>(whole_ * 10 + (b - '0'), kValueCap * 10000ll);
        } else if (fraction_digits_ < 3) {
          static constexpr int kUnit[3] = {100, 10, 1};
          thousandths_ += (b - '0') * kUnit[fraction_digits_++];
        }
        field_given_[field_] = true;
        return;
      }
      if (b == '.' && fraction_digits_ < 0) {
        fraction_digits_ = 0;
        field_given_[field_] = true;
        return;
      }
      if (b == '-' && field_ == kVariation && !field_given_[field_] && !negative_) {
        negative_ = true;
        return;
      }
      if (b == '*' && field_ == kVariation && !field_given_[field_]) {
        random_variation_ = true;
        field_given_[field_] = true;
        return;
      }
      if (b == ';' && field_ < kVariation) {
        StoreField();
        if (state_ == State::kEnded) return;
        ++field_;
        whole_ = thousandths_ = 0;
        fraction_digits_ = -1;
        negative_ = false;
        return;
      }
      FinishNumeric();
      if (state_ != State::kCommand) return;
      // A `;` after the fifth field only separates two sounds.
      if (b == ';') {
        StartNumeric();
      } else {
        Command(b);
      }
      return;
    case State::kEnded: return;
  }
}

void MusicInterpreter::Command(std::uint8_t b) {
  if (b >= 'A' && b <= 'G') {
    state_ = State::kNote;
    semitone_ = kLetterSemitone[b - 'A'];
    value_ = 0;
    has_value_ = false;
    dots_ = 0;
    return;
  }
  switch (b) {
    case 'L':
    case 'O':
    case 'T':
    case 'N':
    case 'P':
      state_ = State::kArgument;
      command_ = b;
      value_ = 0;
      has_value_ = false;
      dots_ = 0;
      return;
    case 'M': state_ = State::kMode; return;
    case '>': octave_ = std::min(octave_ + 1, 6u); return;
    case '<': octave_ = octave_ == 0 ? 0 : octave_ - 1; return;
    default: break;
  }
  if (IsDigit(b) || b == '.' || b == ';') {
    StartNumeric();
    Step(b);
    return;
  }
  Malformed();
}

void MusicInterpreter::StartNumeric() {
  state_ = State::kNumeric;
  std::fill(std::begin(fields_), std::end(fields_), 0);
  std::fill(std::begin(field_given_), std::end(field_given_), false);
  random_variation_ = false;
  field_ = 0;
  whole_ = thousandths_ = 0;
  fraction_digits_ = -1;
  negative_ = false;
}

void MusicInterpreter::FinishPending() {
  switch (state_) {
    case State::kNote: FinishNote(); break;
    case State::kArgument: FinishArgument(); break;
    case State::kNumeric: FinishNumeric(); break;
    default: break;
  }
}

void MusicInterpreter::FinishNote() {
  state_ = State::kCommand;
  unsigned denominator = length_;
  if (has_value_) {
    if (value_ < 1 || value_ > 64) return Malformed();
    denominator = value_;
  }
  const int index = std::clamp(static_cast<int>(octave_) * 12 + semitone_, 0, 83);
  AddTimed(NoteHertz(index), denominator, dots_);
}

void MusicInterpreter::FinishArgument() {
  state_ = State::kCommand;
  if (!has_value_ && command_ == 'P') {
    AddTimed(0, length_, dots_);
    return;
  }
  const Range range = ArgumentRange(command_);
  if (!has_value_ || value_ < range.min || value_ > range.max) return Malformed();
  switch (command_) {
    case 'L': length_ = value_; break;
    case 'O': octave_ = value_; break;
    case 'T': tempo_ = value_; break;
    case 'N':
      AddTimed(value_ == 0 ? 0 : NoteHertz(static_cast<int>(value_) - 1), length_, dots_);
      break;
    case 'P': AddTimed(0, value_, dots_); break;
  }
}

void MusicInterpreter::StoreField() {
  const std::int64_t v = whole_ * 1000 + thousandths_;
  if (v > kFieldMax[field_]) return Malformed();
  fields_[field_] = negative_ ? -v : v;
}

// The form is over: its cycles become tones.
void MusicInterpreter::FinishNumeric() {
  StoreField();
  if (state_ == State::kEnded) return;
  state_ = State::kCommand;
  double hertz = fields_[kFrequency] / 1000.0;
  const std::int64_t cycles = field_given_[kCycles] ? fields_[kCycles] / 1000 : 1;
  const std::uint64_t sounding = SecondsToSamples(fields_[kDuration] / 1000.0 / kTicksPerSecond);
  const std::uint64_t delay = SecondsToSamples(fields_[kDelay] / 1000.0 / 1000.0);
  const double variation = fields_[kVariation] / 1000.0;
  const double base = hertz;
  for (std::int64_t i = 0; i < cycles && state_ != State::kEnded; ++i) {
    AddTone(hertz > 0 ? hertz : 0, sounding, sounding + delay);
    if (random_variation_) {
      // Somewhere between half and one and a half times the first frequency.
      hertz = base * (0.5 + (NextRandom() % 1000) / 1000.0);
    } else {
      hertz += variation;
    }
  }
}

void MusicInterpreter::AddTimed(double hertz, unsigned denominator, unsigned dots) {
  // A whole note is four quarters of 60/T seconds: 240 * 44100 / (L * T) samples, and dots
  // make it (2^(d+1) - 1) / 2^d of that.
  dots = std::min(dots, kMaxDots);
  const std::uint64_t numerator = 240ull * kSampleRate * ((2ull << dots) - 1);
  const std::uint64_t total = numerator / (std::uint64_t{denominator} * tempo_ << dots);
  std::uint64_t sounding = total;
  if (hertz > 0) {
    switch (articulation_) {
      case Articulation::kNormal: sounding = total * 7 / 8; break;
      case Articulation::kLegato: break;
      case Articulation::kStaccato: sounding = total * 3 / 4; break;
    }
  }
  AddTone(hertz, sounding, total);
}

void MusicInterpreter::AddTone(double hertz, std::uint64_t sounding, std::uint64_t total) {
  const std::uint64_t start = schedule_.length;
  if (total > kMaxLength - start) return Malformed();
  if (hertz > 0 && sounding > 0) {
    if (schedule_.tones.size() == kMaxTones) return Malformed();
    schedule_.tones.push_back({hertz, start, start + sounding});
  }
  schedule_.length = start + total;
  if (foreground_) schedule_.hold = schedule_.length;
}

std::uint32_t MusicInterpreter::NextRandom() {
  random_ = random_ * 1103515245u + 12345u;
  return random_ >> 8;
}

}  // namespace korvelan::music

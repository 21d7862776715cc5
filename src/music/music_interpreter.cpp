#include "music/music_interpreter.h"

#include <algorithm>
#include <array>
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
  return static_cast<std::uint64_t>(RoundHalfAway(seconds * kSampleRate));
}

// The equal-tempered scale from C of octave 0 to B of octave 6, A of octave 2 (index 33) at
// 440 Hz: 440 x 2^((index - 33) / 12), each the double that the C library's exp2 gives (the
// tests hold the table to it). A table, so that the viewer needs no maths library.
constexpr std::array<double, kNotes> kNoteHertz = {
    65.406391325149656, 69.295657744218019,
    73.416191979351879, 77.781745930520231,
    82.406889228217494, 87.307057858250971,
    92.4986056779086,   97.998858995437331,
    103.82617439498628, 110,
    116.54094037952248, 123.47082531403103,
    130.81278265029931, 138.59131548843604,
    146.83238395870379, 155.56349186104046,
    164.81377845643496, 174.61411571650194,
    184.9972113558172,  195.99771799087463,
    207.65234878997256, 220,
    233.08188075904496, 246.94165062806206,
    261.62556530059862, 277.18263097687208,
    293.66476791740757, 311.12698372208092,
    329.62755691286992, 349.22823143300388,
    369.9944227116344,  391.99543598174927,
    415.30469757994513, 440,
    466.16376151808993, 493.88330125612413,
    523.25113060119725, 554.36526195374415,
    587.32953583481515, 622.25396744416184,
    659.25511382573984, 698.45646286600777,
    739.9888454232688,  783.99087196349853,
    830.60939515989025, 880,
    932.32752303617985, 987.76660251224826,
    1046.5022612023945, 1108.7305239074883,
    1174.6590716696303, 1244.5079348883237,
    1318.5102276514797, 1396.9129257320155,
    1479.9776908465376, 1567.9817439269971,
    1661.2187903197805, 1760,
    1864.6550460723597, 1975.5332050244961,
    2093.004522404789,  2217.4610478149766,
    2349.3181433392601, 2489.0158697766474,
    2637.0204553029598, 2793.8258514640311,
    2959.9553816930752, 3135.9634878539946,
    3322.437580639561,  3520,
    3729.3100921447194, 3951.0664100489921,
    4186.009044809578,  4434.9220956299532,
    4698.6362866785203, 4978.0317395532948,
    5274.0409106059196, 5587.6517029280622,
    5919.9107633861504, 6271.9269757079892,
    6644.875161279122,  7040,
    7458.620184289437,  7902.1328200979879,
};

}  // namespace

std::int64_t RoundHalfAway(double x) {
  const double magnitude = x < 0 ? -x : x;
  auto whole = static_cast<std::int64_t>(magnitude);
  // Exact: below 2^52 the fraction has bits to spare, and from there on every double is whole.
  if (magnitude - static_cast<double>(whole) >= 0.5) ++whole;
  return x < 0 ? -whole : whole;
}

double NoteHertz(int index) { return kNoteHertz[static_cast<std::size_t>(index)]; }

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
  const int index = std::clamp(static_cast<int>(octave_) * 12 + semitone_, 0, kNotes - 1);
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

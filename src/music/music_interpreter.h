// Music inside pictures: the note language that BBS-era pictures carry, modelled on the PLAY
// statement of IBM BASIC. A picture starts a music string with ESC [ M (the M is also the
// first letter of the first command, MF or MB), ESC [ N or ESC [ |, and ends it with SO (0Eh).
// This interpreter turns the text between into a schedule of tones; it sees only the text,
// never the introducer or the SO.
//
// The language, as the public references of ANSI music describe it (letters in either case;
// blanks and line ends are skipped anywhere, even between a note and its length):
//   A-G      a note in the current octave; after it `#` or `+` (sharp) or `-` (flat), then a
//            length 1-64 for this note only, then dots
//   .        each dot after a note or pause adds half of what the last one added (A. is 3/2
//            of its length, A.. 7/4), as in a score
//   Ln       the length of the notes that follow: 1 a whole note, 4 a quarter, up to 64
//   Tn       tempo, quarter notes a minute, 32-255 (120 at first)
//   On       octave 0-6 (4 at first); octave 0 starts at the C of 65.4 Hz, so O2 C is middle
//            C (261.6 Hz) and O2 A is 440 Hz; `>` and `<` go one up or down, never past 0-6
//   Nn       note n of the 84 (N1 is O0 C), N0 a rest of the current length
//   Pn       a pause of length n (1-64; the current length without n), dots after it
//   MN ML MS articulation: a note sounds 7/8 of its length (normal, at first), all of it
//            (legato) or 3/4 (staccato), and is silent for the rest
//   MF MB    foreground (the drawing waits while the notes play; at first) or background
// and a second form, from the SOUND statement, of numbers separated by `;`:
//   frequency;duration;cycles;delay;variation
// frequency in hertz (empty or 0: silence, so `;;;2500` is a pure delay), duration in clock
// ticks of the PC timer (18.2 a second, as BASIC's SOUND counts), cycles the number of times
// the tone is played (1 when empty), delay the milliseconds of silence after each cycle, and
// variation the hertz added to the frequency after each cycle (`*`: a frequency at random each
// cycle). Numbers may have a fraction (`6000;.5`) and the variation a sign.
//
// Anything else (an unknown letter, a number out of its range, a length on a command that
// takes none) ends the string where it stands: what came before plays, the rest is ignored.
//
// Settings (tempo, length, octave, articulation, foreground or background) last from one
// string to the next, as they last from one PLAY statement to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvelan::music {

// Schedules count samples of 44.1 kHz.
inline constexpr std::uint32_t kSampleRate = 44100;
// The most tones one string makes; the numeric form's cycles could otherwise make millions.
inline constexpr std::size_t kMaxTones = 65536;

struct Tone {
  double hertz;
  std::uint64_t start;  // samples from the start of the string
  std::uint64_t end;    // the first sample after the tone

  bool operator==(const Tone&) const = default;
};

struct Schedule {
  std::vector<Tone> tones;   // in time order, never overlapping; silences are the gaps
  std::uint64_t length = 0;  // the samples the string takes, its rests and pauses included
  std::uint64_t hold = 0;    // the samples the drawing waits: the end of its last foreground part
  bool malformed = false;    // something ended the string before its SO
};

enum class Articulation : std::uint8_t { kNormal, kLegato, kStaccato };

class MusicInterpreter {
 public:
  MusicInterpreter() { Reset(); }

  // Back to the settings a show starts with.
  void Reset();
  // A string begins; `after_m` when its introducer was ESC [ M, whose M starts the first
  // command (ESC [ MF), or stands alone when no mode letter follows.
  void Begin(bool after_m);
  // Text of the string, in pieces of any size.
  void Feed(std::span<const std::uint8_t> bytes);
  void Feed(std::string_view text) {
    Feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  // The string ended: what it plays. The settings stay for the next string.
  Schedule End();

  // The settings, for tests.
  unsigned tempo() const { return tempo_; }
  unsigned length() const { return length_; }
  unsigned octave() const { return octave_; }
  bool foreground() const { return foreground_; }
  Articulation articulation() const { return articulation_; }

 private:
  enum class State : std::uint8_t {
    kCommand,   // between commands
    kMode,      // after M
    kNote,      // after a note letter: accidental, length, dots
    kArgument,  // after L, O, T, N or P: its number, and dots after N and P
    kNumeric,   // the numeric form
    kEnded,     // malformed: the rest is ignored
  };

  void Step(std::uint8_t byte);
  void Command(std::uint8_t byte);
  void StartNumeric();
  void FinishPending();  // the note, argument or numeric form in progress completes
  void FinishNote();
  void FinishArgument();
  void StoreField();  // the numeric field being read completes
  void FinishNumeric();
  void Malformed();
  // A note or rest of `denominator` (1-64) with `dots`: sounding at `hertz` (0: silent).
  void AddTimed(double hertz, unsigned denominator, unsigned dots);
  void AddTone(double hertz, std::uint64_t sounding, std::uint64_t total);
  std::uint32_t NextRandom();

  // Settings.
  unsigned tempo_ = 120;
  unsigned length_ = 4;
  unsigned octave_ = 4;
  Articulation articulation_ = Articulation::kNormal;
  bool foreground_ = true;
  std::uint32_t random_ = 1;

  // The string in progress.
  State state_ = State::kCommand;
  bool intro_m_ = false;  // the M of ESC [ M is pending
  Schedule schedule_;
  std::uint8_t command_ = 0;  // the letter whose argument is read
  int semitone_ = 0;          // of the note in progress, accidental included
  std::uint32_t value_ = 0;
  bool has_value_ = false;
  unsigned dots_ = 0;
  // The numeric form: five fields in thousandths, the one being read and its fraction.
  std::int64_t fields_[5] = {};
  bool field_given_[5] = {};
  bool random_variation_ = false;
  unsigned field_ = 0;
  std::int64_t whole_ = 0;        // the field's units before the point
  std::int64_t thousandths_ = 0;  // and after it
  int fraction_digits_ = -1;      // -1: no point yet
  bool negative_ = false;
};

// The notes of the scale, O0 C to O6 B.
inline constexpr int kNotes = 84;
// The frequency of note `index` (0 is O0 C, 83 is O6 B), equal temperament from A = 440 Hz.
double NoteHertz(int index);
// `x` rounded to the nearest whole number, halves away from zero (as llround), for any |x|
// below 2^62.
std::int64_t RoundHalfAway(double x);

}  // namespace korvelan::music

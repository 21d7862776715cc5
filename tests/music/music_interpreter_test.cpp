// The note language: strings in, schedules out. Every expected schedule is worked out by hand
// from the rules (a whole note is 240 / T seconds, 44,100 samples a second; a clock tick is
// 1/18.2 s; frequencies from A = 440 Hz in equal temperament), never by the code under test.
#include "music/music_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korvelan::music {
namespace {

struct Expected {
  double hertz;
  std::uint64_t start;
  std::uint64_t end;
};

struct Case {
  const char* name;
  const char* text;  // after ESC [ N: no M of the introducer
  std::vector<Expected> tones;
  std::uint64_t length;
  std::uint64_t hold;
  bool malformed = false;
};

void ExpectSchedule(const Schedule& got, const Case& c) {
  SCOPED_TRACE(c.name);
  ASSERT_EQ(got.tones.size(), c.tones.size());
  for (std::size_t i = 0; i < c.tones.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got.tones[i].hertz, c.tones[i].hertz, 0.01);
    EXPECT_EQ(got.tones[i].start, c.tones[i].start);
    EXPECT_EQ(got.tones[i].end, c.tones[i].end);
  }
  EXPECT_EQ(got.length, c.length);
  EXPECT_EQ(got.hold, c.hold);
  EXPECT_EQ(got.malformed, c.malformed);
}

// A quarter note at T120 is 22,050 samples; normal articulation sounds 7/8 of it (19,293.75).
const Case kCases[] = {
    {"a quarter note, normal", "O2A", {{440.0, 0, 19293}}, 22050, 22050},
    {"legato sounds all of it", "ML O2 A", {{440.0, 0, 22050}}, 22050, 22050},
    {"staccato sounds 3/4", "MS O2 A", {{440.0, 0, 16537}}, 22050, 22050},
    {"letters in either case, blanks and line ends skipped",
     "m l\r\no 2 a",
     {{440.0, 0, 22050}},
     22050,
     22050},
    {"tempo 60: a quarter is a second", "ML T60 O2 A", {{440.0, 0, 44100}}, 44100, 44100},
    {"tempo 200, eighths", "T200 L8 O2 A", {{440.0, 0, 5788}}, 6615, 6615},
    {"whole note", "ML L1 O2 A", {{440.0, 0, 88200}}, 88200, 88200},
    {"a 64th: 1,378.125 samples", "ML L64 O2 A", {{440.0, 0, 1378}}, 1378, 1378},
    {"a length after the note is for that note only",
     "ML O2 A8 A",
     {{440.0, 0, 11025}, {440.0, 11025, 33075}},
     33075,
     33075},
    {"a length with a blank before it", "ML O2 C 8", {{261.626, 0, 11025}}, 11025, 11025},
    {"one dot: 3/2", "ML O2 A4.", {{440.0, 0, 33075}}, 33075, 33075},
    {"two dots: 7/4 (38,587.5)", "ML O2 A..", {{440.0, 0, 38587}}, 38587, 38587},
    {"octave 0 C is 65.4 Hz", "ML O0 C", {{65.406, 0, 22050}}, 22050, 22050},
    {"middle C is O2 C", "ML O2 C", {{261.626, 0, 22050}}, 22050, 22050},
    {"O6 B, the top", "ML O6 B", {{7902.133, 0, 22050}}, 22050, 22050},
    {"> and < move an octave",
     "ML O2 A > A < < A",
     {{440.0, 0, 22050}, {880.0, 22050, 44100}, {220.0, 44100, 66150}},
     66150,
     66150},
    {"> stops at 6, < at 0",
     "ML O6 > B O0 < C",
     {{7902.133, 0, 22050}, {65.406, 22050, 44100}},
     44100,
     44100},
    {"sharps # and +, flat -",
     "ML O2 C# C+ D- A#",
     {{277.183, 0, 22050},
      {277.183, 22050, 44100},
      {277.183, 44100, 66150},
      {466.164, 66150, 88200}},
     88200,
     88200},
    {"sharp, length and dot together", "ML O2 F#8.", {{369.994, 0, 16537}}, 16537, 16537},
    {"N34 is O2 A, N1 is O0 C",
     "ML N34 N1",
     {{440.0, 0, 22050}, {65.406, 22050, 44100}},
     44100,
     44100},
    {"N0 rests", "ML N0 O2 A", {{440.0, 22050, 44100}}, 44100, 44100},
    {"N with a dot", "ML L8 N34.", {{440.0, 0, 16537}}, 16537, 16537},
    {"P pauses its own length", "P2 O2 A", {{440.0, 44100, 63393}}, 66150, 66150},
    {"P with a dot", "P2. ML O2 A", {{440.0, 66150, 88200}}, 88200, 88200},
    {"P alone takes the current length", "L8 P ML O2 A", {{440.0, 11025, 22050}}, 22050, 22050},
    {"background: nothing holds the drawing", "MB ML O2 A", {{440.0, 0, 22050}}, 22050, 0},
    {"the hold ends with the last foreground note",
     "MB ML O2 A MF A MB A",
     {{440.0, 0, 22050}, {440.0, 22050, 44100}, {440.0, 44100, 66150}},
     66150,
     44100},
    // The numeric form: hertz; clock ticks (1/18.2 s: 2,423.08 samples); cycles; milliseconds
    // of silence after each cycle (44.1 samples each); hertz added each cycle.
    {"numeric: 18.2 ticks are a second", "1000;18.2", {{1000.0, 0, 44100}}, 44100, 44100},
    {"numeric: an empty frequency is a pure delay", ";;;2000", {}, 88200, 88200},
    {"numeric: cycles, delay and variation",
     "440;1;3;10;100",
     {{440.0, 0, 2423}, {540.0, 2864, 5287}, {640.0, 5728, 8151}},
     8592,
     8592},
    {"numeric: fractions and a falling variation",
     "892.32;1;2;;-19.04",
     {{892.32, 0, 2423}, {873.28, 2423, 4846}},
     4846,
     4846},
    {"numeric: a fraction without units", "6000;.5", {{6000.0, 0, 1212}}, 1212, 1212},
    {"numeric, then notes",
     "1000;18.2 ML O2 A",
     {{1000.0, 0, 44100}, {440.0, 44100, 66150}},
     66150,
     66150},
    {"numeric: articulation does not shorten it",
     "MS 1000;18.2",
     {{1000.0, 0, 44100}},
     44100,
     44100},
    // Malformed strings end where they stand; what came before plays.
    {"an unknown letter ends the string", "ML O2 A X B", {{440.0, 0, 22050}}, 22050, 22050, true},
    {"tempo out of range", "ML O2 A T300 B", {{440.0, 0, 22050}}, 22050, 22050, true},
    {"tempo below range", "T31 A", {}, 0, 0, true},
    {"length 0", "L0 A", {}, 0, 0, true},
    {"length 65 after a note", "ML O2 A A65", {{440.0, 0, 22050}}, 22050, 22050, true},
    {"octave 7", "O7 A", {}, 0, 0, true},
    {"N85", "N85", {}, 0, 0, true},
    {"a huge number", "T99999999999999999999 A", {}, 0, 0, true},
    {"a huge frequency", "99999999999999999;1", {}, 0, 0, true},
    {"L without a number", "L A", {}, 0, 0, true},
    {"M and no mode", "ML O2 A MX B", {{440.0, 0, 22050}}, 22050, 22050, true},
    {"a sign where none belongs", "-440;1", {}, 0, 0, true},
    {"a sixth numeric field starts a new sound",
     "100;18.2;1;0;0;200;18.2",
     {{100.0, 0, 44100}, {200.0, 44100, 88200}},
     88200,
     88200},
    {"a new sound after five fields may start empty",
     "100;18.2;1;0;0;;;;1000",
     {{100.0, 0, 44100}},
     88200,
     88200},
};

TEST(MusicInterpreterTest, SchedulesAsWorkedOutByHand) {
  for (const Case& c : kCases) {
    MusicInterpreter m;
    m.Begin(false);
    m.Feed(std::string_view(c.text));
    ExpectSchedule(m.End(), c);
  }
}

TEST(MusicInterpreterTest, SplitAtEveryByteGivesTheSameSchedule) {
  for (const Case& c : kCases) {
    MusicInterpreter m;
    m.Begin(false);
    for (const char* p = c.text; *p != '\0'; ++p) m.Feed(std::string_view(p, 1));
    ExpectSchedule(m.End(), c);
  }
}

// ESC [ M opens a string whose M is the first letter of MF, MB, MN, ML or MS; followed by
// anything else, the M only opened it.
TEST(MusicInterpreterTest, TheMOfTheIntroducer) {
  const Case cases[] = {
      {"ESC[MF", "F ML O2 A", {{440.0, 0, 22050}}, 22050, 22050},
      {"ESC[MB", "B ML O2 A", {{440.0, 0, 22050}}, 22050, 0},
      {"ESC[MS", "S O2 A", {{440.0, 0, 16537}}, 22050, 22050},
      {"ESC[M then a note", " ML O2 A", {{440.0, 0, 22050}}, 22050, 22050},
      {"ESC[M then numbers", " 1000;18.2", {{1000.0, 0, 44100}}, 44100, 44100},
      {"ESC[M alone", "", {}, 0, 0},
  };
  for (const Case& c : cases) {
    MusicInterpreter m;
    m.Begin(true);
    m.Feed(std::string_view(c.text));
    ExpectSchedule(m.End(), c);
  }
}

TEST(MusicInterpreterTest, SettingsLastFromOneStringToTheNext) {
  MusicInterpreter m;
  m.Begin(true);
  m.Feed(std::string_view("BL16T165"));  // lonerngr's first string sets only these
  const Schedule first = m.End();
  EXPECT_TRUE(first.tones.empty());
  EXPECT_EQ(first.length, 0u);
  m.Begin(true);
  m.Feed(std::string_view("LO2B"));  // ESC[ML: legato; a 16th at T165 is 4,009.09 samples
  const Schedule second = m.End();
  ASSERT_EQ(second.tones.size(), 1u);
  EXPECT_NEAR(second.tones[0].hertz, 493.883, 0.01);
  EXPECT_EQ(second.tones[0].end, 4009u);
  EXPECT_EQ(second.hold, 0u);  // still in the background
  EXPECT_EQ(m.tempo(), 165u);
  EXPECT_EQ(m.length(), 16u);
  EXPECT_EQ(m.octave(), 2u);
  EXPECT_EQ(m.articulation(), Articulation::kLegato);
  m.Reset();
  EXPECT_EQ(m.tempo(), 120u);
  EXPECT_EQ(m.length(), 4u);
  EXPECT_EQ(m.octave(), 4u);
  EXPECT_TRUE(m.foreground());
  EXPECT_EQ(m.articulation(), Articulation::kNormal);
}

TEST(MusicInterpreterTest, AMalformedStringLeavesTheNextOneWhole) {
  MusicInterpreter m;
  m.Begin(false);
  m.Feed(std::string_view("ML O2 A ? B"));
  EXPECT_TRUE(m.End().malformed);
  m.Begin(false);
  m.Feed(std::string_view("B"));
  const Schedule next = m.End();
  EXPECT_FALSE(next.malformed);
  ASSERT_EQ(next.tones.size(), 1u);
  EXPECT_NEAR(next.tones[0].hertz, 493.883, 0.01);
}

TEST(MusicInterpreterTest, TenThousandNotes) {
  // At T255 a 64th is 648.53 samples: 648 each.
  std::string text = "ML L64 T255 O2 ";
  text.append(10000, 'C');
  MusicInterpreter m;
  m.Begin(false);
  m.Feed(std::string_view(text));
  const Schedule s = m.End();
  ASSERT_EQ(s.tones.size(), 10000u);
  EXPECT_EQ(s.tones.back().start, 9999u * 648u);
  EXPECT_EQ(s.length, 10000u * 648u);
  EXPECT_FALSE(s.malformed);
}

TEST(MusicInterpreterTest, CyclesPastTheToneLimitEndTheString) {
  MusicInterpreter m;
  m.Begin(false);
  m.Feed(std::string_view("440;1;65535;0;0;440;1;65535"));
  const Schedule s = m.End();
  EXPECT_EQ(s.tones.size(), kMaxTones);
  EXPECT_TRUE(s.malformed);
}

TEST(MusicInterpreterTest, ARandomVariationStaysNearTheFrequency) {
  MusicInterpreter m;
  m.Begin(false);
  m.Feed(std::string_view("1000;1;50;5;*"));
  const Schedule s = m.End();
  ASSERT_EQ(s.tones.size(), 50u);
  bool varied = false;
  for (const Tone& t : s.tones) {
    EXPECT_GE(t.hertz, 500.0);
    EXPECT_LE(t.hertz, 1500.0);
    varied |= t.hertz != 1000.0;
  }
  EXPECT_TRUE(varied);
  // 50 cycles of 2,423 samples and 220.5 (rounded to 221) of silence.
  EXPECT_EQ(s.length, 50u * (2423u + 221u));
}

// The viewer keeps the scale as a table: each note must be the very double that the maths
// library computes, so that a tone sounds and is written as it always was.
TEST(MusicInterpreterTest, TheScaleTableIsExactlyTheEqualTemperedScale) {
  for (int index = 0; index < kNotes; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(NoteHertz(index), 440.0 * std::exp2((index - 33) / 12.0));
  }
  EXPECT_EQ(NoteHertz(33), 440.0);
  EXPECT_EQ(NoteHertz(45), 880.0);
}

// The samples of a time are rounded as llround rounds them, halves away from zero.
TEST(MusicInterpreterTest, RoundingMatchesTheCLibrarysLlround) {
  const double below_half = std::nextafter(0.5, 0.0);
  const double cases[] = {0.0,
                          -0.0,
                          0.5,
                          -0.5,
                          1.5,
                          2.5,
                          -2.5,
                          below_half,
                          -below_half,
                          std::nextafter(2.5, 3.0),
                          std::nextafter(2.5, 2.0),
                          2423.0769230769231,
                          220.5,
                          44100.0 * 3600.0 + 0.5,
                          0x1p52 - 0.5,
                          0x1p52 + 1.0,
                          0x1p61,
                          -0x1p61,
                          std::numeric_limits<double>::denorm_min()};
  for (const double x : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(RoundHalfAway(x), std::llround(x));
  }
  // Every quarter from -1,000 to 1,000.
  for (int q = -4000; q <= 4000; ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(RoundHalfAway(q / 4.0), std::llround(q / 4.0));
  }
}

}  // namespace
}  // namespace korvelan::music

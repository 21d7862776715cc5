// Music strings taken out of a picture's output: the screen with the option is the screen of
// the same bytes with the strings cut out by hand, and anything that is not a whole string is
// drawn exactly as without the option.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_console.h"

namespace korvelan {
namespace {

struct Rig {
  Screen screen;
  ConsoleKit kit{screen};
  DosConsole console;
  std::vector<music::Schedule> strings;
  bool hold = false;  // what the handler answers

  explicit Rig(bool music) : console(kit, false, music) {
    console.SetMusicHandler([this](const music::Schedule& s) {
      strings.push_back(s);
      return hold;
    });
  }
  // In pieces of `piece` bytes (0: at once).
  void Write(const std::string& bytes, std::size_t piece = 0) {
    if (piece == 0) {
      console.Write(bytes);
      return;
    }
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      console.Write(std::string_view(bytes).substr(at, piece));
    }
  }
};

Screen Drawn(const std::string& bytes) {
  Rig plain(false);
  plain.Write(bytes);
  return plain.screen;
}

std::string Row(const Screen& s, int row) {
  std::string text;
  for (int c = 0; c < kColumns; ++c) text += static_cast<char>(s.at(row, c).ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct Case {
  const char* name;
  std::string input;
  std::string cut;      // the input with its strings cut out by hand
  std::size_t strings;  // how many strings are handed on
};

const std::string kEsc = "\x1b";
const std::string kSo = "\x0e";

const Case kCases[] = {
    {"a string between text", "A" + kEsc + "[MF T120 O2 A" + kSo + "B", "AB", 1},
    {"ESC [ N and ESC [ |", "A" + kEsc + "[NO2A" + kSo + kEsc + "[|C" + kSo + "B", "AB", 2},
    {"a string over lines", kEsc + "[MF T200 L8 o4c<b>cf4\r\nc<g#4a" + kSo + "X", "X", 1},
    {"ESC [ m is colour, not music", "A" + kEsc + "[mf" + kSo, "A" + kEsc + "[mf" + kSo, 0},
    {"lower case and every sign", kEsc + "[Mf" + kSo + kEsc + "[MF 892.32;1;8;;-19.04*#+<>" + kSo,
     "", 2},
    {"a delete-line followed by text is drawn", "A" + kEsc + "[MDelete this line\r\nB",
     "A" + kEsc + "[MDelete this line\r\nB", 0},
    {"ESC [ n M is not music", "A" + kEsc + "[2MF" + kSo + "B", "A" + kEsc + "[2MF" + kSo + "B", 0},
    {"another sequence inside a string: all drawn", kEsc + "[MF CDE" + kEsc + "[31mX",
     kEsc + "[MF CDE" + kEsc + "[31mX", 0},
    {"a TAB inside a string: drawn, the TAB expanded", "ab" + kEsc + "[MF C\tD" + kSo,
     "ab" + kEsc + "[MF C\tD" + kSo, 0},
    {"a string without its SO at the end of the input stays collected", "A" + kEsc + "[MF CDE", "A",
     0},
    {"an ESC inside another sequence is not an introducer", kEsc + "[1;" + kEsc + "[MF C" + kSo,
     kEsc + "[1;" + kEsc + "[MF C" + kSo, 0},
    // A new introducer before the SO: the old string ends there (lonerngr.ams does this).
    {"a new string before the SO of the last",
     kEsc + "[MBL15T165\r\n" + kEsc + "[MBL16F#8" + kSo + "Z", "Z", 2},
    {"ESC ESC [ M is drawn", "A" + kEsc + kEsc + "[MF C" + kSo, "A" + kEsc + kEsc + "[MF C" + kSo,
     0},
};

TEST(MusicCollectorTest, TheScreenIsThePictureWithItsStringsCutOut) {
  for (const Case& c : kCases) {
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      Rig rig(true);
      rig.Write(c.input, piece);
      EXPECT_EQ(rig.screen.cells(), Drawn(c.cut).cells()) << Row(rig.screen, 0);
      EXPECT_EQ(rig.screen.cursor, Drawn(c.cut).cursor);
      EXPECT_EQ(rig.strings.size(), c.strings);
    }
  }
}

TEST(MusicCollectorTest, WithoutTheOptionEveryStringIsDrawn) {
  Rig rig(false);
  const std::string input = "A" + kEsc + "[MF T120 O2 A" + kSo + "B";
  rig.Write(input);
  EXPECT_TRUE(rig.strings.empty());
  EXPECT_FALSE(rig.console.takes_music());
  EXPECT_EQ(Row(rig.screen, 0),
            "AMF T120 O2 A\x0e"
            "B");
}

TEST(MusicCollectorTest, AStringPastItsLimitIsDrawn) {
  // From the M to the byte before SO: 1,025 bytes.
  const std::string body(MusicCollector::kMaxString - 1, 'C');
  const std::string input = kEsc + "[MF" + body + kSo + "X";
  Rig rig(true);
  rig.Write(input);
  EXPECT_TRUE(rig.strings.empty());
  EXPECT_EQ(rig.screen.cells(), Drawn(input).cells());
  // One byte less fits: a string.
  const std::string fits = kEsc + "[MF" + body.substr(1) + kSo + "X";
  Rig rig2(true);
  rig2.Write(fits);
  EXPECT_EQ(rig2.strings.size(), 1u);
  EXPECT_EQ(Row(rig2.screen, 0), "X");
}

TEST(MusicCollectorTest, TheScheduleIsTheInterpreters) {
  Rig rig(true);
  rig.Write(kEsc + "[MFMLT60O2A" + kSo + kEsc + "[MBC" + kSo);
  ASSERT_EQ(rig.strings.size(), 2u);
  ASSERT_EQ(rig.strings[0].tones.size(), 1u);
  EXPECT_NEAR(rig.strings[0].tones[0].hertz, 440.0, 0.01);
  EXPECT_EQ(rig.strings[0].tones[0].end, 44100u);
  EXPECT_EQ(rig.strings[0].hold, 44100u);
  // Settings last: legato at T60, O2, now in the background.
  EXPECT_NEAR(rig.strings[1].tones[0].hertz, 261.626, 0.01);
  EXPECT_EQ(rig.strings[1].tones[0].end, 44100u);
  EXPECT_EQ(rig.strings[1].hold, 0u);
}

TEST(MusicCollectorTest, AnAbandonedStringChangesNoSetting) {
  Rig rig(true);
  rig.Write(kEsc + "[MF T60 L1 O2 CDE" + kEsc + "[0m");  // drawn: no string after all
  rig.Write(kEsc + "[MFMLA" + kSo);
  ASSERT_EQ(rig.strings.size(), 1u);
  ASSERT_EQ(rig.strings[0].tones.size(), 1u);
  EXPECT_EQ(rig.strings[0].tones[0].end, 22050u);            // T120 L4, as at first
  EXPECT_NEAR(rig.strings[0].tones[0].hertz, 1760.0, 0.01);  // O4 A
}

// A string that holds the drawing: the bytes after it wait, in the order they came.
TEST(MusicCollectorTest, AHoldKeepsTheRestUntilReleased) {
  Rig rig(true);
  rig.hold = true;
  rig.Write("A" + kEsc + "[MF C" + kSo + "BC");
  EXPECT_TRUE(rig.console.holding());
  EXPECT_EQ(Row(rig.screen, 0), "A");
  rig.Write("D" + kEsc + "[MF E" + kSo + "F");  // comes while held: waits too
  EXPECT_EQ(Row(rig.screen, 0), "A");
  rig.console.Release();
  // Up to the next string that holds.
  EXPECT_EQ(Row(rig.screen, 0), "ABCD");
  EXPECT_TRUE(rig.console.holding());
  rig.hold = false;
  rig.console.Release();
  EXPECT_EQ(Row(rig.screen, 0), "ABCDF");
  EXPECT_FALSE(rig.console.holding());
  EXPECT_EQ(rig.strings.size(), 2u);
}

// The string's SO is the last byte of a write (bytes that come a few at a time, as over a slow
// line): the hold holds all the same, and the next write waits.
TEST(MusicCollectorTest, AHoldAskedByTheLastByteOfAWriteHolds) {
  Rig rig(true);
  rig.hold = true;
  rig.Write("A" + kEsc + "[MF C" + kSo);
  EXPECT_TRUE(rig.console.holding());
  rig.Write("B");
  EXPECT_EQ(Row(rig.screen, 0), "A");
  rig.hold = false;
  rig.console.Release();
  EXPECT_EQ(Row(rig.screen, 0), "AB");
  EXPECT_FALSE(rig.console.holding());
}

}  // namespace
}  // namespace korvelan

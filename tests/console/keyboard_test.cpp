#include "console/keyboard.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

constexpr std::uint8_t kScroll = 0x10, kNum = 0x20, kCaps = 0x40;

TEST(KeyboardTest, CodesOfTheTable) {
  struct Row {
    std::uint16_t word;
    std::uint8_t code;
  } rows[] = {
      {0x1C0D, 13},  {0x011B, 27},  {0x3920, 32},   {0x1E61, 'a'}, {0x4800, 200},
      {0x4B00, 203}, {0x4D00, 205}, {0x5000, 208},  {0x3B00, 187}, {0x8400, 4},
      {0x8000, 0},   {0x0000, 0},   {0x00E9, 0xE9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    testing::FakePlatform dos;
    dos.KeyAt(5, r.word);
    EXPECT_EQ(ReadKeyCode(), r.code);
  }
}

TEST(KeyboardTest, LockKeysSwitchedDuringTheWait) {
  struct Row {
    const char* name;
    std::uint8_t before, after;
    std::uint8_t code;
  } rows[] = {
      {"Scroll on", 0, kScroll, 255},
      {"Caps on", 0, kCaps, 134},
      {"Num on", 0, kNum, 133},
      {"Caps off", kCaps, 0, 0},
      {"Scroll before Caps", 0, kScroll | kCaps, 255},
      {"Caps before Num", 0, kCaps | kNum, 134},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::FakePlatform dos;
    dos.FlagsAt(0, r.before);
    dos.FlagsAt(100, r.after);
    EXPECT_EQ(ReadKeyCode(), r.code);
  }
}

TEST(KeyboardTest, AWaitingKeyGoesBeforeALockChange) {
  testing::FakePlatform dos;
  dos.KeyAt(0, 0x1E61);
  dos.FlagsAt(0, kCaps);
  EXPECT_EQ(ReadKeyCode(), 'a');
}

TEST(KeyboardTest, ALockSwitchedOnAndOffBetweenPassesIsNotSeen) {
  testing::FakePlatform dos;
  dos.FlagsAt(10, kCaps);
  dos.FlagsAt(10, 0);  // both within one step of the clock
  dos.KeyAt(20, 0x1E61);
  EXPECT_EQ(ReadKeyCode(), 'a');
}

TEST(KeyboardTest, EachWaitTakesTheLockStatesAnew) {
  testing::FakePlatform dos;
  dos.FlagsAt(0, kCaps);  // switched while no wait ran
  dos.KeyAt(50, 0x1E61);
  dos.Advance(10);
  EXPECT_EQ(ReadKeyCode(), 'a');
}

TEST(KeyboardTest, FlushEmptiesTheBufferWithoutWaiting) {
  testing::FakePlatform dos;
  FlushKeyboard();  // empty: returns at once
  for (int i = 0; i < 20; ++i) dos.KeyAt(0, 0x1E61);
  dos.Advance(0);
  EXPECT_EQ(dos.key_buffer().size(), 15u) << "the BIOS buffer holds 15";
  FlushKeyboard();
  EXPECT_FALSE(dos.KeyAvailable());
  EXPECT_EQ(dos.idle_calls(), 0);
}

TEST(KeyboardTest, KeyboardInitThrowsAwayKeysTypedBeforeAndReadsKeysAsCodes) {
  testing::FakePlatform dos;
  dos.KeyAt(0, 0x1E61);    // typed before the start
  dos.KeyAt(100, 0x4800);  // Up
  dos.FlagsAt(200, kCaps);
  dos.KeyAt(300, 0x3062);
  KeyboardInit();
  EXPECT_EQ(dos.idle_calls(), 0) << "the start does not wait";
  ASSERT_NE(ReadKeyFn, nullptr);
  EXPECT_EQ(ReadKeyFn(), 200) << "an extended key folded to 128 + scan code";
  EXPECT_EQ(dos.now(), 100u);
  EXPECT_EQ(ReadKeyFn(), 134) << "a lock key switched during the wait";
  WaitForKey();
  EXPECT_EQ(dos.now(), 300u) << "the wait reads through the same slot";
  EXPECT_FALSE(dos.KeyAvailable()) << "and takes the key";
}

TEST(KeyboardTest, BeepIsTwoTonesUnlessDisabled) {
  {
    testing::FakePlatform dos;
    Beep();
    EXPECT_EQ(dos.tones(), (std::vector<std::uint16_t>{150, 400, 0}));
    EXPECT_EQ(dos.now(), 200u);
  }
  {
    testing::FakePlatform dos;
    BeepEnabled = false;
    Beep();
    EXPECT_TRUE(dos.tones().empty());
    EXPECT_EQ(dos.now(), 0u);
  }
}

}  // namespace
}  // namespace korvelan

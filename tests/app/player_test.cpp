// The player over the test double: a virtual clock, keys at virtual times, and the runs it
// makes recorded with the time they started.
#include "app/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/prompts.h"
#include "app/settings.h"
#include "console/keyboard.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

constexpr std::uint16_t kPgUpW = 0x4900, kPgDnW = 0x5100, kHomeW = 0x4700, kEndW = 0x4F00;
constexpr std::uint16_t kX = 0x2D78, kEscW = 0x011B, kSpaceW = 0x3920, kLeftW = 0x4B00,
                        kRightW = 0x4D00, kUpW = 0x4800, kDownW = 0x5000;

struct Key {
  std::uint64_t at;
  std::uint16_t word;
};

struct Outcome {
  std::vector<std::string> plays;  // "A@0": what ran, at which virtual millisecond
  bool exited = false;             // left through ExitProgram
  std::uint64_t end = 0;
  std::uint32_t delay = 0;
  std::string row25;
  std::vector<std::string> notes;  // "picture A.ANS@0": what the platform was told, and when
};

Outcome Play(const std::vector<std::string>& entries, const std::vector<Key>& keys,
             bool continuous = false, int esc_after_polls = 0) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  for (const std::string& e : entries) {
    if (e.find("DELAY") == std::string::npos && e.find("GONE") == std::string::npos)
      dir.Write(e, "x");
  }
  KeyboardInit();
  TheSettings.ContinuousMode = continuous;
  TheSettings.StartDirectory = dos.CurrentDirectory().view();
  for (const std::string& e : entries) EXPECT_TRUE(AddToPlaylist(ThePlaylist, e, 0));
  CloseRing(ThePlaylist);
  for (const Key& k : keys) dos.KeyAt(k.at, k.word);
  if (esc_after_polls) dos.KeyAfterPolls(esc_after_polls, kEscW);

  Outcome out;
  try {
    PlayShow();
  } catch (const testing::ProgramEnded& e) {
    out.exited = true;
    EXPECT_EQ(e.code, 0);
  }
  for (const testing::RunRecord& r : dos.runs()) {
    std::string what = r.parameters.empty() ? r.program : r.parameters.substr(8);  // "/C TYPE "
    out.plays.push_back(what.substr(0, what.find('.')) + "@" + std::to_string(r.at_ms));
  }
  out.end = dos.now();
  out.delay = TheSettings.SlideDelayMs;
  out.row25 = testing::RowText(dos.screen(), 24);
  for (const auto& [at, what] : dos.notifications()) {
    out.notes.push_back(what + "@" + std::to_string(at));
  }
  return out;
}

using Plays = std::vector<std::string>;

TEST(PlayerTest, PausesAfterPicturesOnly) {
  const Outcome o = Play({"A.ANS", "M.MXE", "B.ANS", "DELAY 1", "C.ANS"}, {});
  EXPECT_EQ(o.plays, (Plays{"A@0", "M@2000", "B@2000", "C@4000"}));
  EXPECT_EQ(o.end, 5000u);
  EXPECT_FALSE(o.exited);
}

TEST(PlayerTest, DelayLines) {
  struct Row {
    std::string line;
    std::uint32_t delay;
  } rows[] = {
      {"DELAY 255", 255000}, {"DELAY 66", 66000},  {"DELAY 65537", 1000}, {"DELAY 5 SECONDS", 5000},
      {"DELAY  5", 2000},    {"DELAY5", 2000},     {"DELAY 0", 2000},     {"DELAY 256", 2000},
      {"DELAY X", 2000},     {"DELAY $10", 16000}, {"DELAY -5", 2000},    {"  DELAY 5", 2000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const Outcome o = Play({r.line, "A.ANS", "B.ANS"}, {});
    EXPECT_EQ(o.delay, r.delay);
    EXPECT_EQ(o.plays, (Plays{"A@0", "B@" + std::to_string(r.delay)}));
    EXPECT_EQ(o.end, 2u * r.delay) << "the whole pause, past 16 bits too";
  }
}

TEST(PlayerTest, ARingOfOneInAContinuousShowPlaysUntilEsc) {
  const Outcome o = Play({"A.ANS"}, {{5000, kEscW}}, true);
  EXPECT_EQ(o.plays, (Plays{"A@0", "A@2000", "A@4000"}));
  EXPECT_TRUE(o.exited);
}

TEST(PlayerTest, DelayOnlyShows) {
  const Outcome once = Play({"DELAY 3", "DELAY 4"}, {});
  EXPECT_TRUE(once.plays.empty());
  EXPECT_FALSE(once.exited);
  EXPECT_EQ(once.delay, 4000u);
  const Outcome looping = Play({"DELAY 3", "DELAY 4"}, {}, true, 50);
  EXPECT_TRUE(looping.exited) << "a continuous show of DELAY lines still ends on ESC";
}

TEST(PlayerTest, PauseModeSteps) {
  const std::vector<std::string> five = {"A.ANS", "B.ANS", "C.ANS", "D.ANS", "E.ANS"};
  struct Row {
    const char* name;
    std::vector<Key> keys;
    Plays plays;
  } rows[] = {
      {"Right plays k + 2",
       {{2500, kX}, {5000, kRightW}, {20000, kSpaceW}},
       {"A@0", "B@2000", "D@5000", "D@20000", "E@22000"}},
      {"Down as Right",
       {{2500, kX}, {5000, kDownW}, {20000, kSpaceW}},
       {"A@0", "B@2000", "D@5000", "D@20000", "E@22000"}},
      {"Left plays k again",
       {{2500, kX}, {5000, kLeftW}, {20000, kSpaceW}},
       {"A@0", "B@2000", "B@5000", "B@20000", "C@22000", "D@24000", "E@26000"}},
      {"Up as Left",
       {{2500, kX}, {5000, kUpW}, {20000, kSpaceW}},
       {"A@0", "B@2000", "B@5000", "B@20000", "C@22000", "D@24000", "E@26000"}},
      {"SPACE at once plays k + 1",
       {{2500, kX}, {5000, kSpaceW}},
       {"A@0", "B@2000", "C@5000", "D@7000", "E@9000"}},
      {"SPACE pauses and SPACE resumes",
       {{2500, kSpaceW}, {5000, kSpaceW}},
       {"A@0", "B@2000", "C@5000", "D@7000", "E@9000"}},
      {"other keys only redraw",
       {{2500, kX}, {5000, kX}, {6000, kSpaceW}},
       {"A@0", "B@2000", "C@6000", "D@8000", "E@10000"}},
      {"the ring has no end when stepping",
       {{0, kX}, {100, kLeftW}, {3000, kRightW}, {9000, kSpaceW}},
       {"E@100", "A@3000", "A@9000", "B@11000", "C@13000", "D@15000", "E@17000"}},
      {"keys during a step wait and come one by one",
       {{500, kX}, {3000, kRightW}, {3500, kRightW}, {3600, kRightW}, {9500, kSpaceW}},
       {"A@0", "C@3000", "D@5000", "E@7000", "E@9500"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Outcome o = Play(five, r.keys);
    EXPECT_EQ(o.plays, r.plays);
    EXPECT_FALSE(o.exited);
  }
}

TEST(PlayerTest, TheFlushComesOnceWhenPauseModeBegins) {
  // x pauses; the second x (already waiting) is thrown away with the flush; Right steps.
  const Outcome o =
      Play({"A.ANS", "B.ANS", "C.ANS"}, {{500, kX}, {600, kX}, {5000, kRightW}, {9000, kSpaceW}});
  EXPECT_EQ(o.plays, (Plays{"A@0", "C@5000", "C@9000"}));
}

TEST(PlayerTest, LeftWithTheFirstEntryDuePlaysTheLastAndSpaceEndsTheShow) {
  const Outcome o =
      Play({"A.ANS", "B.ANS", "C.ANS"}, {{0, kX}, {0, kX}, {100, kLeftW}, {5000, kSpaceW}});
  EXPECT_EQ(o.plays, (Plays{"C@100", "C@5000"}));
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.end, 7000u);
}

TEST(PlayerTest, EscLeavesFromBothStates) {
  const Outcome playing = Play({"A.ANS", "B.ANS", "C.ANS"}, {{1000, kEscW}});
  EXPECT_EQ(playing.plays, (Plays{"A@0"}));
  EXPECT_TRUE(playing.exited);
  const Outcome paused = Play({"A.ANS", "B.ANS", "C.ANS"}, {{1000, kX}, {3000, kEscW}});
  EXPECT_EQ(paused.plays, (Plays{"A@0"}));
  EXPECT_TRUE(paused.exited);
}

TEST(PlayerTest, ThePauseLineIsDrawnOverThePicture) {
  const Outcome o = Play({"A.ANS", "B.ANS"}, {{1000, kX}, {3000, kEscW}});
  EXPECT_NE(o.row25.find("Spacebar - Auto   \x19\x1a - Forward \x18\x1b - Backward"),
            std::string::npos)
      << o.row25;
}

TEST(PlayerTest, AFileGoneSinceLoadingIsPassedOverWithoutAPause) {
  const Outcome o = Play({"A.ANS", "GONE.ANS", "GONE.MXE", "B.ANS"}, {});
  EXPECT_EQ(o.plays, (Plays{"A@0", "B@2000"}));
  EXPECT_EQ(o.end, 4000u);
}

using Notes = std::vector<std::string>;

TEST(PlayerNotificationTest, EachPictureAndTheWholePauseAfterIt) {
  const Outcome o =
      Play({"A.ANS", "M.MXE", "DELAY 70", "B.ANS", "GONE.ANS", "DELAY X", "C.ANS"}, {});
  EXPECT_EQ(o.plays, (Plays{"A@0", "M@2000", "B@2000", "C@72000"}));
  EXPECT_EQ(o.notes, (Notes{"picture A.ANS@0", "pause 2000@0", "picture B.ANS@2000",
                            "pause 70000@2000", "picture C.ANS@72000", "pause 70000@72000"}))
      << "music, DELAY lines and missing files are not pictures; a pause past 16 bits is "
         "told whole";
  EXPECT_EQ(o.end, 142000u);
}

TEST(PlayerNotificationTest, PauseModeItsKeysAndItsSteps) {
  const Outcome o = Play({"A.ANS", "B.ANS"}, {{500, kX},
                                              {600, kX},  // thrown away by the flush
                                              {2500, kHomeW},
                                              {2600, kPgDnW},
                                              {3000, kRightW},
                                              {6000, kPgUpW},
                                              {6100, kEndW},
                                              {7000, kSpaceW}});
  EXPECT_EQ(o.plays, (Plays{"A@0", "A@3000", "A@7000", "B@9000"}));
  EXPECT_EQ(o.notes, (Notes{"picture A.ANS@0", "pause 2000@0", "pause mode on@2000", "key 199@2500",
                            "key 209@2600", "key 205@3000", "picture A.ANS@3000", "pause 2000@3000",
                            "key 201@6000", "key 207@6100", "key 32@7000", "pause mode off@7000",
                            "picture A.ANS@7000", "pause 2000@7000", "picture B.ANS@9000",
                            "pause 2000@9000"}));
  EXPECT_FALSE(o.exited);
}

TEST(PlayerNotificationTest, EscInPauseModeLeavesWithoutMore) {
  const Outcome o = Play({"A.ANS", "B.ANS"}, {{1000, kX}, {3000, kEscW}});
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.notes,
            (Notes{"picture A.ANS@0", "pause 2000@0", "pause mode on@2000", "key 27@3000"}));
}

// The keys that move a view are keys the pause mode passes over: a show that gets them
// plays, waits and draws exactly as one that gets any other key.
TEST(PlayerNotificationTest, ViewKeysChangeNothingInTheShow) {
  const std::vector<std::string> show = {"A.ANS", "B.ANS", "C.ANS"};
  for (const std::uint16_t key : {kPgUpW, kPgDnW, kHomeW, kEndW}) {
    SCOPED_TRACE(key);
    const std::vector<Key> with_view_keys = {
        {500, kX}, {2500, key}, {2600, key}, {4000, kRightW}, {8000, kSpaceW}};
    const std::vector<Key> with_plain_keys = {
        {500, kX}, {2500, kX}, {2600, kX}, {4000, kRightW}, {8000, kSpaceW}};
    const Outcome a = Play(show, with_view_keys);
    const Outcome b = Play(show, with_plain_keys);
    EXPECT_EQ(a.plays, b.plays);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.row25, b.row25);
    EXPECT_EQ(a.exited, b.exited);
  }
}

// The platform's own notifications are no-ops: screen, keys, clock and runs stay as they were.
TEST(PlayerNotificationTest, ThePlatformsDefaultsDoNothing) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  dos.console().FastWrite("picture", 3, 5, 0x4E);
  dos.KeyAt(0, kX);
  ASSERT_TRUE(dos.KeyAvailable());
  const Screen before = dos.screen();
  Platform& base = dos;
  base.Platform::PictureStarts("A.ANS");
  base.Platform::PauseAfterPicture(2000);
  base.Platform::PauseModeChanged(true);
  base.Platform::PauseModeKey(201);
  base.Platform::PauseModeChanged(false);
  EXPECT_EQ(dos.screen().cells(), before.cells());
  EXPECT_EQ(dos.screen().cursor, before.cursor);
  EXPECT_EQ(dos.now(), 0u);
  EXPECT_TRUE(dos.runs().empty());
  EXPECT_TRUE(dos.notifications().empty());
  ASSERT_TRUE(dos.KeyAvailable());
  EXPECT_EQ(dos.ReadKeyWord(), kX) << "the key is still there";
}

}  // namespace
}  // namespace korvelan

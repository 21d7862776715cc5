// The player over the test double: a virtual clock, keys at virtual times, and the runs it
// makes recorded with the time they started.
#include "app/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/prompts.h"
#include "app/startup.h"
#include "console/keyboard.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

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
};

Outcome Play(const std::vector<std::string>& entries, const std::vector<Key>& keys,
             bool continuous = false, int esc_after_polls = 0) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  for (const std::string& e : entries) {
    if (e.find("DELAY") == std::string::npos && e.find("GONE") == std::string::npos)
      dir.Write(e, "x");
  }
  TheSettings = Settings{};
  ReadKeyFn = &ReadKeyCode;
  TheSettings.ContinuousMode = continuous;
  TheSettings.StartDirectory = dos.CurrentDirectory().view();
  ClearPlaylist(ThePlaylist);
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

}  // namespace
}  // namespace korvelan

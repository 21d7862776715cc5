// The view session: the line that paces a child's output, the frames drawn while it writes,
// and the screen shown over a tall picture as the show goes from picture to pause.
#include "terminal/view_session.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_console.h"
#include "support/screen_rows.h"
#include "vga/console_kit.h"

namespace korvelan {
namespace {

using testing::RowText;

TEST(BaudLineTest, DurationCountsTenBitsAByteRoundedUp) {
  struct Row {
    std::uint64_t bytes;
    std::uint32_t baud;
    std::uint64_t ms;
  };
  // clang-format off
  const Row rows[] = {
      {4800, 9600, 5000},     {960, 9600, 1000},  {1, 9600, 2},
      {1, 300, 34},           {30, 300, 1000},    {100, 1000000, 1},
      {100001, 1000000, 1001}, {0, 9600, 0},       {4800, 0, 0},
  };
  // clang-format on
  for (const Row& r : rows) {
    EXPECT_EQ(BaudLine::DurationMs(r.bytes, r.baud), r.ms) << r.bytes << " at " << r.baud;
  }
}

TEST(BaudLineTest, AllowanceGrowsWithTimeAndCountsWhatWasCarried) {
  BaudLine line(9600);
  line.Idle(100);
  struct Step {
    std::uint64_t at;
    std::size_t carry;  // taken after reading the allowance
    std::size_t allowance;
  };
  // clang-format off
  const Step steps[] = {
      {100, 0, 0},     // a byte needs 1.04 ms
      {101, 0, 0},
      {102, 1, 1},
      {200, 50, 95},   // 96 may have passed, 1 did
      {1100, 0, 909},  // 960 in the first second, 51 carried
  };
  // clang-format on
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    EXPECT_EQ(line.Allowance(s.at), s.allowance);
    line.Carried(s.carry, s.at, false);
  }
  EXPECT_EQ(*line.NextByteAt(), 100 + BaudLine::DurationMs(52, 9600)) << "the 52nd byte";
}

TEST(BaudLineTest, ALineThatRanDrySavesNoCredit) {
  BaudLine line(9600);
  line.Idle(0);
  line.Carried(10, 1000, true);  // 960 allowed, only 10 were there
  EXPECT_EQ(line.Allowance(1000), 0u);
  EXPECT_EQ(line.Allowance(1500), 480u) << "half a second of line, not 1.5";
}

TEST(BaudLineTest, WithoutALimitEverythingPassesAndNothingWakes) {
  BaudLine line;
  line.Idle(5);
  EXPECT_FALSE(line.limited());
  EXPECT_GT(line.Allowance(5), std::size_t{1} << 30);
  EXPECT_FALSE(line.NextByteAt().has_value());
  BaudLine lifted(300);
  lifted.Lift();
  EXPECT_FALSE(lifted.NextByteAt().has_value());
}

// A reader that wakes when the next byte may pass, no sooner than each frame, as the host
// does: a 4,800-byte picture at 9600 is taken in exactly 5 s, in frame-sized pieces.
TEST(BaudLineTest, AReaderWakingAtTheLinesPaceTakesAPictureInItsTime) {
  for (const std::uint32_t baud : {300u, 2400u, 9600u, 57600u, 1000000u}) {
    SCOPED_TRACE(baud);
    BaudLine line(baud);
    std::uint64_t now = 0;
    line.Idle(now);
    std::size_t left = 4800;
    int wakes = 0;
    while (left > 0) {
      const std::size_t take = std::min(left, line.Allowance(now));
      left -= take;
      line.Carried(take, now, false);
      if (left == 0) break;
      now = std::max(*line.NextByteAt(), now + FramePacer::kFrameIntervalMs);
      ++wakes;
    }
    const std::uint64_t exact = BaudLine::DurationMs(4800, baud);
    EXPECT_GE(now, exact);
    EXPECT_LT(now, exact + FramePacer::kFrameIntervalMs);
    EXPECT_LE(wakes, static_cast<int>(exact / FramePacer::kFrameIntervalMs) + 1) << "no spin";
  }
}

TEST(FramePacerTest, FramesWaitForTheOutputAndComeAtMostOnceAnInterval) {
  struct Step {
    const char* what;
    std::uint64_t at;
    bool change;     // output reached the screen
    int rows;        // rows it scrolled off the top
    bool caught_up;  // nothing more waits to be read
    bool due;
  };
  constexpr int kScreen = kRows;
  // clang-format off
  const Step steps[] = {
      {"nothing to show",               0,   false, 0,       true,  false},
      {"first output, all read",        0,   true,  3,       true,  true},   // presented
      {"more at once",                  5,   true,  0,       true,  false},
      {"an interval after the frame",   16,  false, 0,       true,  true},   // presented
      {"a stream the viewer is behind", 20,  true,  0,       false, false},
      {"still behind",                  100, true,  0,       false, false},
      {"behind for the busy interval",  520, true,  0,       false, true},   // presented
      {"caught up again",               530, true,  0,       true,  false},
      {"an interval after that",        536, false, 0,       true,  true},   // presented
      // A screen scrolled past: the frame waits for the output to settle.
      {"a screenful went by",           600, true,  kScreen, true,  false},
      {"more of it, read at once",      610, true,  kScreen, true,  false},
      {"not settled yet",               634, false, 0,       true,  false},
      {"settled",                       635, false, 0,       true,  true},   // presented
      {"less than a screen",            700, true,  kScreen - 1, true, true},  // presented
      {"a tall stream, caught up now and then", 800, true, kScreen, true, false},
      {"still coming",                  820, true,  kScreen, true,  false},
      {"never settling",                1290, true, kScreen, true,  false},
      {"the busy interval",             1300, true, kScreen, true,  true},   // presented
  };
  // clang-format on
  FramePacer pacer;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    for (int r = 0; r < s.rows; ++r) pacer.RowScrolledOff();
    if (s.change) pacer.Changed(s.at);
    ASSERT_EQ(pacer.Due(s.at, s.caught_up), s.due);
    if (s.due) pacer.Presented(s.at);
  }
  EXPECT_FALSE(pacer.DueAt(true).has_value()) << "nothing pending after the last frame";
}

TEST(FramePacerTest, DueAtTellsTheWakeUpThatDrawsThePendingFrame) {
  FramePacer pacer;
  pacer.Presented(100);
  pacer.Changed(104);
  EXPECT_EQ(*pacer.DueAt(true), 116u);
  EXPECT_EQ(*pacer.DueAt(false), 104 + FramePacer::kBusyFrameMs);
  for (int r = 0; r < kRows; ++r) pacer.RowScrolledOff();
  pacer.Changed(110);
  EXPECT_EQ(*pacer.DueAt(true), 110 + FramePacer::kSettleMs) << "a screen went by: it settles";
}

TEST(FramePacerTest, RowsRollingOverAPacedLineAreDrawnAsTheyCome) {
  for (const std::uint32_t baud : {0u, 1000000u}) {
    SCOPED_TRACE(baud);
    ViewOptions o;
    o.baud = baud;
    ViewSession session(o);
    session.ChildStarts(0);
    const std::array<Cell, kColumns> row{};
    for (int r = 0; r < 2 * kRows; ++r) session.RowLeft(row);
    session.frames().Changed(40);
    EXPECT_EQ(*session.frames().DueAt(true), baud ? 40 : 40 + FramePacer::kSettleMs);
  }
}

// A picture of `lines` rows "L001".. typed to the console with the session keeping rows.
struct Show {
  ViewOptions options;
  ViewSession session;
  Screen screen;
  ConsoleKit kit{screen};
  DosConsole console{kit};
  std::optional<Screen> scratch;

  explicit Show(ViewOptions o) : options(o), session(o) {
    if (session.KeepsRows()) {
      kit.SetScrollHook([this](std::span<const Cell, kColumns> row) { session.RowLeft(row); });
    }
  }
  void Type(int lines) {
    session.PictureStarts();
    console.Write("\x1b[2J");
    for (int n = 1; n <= lines; ++n) {
      std::string label = std::to_string(n);
      label.insert(0, 3 - label.size(), '0');
      console.Write("L" + label + "\r\n");
    }
  }
  std::string Row(std::uint64_t at, int row) {
    std::string text = RowText(session.Frame(screen, at, scratch), row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

ViewOptions With(bool scrollback, bool pan) {
  ViewOptions o;
  o.scrollback = scrollback;
  o.pan = pan;
  return o;
}

TEST(ViewSessionTest, WithoutOptionsTheLiveScreenIsShownWhateverHappens) {
  Show show(ViewOptions{});
  EXPECT_FALSE(show.session.KeepsRows());
  show.Type(100);
  show.session.PauseAfterPicture(2000, 0);
  EXPECT_FALSE(show.session.NextViewChangeAt(0).has_value());
  EXPECT_EQ(&show.session.Frame(show.screen, 0, show.scratch), &show.screen);
  show.session.PauseModeChanged(true);
  EXPECT_FALSE(show.session.PauseModeKey(128 + 0x47)) << "Home";
  EXPECT_EQ(&show.session.Frame(show.screen, 10, show.scratch), &show.screen);
}

TEST(ViewSessionTest, ThePanRollsFromTheFirstRowToTheFinalScreenOverThePause) {
  Show show(With(false, true));
  show.Type(100);  // 76 rows off: 76 moves over 6,930 ms, the final screen the last tenth
  ASSERT_EQ(show.session.store().size(), 76u);
  show.session.PauseAfterPicture(7700, 1000);
  struct Sample {
    std::uint64_t at;
    const char* top_row;
  };
  // clang-format off
  const Sample samples[] = {
      {1000, "L001"}, {1091, "L001"}, {1092, "L002"}, {4800, "L042"},
      {7929, "L076"}, {7930, "L077"}, {8700, "L077"}, {20000, "L077"},
  };
  // clang-format on
  for (const Sample& s : samples) EXPECT_EQ(show.Row(s.at, 0), s.top_row) << s.at;
  EXPECT_FALSE(show.session.panning()) << "over with the pause";
  EXPECT_EQ(&show.session.Frame(show.screen, 20000, show.scratch), &show.screen);
}

TEST(ViewSessionTest, ThePanWakesAtEachMoveAndEndsWithThePause) {
  Show show(With(false, true));
  show.Type(30);  // 6 rows off: 7 positions over 700 ms
  show.session.PauseAfterPicture(700, 0);
  std::vector<std::uint64_t> wakes;
  std::uint64_t now = 0;
  while (const std::optional<std::uint64_t> next = show.session.NextViewChangeAt(now)) {
    wakes.push_back(*next);
    now = *next;
    ASSERT_LE(wakes.size(), 10u);
  }
  EXPECT_EQ(wakes, (std::vector<std::uint64_t>{100, 200, 300, 400, 500, 600, 700}));
}

TEST(ViewSessionTest, APictureThatFitsOrANewPictureOrPauseModeEndsThePan) {
  Show show(With(false, true));
  show.Type(10);
  show.session.PauseAfterPicture(2000, 0);
  EXPECT_FALSE(show.session.panning()) << "nothing scrolled off";
  show.Type(50);
  show.session.PauseAfterPicture(2000, 0);
  EXPECT_TRUE(show.session.panning());
  show.session.PauseModeChanged(true);
  EXPECT_FALSE(show.session.panning());
  show.session.PauseAfterPicture(2000, 0);
  show.Type(50);
  EXPECT_FALSE(show.session.panning());
  EXPECT_EQ(show.session.store().size(), 26u) << "the last picture's rows only";
}

// ESC lifts a hold on the drawing only while one is there: a paced line carrying a child's
// output, or a music string playing its notes. Then the rest passes at once and the pause
// after that entry, and only that one, is cut; with no hold the key changes nothing.
TEST(ViewSessionTest, EscLiftsAPacedLineAndCutsThePauseAfterIt) {
  enum class EscAt { kNever, kWhileWriting, kAfterTheOutput };
  struct Case {
    const char* name;
    std::uint32_t baud;
    EscAt esc;
    bool music;      // a music string holds the drawing when ESC comes
    bool lifted;     // what LiftHolds answers
    bool pause_cut;  // the pause after the entry
  };
  // clang-format off
  const Case cases[] = {
      {"no option, ESC while the child writes", 0,    EscAt::kWhileWriting,   false, false, false},
      {"paced, no ESC",                         2400, EscAt::kNever,          false, false, false},
      {"paced, ESC while the child writes",     2400, EscAt::kWhileWriting,   false, true,  true},
      {"paced, ESC once all was taken",         2400, EscAt::kAfterTheOutput, false, false, false},
      {"a music string holds, ESC",             0,    EscAt::kWhileWriting,   true,  true,  true},
      {"paced and music, ESC",                  2400, EscAt::kWhileWriting,   true,  true,  true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewOptions options;
    options.baud = c.baud;
    options.pan = true;
    Show show(options);
    show.Type(40);  // 16 rows for the pan
    show.session.ChildStarts(1000);
    EXPECT_EQ(show.session.Held(), c.baud != 0);
    bool lifted = false;
    if (c.esc == EscAt::kWhileWriting) lifted = show.session.LiftHolds(c.music);
    if (lifted) {
      EXPECT_FALSE(show.session.Held());
      EXPECT_EQ(show.session.line().Allowance(1000), std::numeric_limits<std::size_t>::max())
          << "the rest passes at once";
    }
    show.session.ChildEnds();
    EXPECT_FALSE(show.session.Held()) << "nothing holds a picture that is drawn";
    if (c.esc == EscAt::kAfterTheOutput) lifted = show.session.LiftHolds();
    EXPECT_EQ(lifted, c.lifted);
    show.session.PauseAfterPicture(5000, 2000);
    EXPECT_EQ(show.session.pause_cut(), c.pause_cut);
    EXPECT_EQ(show.session.panning(), !c.pause_cut) << "a cut pause has nothing to pan over";
    show.session.PauseOver();
    EXPECT_FALSE(show.session.pause_cut()) << "once the show went past it";
    show.session.PictureStarts();
    show.session.ChildStarts(9000);
    show.session.ChildEnds();
    show.session.PauseAfterPicture(5000, 9000);
    EXPECT_FALSE(show.session.pause_cut()) << "the next picture's pause is whole";
  }
}

TEST(ViewSessionTest, PauseModeKeysMoveTheViewAndAnyOtherKeyGoesLive) {
  Show show(With(true, false));
  show.Type(100);
  const std::uint8_t kHome = 128 + 0x47, kEnd = 128 + 0x4F, kPgDn = 128 + 0x51, kPgUp = 128 + 0x49,
                     kSpace = ' ';
  EXPECT_FALSE(show.session.PauseModeKey(kHome)) << "not in pause mode";
  show.session.PauseModeChanged(true);
  struct Step {
    std::uint8_t key;
    bool changed;
    const char* top_row;
  };
  // clang-format off
  const Step steps[] = {
      {kHome, true, "L001"},   {kPgDn, true, "L025"},  {kPgUp, true, "L001"},
      {kPgUp, false, "L001"},  {kEnd, true, "L077"},   {kHome, true, "L001"},
      {kSpace, true, "L077"},  {kSpace, false, "L077"},
  };
  // clang-format on
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(show.session.PauseModeKey(s.key), s.changed);
    EXPECT_EQ(show.Row(0, 0), s.top_row);
  }
  show.session.PauseModeKey(kHome);
  show.session.PauseModeChanged(false);
  EXPECT_TRUE(show.session.view().live()) << "leaving pause mode shows the live screen";
}

}  // namespace
}  // namespace korvelan

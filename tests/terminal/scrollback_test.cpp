// Tall pictures: the rows the console scrolls off the top, the view over the whole picture
// that pause-mode keys move, and the pan schedule over the pause after a picture.
#include "terminal/scrollback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_console.h"
#include "support/screen_rows.h"
#include "vga/console_kit.h"

namespace korvelan {
namespace {

using testing::RowText;

ScreenRow Line(const std::string& text, std::uint8_t attr = 0x07) {
  ScreenRow row;
  row.fill(Cell{' ', attr});
  for (std::size_t i = 0; i < text.size(); ++i) row[i].ch = static_cast<std::uint8_t>(text[i]);
  return row;
}

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string Label(int n) {
  std::string s = "L";
  if (n < 100) s += '0';
  if (n < 10) s += '0';
  return s + std::to_string(n);
}

// A picture of `lines` rows "L001".. typed to the console, each ended by CR LF, with the
// store connected to the kit as the platform connects it.
struct TypedPicture {
  Screen screen;
  ConsoleKit kit{screen};
  DosConsole console{kit};
  Scrollback store;
  explicit TypedPicture(int lines) {
    kit.SetScrollHook([this](std::span<const Cell, kColumns> row) { store.Push(row); });
    for (int n = 1; n <= lines; ++n)
      console.Write("\x1b[1;3" + std::to_string(n % 8) + "m" + Label(n) + "\r\n");
  }
};

TEST(ScrollbackTest, TheConsoleReportsEveryRowThatLeavesTheTop) {
  struct Row {
    int lines;
    std::size_t kept;
  };
  // 24 line ends reach row 25; each one after that scrolls a row off.
  for (const Row row : {Row{1, 0}, Row{24, 0}, Row{25, 1}, Row{30, 6}, Row{100, 76}}) {
    SCOPED_TRACE(row.lines);
    TypedPicture p(row.lines);
    ASSERT_EQ(p.store.size(), row.kept);
    for (std::size_t i = 0; i < row.kept; ++i) {
      const ScreenRow& kept = p.store.row(i);
      std::string text;
      for (const Cell& c : kept) text += static_cast<char>(c.ch);
      EXPECT_EQ(Trimmed(text), Label(static_cast<int>(i) + 1));
      const std::size_t ansi = (i + 1) % 8;  // SGR 3n, in VGA's BGR order
      const std::size_t vga = (ansi & 2) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
      EXPECT_EQ(kept[0].attr, 0x08 | vga) << "colours kept";
    }
  }
}

TEST(ScrollbackTest, TheViewOverTheWholePictureShowsEveryRowInOrder) {
  TypedPicture p(100);  // 76 rows off, L077..L100 on the screen, row 25 blank
  Screen view;
  for (std::size_t top = 0; top <= p.store.size(); ++top) {
    ComposeView(p.store, p.screen, top, kRows, view);
    for (int r = 0; r < kRows && top + r < 100; ++r) {
      ASSERT_EQ(Trimmed(RowText(view, r)), Label(static_cast<int>(top) + r + 1)) << top;
    }
  }
  ComposeView(p.store, p.screen, 1000, kRows, view);
  EXPECT_EQ(view.cells(), p.screen.cells()) << "past the end is the live screen";
  EXPECT_EQ(view.cursor, p.screen.cursor);
}

TEST(ScrollbackTest, ThePauseViewKeepsTheLiveBottomRow) {
  TypedPicture p(40);
  p.kit.FastWrite("PAUSED", 25, 1, 0x1F);
  Screen view;
  ComposeView(p.store, p.screen, 0, ScrollView::kViewRows, view);
  EXPECT_EQ(Trimmed(RowText(view, 0)), "L001");
  EXPECT_EQ(Trimmed(RowText(view, 23)), "L024");
  EXPECT_EQ(Trimmed(RowText(view, 24)), "PAUSED");
  EXPECT_EQ(view.at(24, 0).attr, 0x1F);
  EXPECT_FALSE(view.cursor.visible);
}

TEST(ScrollbackTest, TheKitReportsOnlyScrollsOfTheWholeScreenWidthFromTheTop) {
  struct Row {
    const char* name;
    int left, top, right, bottom;
    std::size_t reported;
  };
  const Row rows[] = {{"whole screen", 1, 1, 80, 25, 1},
                      {"rows 1-24", 1, 1, 80, 24, 1},
                      {"from row 2", 1, 2, 80, 25, 0},
                      {"narrower", 1, 1, 79, 25, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Screen screen;
    ConsoleKit kit(screen);
    std::vector<std::string> seen;
    kit.SetScrollHook([&](std::span<const Cell, kColumns> r) {
      seen.push_back(std::string(1, static_cast<char>(r[0].ch)));
    });
    kit.SetWindow(row.left, row.top, row.right, row.bottom);
    kit.Write("T");
    kit.GotoXY(1, row.bottom - row.top + 1);
    kit.Write("\n");
    ASSERT_EQ(seen.size(), row.reported);
    if (!seen.empty()) {
      EXPECT_EQ(seen[0], "T");
    }
  }
}

TEST(ScrollbackTest, TheStoreKeepsTheLast10000RowsAndClearsForTheNextPicture) {
  Scrollback store;
  for (int n = 0; n < 10003; ++n) store.Push(Line(std::to_string(n)));
  ASSERT_EQ(store.size(), Scrollback::kMaxRows);
  EXPECT_EQ(store.dropped(), 3u);
  EXPECT_EQ(store.row(0)[0].ch, '3');
  std::string last;
  for (int i = 0; i < 5; ++i) last += static_cast<char>(store.row(9999)[i].ch);
  EXPECT_EQ(last, "10002");
  store.Clear();
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(store.dropped(), 0u);
  store.Push(Line("new"));
  EXPECT_EQ(store.row(0)[0].ch, 'n');
}

TEST(ScrollbackTest, PauseModeKeysMoveTheView) {
  EXPECT_EQ(ViewMoveForKey(201), ViewMove::kPageUp);
  EXPECT_EQ(ViewMoveForKey(209), ViewMove::kPageDown);
  EXPECT_EQ(ViewMoveForKey(199), ViewMove::kHome);
  EXPECT_EQ(ViewMoveForKey(207), ViewMove::kEnd);
  for (const std::uint8_t other : {200, 208, 203, 205, 32, 27, 13, 0}) {
    EXPECT_FALSE(ViewMoveForKey(other).has_value()) << int{other};
  }

  Scrollback store;
  for (int n = 0; n < 50; ++n) store.Push(Line("r"));
  struct Step {
    ViewMove move;
    std::size_t top;
    bool live;
  };
  using M = ViewMove;
  // clang-format off
  const Step steps[] = {
    {M::kPageDown, 50, true},   // already live
    {M::kPageUp, 26, false},
    {M::kPageUp, 2, false},
    {M::kPageUp, 0, false},     // stops at the first row
    {M::kPageUp, 0, false},
    {M::kPageDown, 24, false},
    {M::kPageDown, 48, false},
    {M::kPageDown, 50, true},   // the last page is the live screen
    {M::kHome, 0, false},
    {M::kEnd, 50, true},
  };
  // clang-format on
  ScrollView view;
  EXPECT_TRUE(view.live());
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    view.Move(s.move, store);
    EXPECT_EQ(view.top(store), s.top);
    EXPECT_EQ(view.live(), s.live);
  }
  view.Move(M::kHome, store);
  view.ToLive();
  EXPECT_TRUE(view.live());
  store.Push(Line("more"));
  EXPECT_EQ(view.top(store), 51u) << "the live view follows the store";

  Scrollback empty;
  ScrollView short_picture;
  short_picture.Move(M::kHome, empty);
  EXPECT_TRUE(short_picture.live()) << "a picture that fits has nothing to move over";
}

// Each position for an equal share of the pause, the final screen for at least its last tenth.
TEST(ScrollbackTest, PanScheduleMovesAtAnEvenPaceFromTheTopToTheFinalScreen) {
  struct Row {
    const char* name;
    std::size_t rows_off;
    std::uint32_t pause;
    std::vector<std::pair<std::uint64_t, std::size_t>> at;  // (ms, top)
  };
  // clang-format off
  const Row rows[] = {
    {"a picture that fits", 0, 2000, {{0, 0}, {1999, 0}, {2000, 0}}},
    {"three rows in two seconds", 3, 2000,
     {{0, 0}, {499, 0}, {500, 1}, {999, 1}, {1000, 2}, {1500, 3}, {1999, 3}, {2000, 3}, {9999, 3}}},
    {"more rows than milliseconds: the last tenth on the final screen", 100, 10,
     {{0, 0}, {1, 11}, {5, 55}, {8, 88}, {9, 100}, {10, 100}}},
    {"no pause at all", 40, 0, {{0, 40}}},
    {"a pause longer than the kit's delay", 10000, 200000,
     {{0, 0}, {17, 0}, {18, 1}, {90000, 5000}, {179999, 9999}, {180000, 10000}, {200000, 10000}}},
    {"600 rows in ten seconds: the final screen the last second", 600, 10000,
     {{0, 0}, {14, 0}, {15, 1}, {4500, 300}, {8999, 599}, {9000, 600}, {9999, 600}}},
    {"the longest pause over the largest store", 10000, 0xFFFFFFFFu,
     {{0, 0}, {0xFFFFFFFEu, 10000}, {0xFFFFFFFFu, 10000}}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PanSchedule pan(row.rows_off, row.pause);
    for (const auto& [ms, top] : row.at) EXPECT_EQ(pan.TopAt(ms), top) << ms;
  }
}

TEST(ScrollbackTest, PanScheduleNamesTheMomentOfEachStep) {
  for (const auto& [rows_off, pause] : std::vector<std::pair<std::size_t, std::uint32_t>>{
           {3, 2000}, {7, 1000}, {100, 10}, {1, 1}, {600, 10000}, {50, 997}}) {
    SCOPED_TRACE(::testing::Message() << rows_off << " rows over " << pause << " ms");
    const PanSchedule pan(rows_off, pause);
    std::uint64_t t = 0;
    std::size_t shown = pan.TopAt(0);
    // A pause of 1 ms is all last tenth: the final screen from the start.
    EXPECT_EQ(shown, pause > 1 ? 0u : rows_off);
    int steps = 0;
    while (const auto next = pan.NextChangeAfter(t)) {
      ASSERT_GT(*next, t);
      ASSERT_EQ(pan.TopAt(*next - 1), shown) << "nothing changes before the moment named";
      ASSERT_GT(pan.TopAt(*next), shown);
      t = *next;
      shown = pan.TopAt(t);
      ASSERT_LE(++steps, static_cast<int>(rows_off));
    }
    EXPECT_EQ(shown, rows_off) << "rests on the final screen";
    EXPECT_LE(t, pause - (pause + 9) / 10) << "for at least the pause's last tenth";
  }
}

}  // namespace
}  // namespace korvelan

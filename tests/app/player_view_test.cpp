// The show over the test double with the port's view options: the pace of a picture's
// bytes over virtual time, the pan during the pause after a tall picture, and the view that
// pause-mode keys move.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/player.h"
#include "app/settings.h"
#include "console/keyboard.h"
#include "support/fake_platform.h"
#include "support/tall_picture.h"

namespace korvelan {
namespace {

constexpr std::uint16_t kHomeW = 0x4700, kPgDnW = 0x5100, kX = 0x2D78, kSpaceW = 0x3920,
                        kEscW = 0x011B;

std::string Tall(int lines) { return testing::TallPicture(lines); }

std::string Trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// A show of pictures with these contents ("P1.ANS", ...), each typed by a child that
// writes the file through the double.
struct ViewShow {
  testing::TempDir dir;
  testing::FakePlatform dos{dir.path()};

  ViewShow(const ViewOptions& options, const std::vector<std::string>& pictures,
           std::uint32_t delay_ms) {
    dos.SetViewOptions(options);
    TheSettings = Settings{};
    ReadKeyFn = &ReadKeyCode;
    TheSettings.SlideDelayMs = delay_ms;
    TheSettings.ContinuousMode = true;  // round the ring until ESC
    TheSettings.StartDirectory = dos.CurrentDirectory().view();
    ClearPlaylist(ThePlaylist);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const std::string name = "P" + std::to_string(i + 1) + ".ANS";
      dir.Write(name, pictures[i]);
      EXPECT_TRUE(AddToPlaylist(ThePlaylist, name, 0));
    }
    CloseRing(ThePlaylist);
    dos.on_execute = [this](testing::FakePlatform& d, const testing::RunRecord& r) {
      std::ifstream in(dir.path() + "/" + r.parameters.substr(8), std::ios::binary);
      d.ChildWrites(std::string(std::istreambuf_iterator<char>(in), {}));
      return DosError::kNone;
    };
  }
  // Plays until the show ends by ESC (the test's last key); false if it never did.
  bool Play() {
    try {
      PlayShow();
    } catch (const testing::ProgramEnded&) {
      return true;
    }
    return false;
  }
  std::uint64_t NoteAt(const std::string& what, int nth = 0) const {
    for (const auto& [at, note] : dos.notifications()) {
      if (note == what && nth-- == 0) return at;
    }
    ADD_FAILURE() << "no " << what;
    return 0;
  }
};

TEST(PlayerViewTest, ThePictureTakesItsTimeOverTheLineAndThePauseStartsAfterItsLastByte) {
  struct Row {
    std::uint32_t baud;
    std::uint64_t ms;  // the line's time for 4,800 bytes
  };
  for (const Row r : {Row{0, 0}, Row{9600, 5000}, Row{2400, 20000}, Row{1000000, 48}}) {
    SCOPED_TRACE(r.baud);
    ViewOptions o;
    o.baud = r.baud;
    const std::string picture = "\x1b[2J" + std::string(4796, 'x');
    ASSERT_EQ(picture.size(), 4800u);
    ViewShow show(o, {picture, "second"}, 2000);
    show.dos.KeyAt(r.ms + 2000 + 100, kEscW);
    ASSERT_TRUE(show.Play());
    const std::uint64_t pause = show.NoteAt("pause 2000");
    EXPECT_GE(pause, r.ms);
    EXPECT_LT(pause, r.ms + FramePacer::kFrameIntervalMs) << "within a frame of the line's time";
    EXPECT_EQ(show.NoteAt("picture P2.ANS"), pause + 2000);
  }
}

TEST(PlayerViewTest, HalfWayThroughThePictureOnlyItsFirstHalfIsOnTheScreen) {
  ViewOptions o;
  o.baud = 9600;
  std::string picture = "\x1b[2J";
  for (int r = 0; r < 24; ++r) picture += std::string(78, 'a' + r % 26) + "\r\n";
  ViewShow show(o, {picture}, 2000);
  bool looked = false;
  show.dos.on_execute = [&](testing::FakePlatform& d, const testing::RunRecord&) {
    if (looked) return DosError::kNone;  // the ring's next rounds
    d.ChildWrites(picture.substr(0, picture.size() / 2));
    const std::uint64_t half = d.now();
    EXPECT_NEAR(static_cast<double>(half),
                static_cast<double>(BaudLine::DurationMs(picture.size() / 2, 9600)), 16.0);
    EXPECT_EQ(Trimmed(testing::RowText(d.screen(), 0)), std::string(78, 'a'));
    EXPECT_EQ(Trimmed(testing::RowText(d.screen(), 20)), "") << "not there yet";
    d.ChildWrites(picture.substr(picture.size() / 2));
    EXPECT_EQ(Trimmed(testing::RowText(d.screen(), 20)), std::string(78, 'u'));
    looked = true;
    return DosError::kNone;
  };
  show.dos.KeyAt(6000, kEscW);
  ASSERT_TRUE(show.Play());
  EXPECT_TRUE(looked);
}

TEST(PlayerViewTest, ThePanShowsTheTopEarlyInThePauseAndTheFinalScreenAtItsEnd) {
  ViewOptions o;
  o.pan = true;
  ViewShow show(o, {Tall(100), "\x1b[2Jsecond"}, 7700);  // 76 rows off: 100 ms a row
  show.dos.KeyAt(7700 + 50, kEscW);
  ASSERT_TRUE(show.Play());
  const auto& frames = show.dos.view_frames();
  ASSERT_GE(frames.size(), 77u);
  EXPECT_EQ(frames.front(),
            (std::pair<std::uint64_t, std::string>{100, "L002" + std::string(76, ' ')}));
  EXPECT_EQ(Trimmed(frames[37].second), "L039");
  EXPECT_EQ(frames.back().first, 7700u);
  EXPECT_EQ(Trimmed(frames.back().second), "L077") << "the final screen";
  EXPECT_EQ(Trimmed(testing::RowText(show.dos.ViewFrame(), 0)), "second")
      << "the next picture live";
}

TEST(PlayerViewTest, WithoutThePanAPauseDrawsNoViewOfItsOwn) {
  ViewShow show(ViewOptions{}, {Tall(100), "second"}, 7700);
  show.dos.KeyAt(7700 + 50, kEscW);
  ASSERT_TRUE(show.Play());
  EXPECT_TRUE(show.dos.view_frames().empty());
  EXPECT_EQ(show.dos.view().store().size(), 0u) << "no rows kept";
}

// What the host would draw while the show waits for each key: the top row and the bottom one.
std::vector<std::string> g_shown;
std::uint8_t ReadKeyLooking() {
  auto& dos = static_cast<testing::FakePlatform&>(Dos());
  const Screen& frame = dos.ViewFrame();
  const bool pause_line = testing::RowText(frame, 24).find("Spacebar") != std::string::npos;
  g_shown.push_back(Trimmed(testing::RowText(frame, 0)) + (pause_line ? " | pause line" : ""));
  return ReadKeyCode();
}

TEST(PlayerViewTest, InPauseModeHomeShowsTheFirstRowsAndSpaceTheLiveScreen) {
  for (const bool scrollback : {false, true}) {
    SCOPED_TRACE(scrollback);
    ViewOptions o;
    o.scrollback = scrollback;
    ViewShow show(o, {Tall(100), "\x1b[2Jsecond"}, 2000);
    ReadKeyFn = &ReadKeyLooking;
    g_shown.clear();
    // The pause ends at 2000; pause mode then reads the keys.
    for (const auto& [at, word] : std::vector<std::pair<std::uint64_t, std::uint16_t>>{
             {1000, kX}, {2500, kHomeW}, {2600, kPgDnW}, {2700, kSpaceW}, {6000, kEscW}}) {
      show.dos.KeyAt(at, word);
    }
    ASSERT_TRUE(show.Play());
    // Read while waiting: the key that pauses, Home, PgDn, SPACE, and the ESC that ends the
    // show during the first picture's next round.
    const std::vector<std::string> expect =
        scrollback ? std::vector<std::string>{"L077", "L077 | pause line", "L001 | pause line",
                                              "L025 | pause line", "L077"}
                   : std::vector<std::string>{"L077", "L077 | pause line", "L077 | pause line",
                                              "L077 | pause line", "L077"};
    EXPECT_EQ(g_shown, expect);
  }
}

}  // namespace
}  // namespace korvelan

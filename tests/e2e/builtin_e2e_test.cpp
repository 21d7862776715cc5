// The built-in TYPE against the interpreter on a pseudo-terminal: every corpus picture through
// both, the screens a user sees compared with the screens the file's bytes make.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "platform/dos_console.h"
#include "support/corpus.h"
#include "support/fake_platform.h"
#include "terminal/renderer.h"

namespace korvelan::testing {
namespace {

namespace fs = std::filesystem;

long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// What is written before each picture: the driver's colours and a blank screen, so that the
// picture starts from a screen the test knows.
constexpr std::string_view kReset = "\x1b[0m\x1b[2J\x1b[1;1H";

// A terminal cell as libvterm shows it, in one word: the character and both colours.
using Look = std::array<std::uint32_t, 3>;
using Grid = std::vector<Look>;

std::uint32_t Packed(const SeenColour& c) {
  if (c.is_default) return 0xFF000000u;
  if (c.indexed) return 0xFE000000u | static_cast<std::uint32_t>(c.index);
  return static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

Grid GridOf(const VtermScreen& v) {
  Grid grid;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const SeenCell cell = v.Cell(r, c);
      grid.push_back({static_cast<std::uint32_t>(cell.ch), Packed(cell.fg), Packed(cell.bg)});
    }
  }
  return grid;
}

// How the viewer's renderer and libvterm show each character and each attribute, in both
// phases of the blink: learnt once by rendering every one of them, so that a DOS screen can
// be compared with a terminal's in a few lookups a cell.
class Looks {
 public:
  Looks() {
    Screen chars, attrs;
    for (int i = 0; i < 256; ++i) {
      chars.cells()[i] = Cell{static_cast<std::uint8_t>(i), 7};
      attrs.cells()[i] = Cell{'A', static_cast<std::uint8_t>(i)};
    }
    const Grid c = Seen(chars, true), on = Seen(attrs, true), off = Seen(attrs, false);
    for (int i = 0; i < 256; ++i) {
      ch_[i] = c[i][0];
      fg_[1][i] = on[i][1];
      fg_[0][i] = off[i][1];
      bg_[i] = on[i][2];
    }
  }
  // The terminal's look of `screen` with the blink in `phase_on`.
  Grid Of(const Screen& screen, bool phase_on) const {
    Grid grid(kCells);
    for (int i = 0; i < kCells; ++i) {
      const Cell cell = screen.cells()[i];
      grid[i] = {ch_[cell.ch], fg_[phase_on][cell.attr], bg_[cell.attr]};
    }
    return grid;
  }
  bool Matches(const Screen& screen, const Grid& seen) const {
    return Of(screen, true) == seen || Of(screen, false) == seen;
  }
  // Where `seen` first differs from `screen` (in the blink's on phase), for a failure.
  std::string FirstDifference(const Screen& screen, const Grid& seen) const {
    const Grid want = Of(screen, true);
    for (int i = 0; i < kCells; ++i) {
      if (want[i] == seen[i]) continue;
      char text[160];
      std::snprintf(text, sizeof text,
                    "row %d column %d: U+%04X %06X on %06X where U+%04X %06X on %06X is due",
                    i / kColumns + 1, i % kColumns + 1, seen[i][0], seen[i][1], seen[i][2],
                    want[i][0], want[i][1], want[i][2]);
      return text;
    }
    return "no difference";
  }

 private:
  static Grid Seen(const Screen& screen, bool phase_on) {
    Renderer renderer(ColorMode::kTrueColor);
    std::string out;
    renderer.Render(screen, true, phase_on, out);
    VtermScreen v(kRows, kColumns);
    v.Feed(out);
    return GridOf(v);
  }
  std::array<std::uint32_t, 256> ch_{}, bg_{};
  std::array<std::array<std::uint32_t, 256>, 2> fg_{};
};

// The DOS screen after each prefix of a picture, one byte more at a time.
class Prefixes {
 public:
  explicit Prefixes(std::string bytes) : bytes_(std::move(bytes)) { console_.Write(kReset); }
  // Moves on from the prefix it stands at to the first one whose screen looks like `seen`;
  // false when no prefix from there on does.
  bool AdvanceTo(const Grid& seen, const Looks& looks) {
    for (;;) {
      if (looks.Matches(screen_, seen)) return true;
      if (at_ == bytes_.size()) return false;
      console_.Write(std::string_view(bytes_).substr(at_++, 1));
    }
  }
  std::size_t at() const { return at_; }

 private:
  std::string bytes_;
  Screen screen_;
  ConsoleKit kit_{screen_};
  DosConsole console_{kit_};
  std::size_t at_ = 0;
};

Screen WholePicture(const std::string& typed) {
  Screen screen;
  ConsoleKit kit(screen);
  DosConsole console(kit);
  console.Write(kReset);
  console.Write(typed);
  return screen;
}

// One picture shown by the viewer, after kReset, with a long pause after it.
struct PictureRun {
  std::string name;   // the corpus file
  std::string typed;  // what TYPE gives of it
  bool builtin = true;
  Screen whole;  // the screen the whole picture makes
  std::unique_ptr<PtySession> session;
  bool started = false;
  long started_at = 0;
  long last_bytes = 0;
  std::size_t seen_until = 0;  // the output taken into `frames`
  std::vector<Grid> frames;    // the terminal after each burst of output
  bool done = false;
  std::string failure;
};

// Shows the pictures of `runs` in a few viewers at a time, each in a folder of its own, until
// each one's terminal shows the screen of its whole picture (or a timeout passes). With
// `frames`, the terminal is kept after every burst of output (a burst is over when nothing
// more came for a few milliseconds; the viewer draws a frame at most every 16 ms).
void ShowAll(std::vector<PictureRun>& runs, const std::vector<std::string>& options, bool frames,
             const Looks& looks) {
  constexpr std::size_t kAtOnce = 8;
  constexpr long kBurstOverMs = 4;
  constexpr long kTimeoutMs = 10000;
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::size_t next = 0;
  std::vector<PictureRun*> live;
  while (next < runs.size() || !live.empty()) {
    while (next < runs.size() && live.size() < kAtOnce) {
      PictureRun& run = runs[next++];
      run.whole = WholePicture(run.typed);
      auto dir = std::make_unique<TempDir>();
      dir->Write("reset.ans", kReset);
      dir->Write("pic.ans", run.typed);
      // The reset with no pause (65536 is read as 0), then the picture with 30 s.
      dir->Write("show.txt", "RESET.ANS\r\nDELAY 30\r\nPIC.ANS\r\n");
      std::vector<std::string> args = options;
      args.insert(args.end(), {"show.txt", "65536"});
      std::vector<std::string> env;
      // Each run says which path it takes, whatever the suite was started with.
      env.push_back(run.builtin ? "KORVELAN_NO_BUILTIN" : Env("KORVELAN_NO_BUILTIN", "1"));
      run.session = std::make_unique<PtySession>(KORVELAN_BIN, ViewerIn(dir->path(), args, env));
      run.started_at = run.last_bytes = NowMs();
      dirs.push_back(std::move(dir));
      live.push_back(&run);
    }
    std::vector<pollfd> fds;
    for (PictureRun* r : live) fds.push_back({r->session->master_fd(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), 1);
    const long now = NowMs();
    for (std::size_t i = 0; i < live.size(); ++i) {
      PictureRun& r = *live[i];
      PtySession& s = *r.session;
      bool came = false;
      while (s.ReadSome(0)) came = true;
      if (came) r.last_bytes = NowMs();
      if (!r.started) {
        if (s.ScreenHas("Begin Slides")) {
          r.started = true;
          r.seen_until = s.output().size();
          s.Send("\r");
        }
      } else if (now - r.last_bytes >= kBurstOverMs && s.output().size() > r.seen_until) {
        r.seen_until = s.output().size();
        const Grid seen = GridOf(s.screen());
        if (frames) r.frames.push_back(seen);
        r.done = looks.Matches(r.whole, seen);
      }
      if (!r.done && now - r.started_at > kTimeoutMs) {
        r.failure = "the terminal never showed the whole picture's screen: " +
                    looks.FirstDifference(r.whole, GridOf(s.screen()));
        r.done = true;
      }
      if (r.done) {
        s.Signal(SIGTERM);
        s.WaitExit(2000);
        r.session.reset();
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
      }
    }
  }
}

std::vector<PictureRun> CorpusRuns(std::size_t cut = std::string::npos) {
  std::vector<PictureRun> runs;
  const fs::path corpus = KORVELAN_CORPUS;
  for (const std::string& name : CorpusNames(corpus)) {
    const std::string typed = AsTyped(ReadFile(corpus / name)).substr(0, cut);
    for (const bool builtin : {true, false}) {
      PictureRun run;
      run.name = name;
      run.typed = typed;
      run.builtin = builtin;
      runs.push_back(std::move(run));
    }
  }
  return runs;
}

std::string PathName(const PictureRun& r) {
  return r.name + (r.builtin ? " (built-in)" : " (interpreter)");
}

TEST(BuiltinE2eTest, EveryCorpusPictureEndsOnTheSameScreenOnBothPaths) {
  ASSERT_TRUE(CorpusPresent(KORVELAN_CORPUS)) << "the corpus is not at " << KORVELAN_CORPUS;
  const Looks looks;
  std::vector<PictureRun> runs = CorpusRuns();
  ASSERT_GE(runs.size(), 2u * 100u);
  ShowAll(runs, {}, false, looks);
  for (const PictureRun& r : runs) EXPECT_EQ(r.failure, "") << PathName(r);
}

// At 9600 bits per second a picture is drawn as it comes: each frame is the screen after some
// prefix of the file, and the prefixes grow. The first 600 bytes of each picture, so that a
// run takes well under a second.
TEST(BuiltinE2eTest, EveryFrameOnAPacedLineIsTheScreenOfAGrowingPrefix) {
  ASSERT_TRUE(CorpusPresent(KORVELAN_CORPUS)) << "the corpus is not at " << KORVELAN_CORPUS;
  const Looks looks;
  std::vector<PictureRun> runs = CorpusRuns(600);
  ShowAll(runs, {"--baud=9600"}, true, looks);
  std::size_t frames = 0;
  for (const PictureRun& r : runs) {
    SCOPED_TRACE(PathName(r));
    EXPECT_EQ(r.failure, "");
    Prefixes prefixes(r.typed);
    for (std::size_t f = 0; f < r.frames.size(); ++f) {
      ASSERT_TRUE(prefixes.AdvanceTo(r.frames[f], looks))
          << "frame " << f << " of " << r.frames.size() << " is the screen of no prefix from byte "
          << prefixes.at() << " on";
    }
    frames += r.frames.size();
  }
  // The line drew them as they came: several frames a picture, not one.
  EXPECT_GT(frames, runs.size() * 3);
}

// The interpreter's path starts a process for each picture, the built-in none: a big picture
// on a slow line keeps the interpreter writing while the test looks.
TEST(BuiltinE2eTest, OnlyTheInterpreterPathStartsAProcess) {
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "\x1b[1;3" + std::to_string(i % 8) + "mrow\r\n";
  for (const bool builtin : {true, false}) {
    SCOPED_TRACE(builtin ? "built-in" : "interpreter");
    TempDir dir;
    dir.Write("big.ans", big);
    dir.Write("show.txt", "BIG.ANS\r\n");
    std::vector<std::string> env;
    env.push_back(builtin ? "KORVELAN_NO_BUILTIN" : Env("KORVELAN_NO_BUILTIN", "1"));
    PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"--baud=9600", "show.txt", "1"}, env));
    ASSERT_TRUE(s.WaitForText("Begin Slides"));
    s.Send("\r");
    // Looked for until the interpreter's child shows (a loaded machine is slow to start it),
    // and on the built-in's path from the Enter on, through the typing and 1.5 s of it.
    bool child_seen = false;
    bool typing = false;
    long watch_until = 0;
    const long deadline = NowMs() + 30000;
    while (NowMs() < deadline && !child_seen && !(builtin && typing && NowMs() >= watch_until)) {
      s.Pump(20);
      child_seen = !ChildrenOf(s.pid(), "korvelan-cmd").empty();
      if (!typing && s.ScreenHas("row")) {
        typing = true;
        watch_until = NowMs() + 1500;
      }
    }
    EXPECT_EQ(child_seen, !builtin);
    EXPECT_TRUE(typing || s.WaitForText("row", 30000)) << "the picture is being typed";
  }
}

// The letters `v` shows of the slow picture's filler.
std::size_t Filler(const VtermScreen& v) {
  std::size_t n = 0;
  for (int r = 0; r < kRows; ++r) {
    const std::string row = v.RowText(r);
    n += static_cast<std::size_t>(std::count(row.begin(), row.end(), 'z'));
  }
  return n;
}

// Ctrl+C ends the typing at once on either path: nothing more of the file is drawn, and the
// show goes on. A short picture is all written by the interpreter (which has then ended)
// long before the line has carried it; a long one still keeps it writing.
TEST(BuiltinE2eTest, CtrlCEndsThePictureAtOnceOnBothPaths) {
  for (const std::size_t filler : {std::size_t{600}, std::size_t{20000}}) {  // 2.5 s, 70 s
    for (const bool builtin : {true, false}) {
      SCOPED_TRACE(std::to_string(filler) + (builtin ? " built-in" : " interpreter"));
      TempDir dir;
      dir.Write("slow.ans", "\x1b[2J" + std::string(filler, 'z') + "\x1b[1;1HFINISHED");
      dir.Write("after.ans", "\x1b[5;1HAFTER");
      dir.Write("show.txt", "slow.ans\r\nafter.ans\r\n");
      std::vector<std::string> env;
      env.push_back(builtin ? "KORVELAN_NO_BUILTIN" : Env("KORVELAN_NO_BUILTIN", "1"));
      PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"--baud=2400", "show.txt", "300"}, env));
      ASSERT_TRUE(s.WaitForText("Press ENTER"));
      s.Send("\r");
      ASSERT_TRUE(s.WaitForText("zzzz"));
      s.Pump(300);  // the interpreter has written all of a short picture by now
      const std::size_t before = Filler(s.screen());
      s.Send("\x03");
      const long sent = NowMs();
      ASSERT_TRUE(s.WaitForText("AFTER", 3000));
      EXPECT_LT(NowMs() - sent, 1500) << "the pause of 300 ms follows at once";
      EXPECT_FALSE(s.ScreenHas("FINISHED")) << "the rest of the file is not typed";
      // What the line carried while the key was on its way, no more.
      EXPECT_LE(Filler(s.screen()), before + 60) << "from " << before << " letters";
      s.Send("\x1b");
      EXPECT_EQ(s.WaitExit(), 0);
    }
  }
}

}  // namespace
}  // namespace korvelan::testing

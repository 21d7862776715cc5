// --pixels in real graphics terminals: the viewer runs inside xterm (sixel, as a VT340) and
// kitty (its graphics protocol) on a virtual X display, and a screenshot of the display is
// compared with the test's own drawing of the screen the viewer shows (support/
// vga_reference.h: the console font, the four redrawn glyphs, the palette), found in the
// screenshot at the scale the viewer chose. Where a terminal cannot start, the test fails
// and says why. Detection is also tried on a pseudo-terminal that answers as the test says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "platform/dos_console.h"
#include "support/vga_reference.h"
#include "vga/console_kit.h"
#include "vga/cp437.h"

namespace korvelan::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kDisplayWidth = 1600, kDisplayHeight = 1000;

long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child in a process group of its own, killed with the group at the end.
class Process {
 public:
  Process() = default;
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd = "", int keep_fd = -1) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setpgid(0, 0);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keep_fd) ::close(fd);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  Process(Process&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  Process& operator=(Process&& o) noexcept {
    std::swap(pid_, o.pid_);
    return *this;
  }
  ~Process() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Xvfb on a display it picks itself.
class XDisplay {
 public:
  XDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) {
      error_ = "no pipe for Xvfb";
      return;
    }
    server_ =
        Process({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0",
                 std::to_string(kDisplayWidth) + "x" + std::to_string(kDisplayHeight) + "x24"},
                {}, "", fds[1]);
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c;
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not start (the package xvfb is needed): no display number within 10 s";
      return;
    }
    name_ = ":" + number;
  }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  std::string Env() const { return "DISPLAY=" + name_; }

  // The whole display as RGB, through ImageMagick's import.
  std::vector<std::uint8_t> Shot(const fs::path& dir) const {
    const fs::path file = dir / "shot.rgb";
    const std::string command =
        "import -display " + name_ + " -window root -depth 8 rgb:" + file.string() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    const std::string bytes = Slurp(file);
    return {bytes.begin(), bytes.end()};
  }
  // The terminal's window resized to `width` x `height` pixels (there is no window manager:
  // the window takes the size at once and the terminal sees a new size of its own).
  void ResizeTerminal(int width, int height) const {
    const std::string command =
        "DISPLAY=" + name_ + " xdotool search --onlyvisible --class 'xterm|kitty' windowsize %@ " +
        std::to_string(width) + " " + std::to_string(height) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xdotool could not resize the terminal";
  }
  // A key through the X test extension, to the window under the pointer.
  void Key(const std::string& key) const {
    const std::string command =
        "DISPLAY=" + name_ + " xdotool mousemove 200 200 key " + key + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xdotool (the package xdotool) failed";
  }

 private:
  Process server_;
  std::string name_;
  std::string error_;
};

// The screen as the viewer draws it: a picture typed to the viewer's own console.
Screen Typed(const std::string& bytes, bool modern = false) {
  Screen screen;
  ConsoleKit kit(screen);
  kit.SetTextAttr(7);
  kit.ClearWindow();
  DosConsole console(kit, false, false, modern);
  console.Write(bytes.substr(0, bytes.find('\x1a')));
  return screen;
}

// The screen as a terminal emulator saw the viewer's text: glyphs back to code page 437, the
// 24-bit colours back to the VGA's (there is no blinking on the start screen).
Screen FromText(const VtermScreen& seen) {
  static constexpr int kRgb[16][3] = {
      {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
      {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
      {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
  auto index = [](const SeenColour& c, int fallback) {
    if (c.is_default) return fallback;
    for (int i = 0; i < 16; ++i) {
      if (c.r == kRgb[i][0] && c.g == kRgb[i][1] && c.b == kRgb[i][2]) return i;
    }
    return fallback;
  };
  Screen screen;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const SeenCell cell = seen.Cell(row, col);
      std::uint8_t ch = ' ';
      for (int c = 0; c < 256; ++c) {
        if (Cp437Utf8(static_cast<std::uint8_t>(c)) == Utf8(cell.ch == 0 ? U' ' : cell.ch)) {
          ch = static_cast<std::uint8_t>(c);
          break;
        }
      }
      if (cell.ch == 0 || cell.ch == U' ') ch = ' ';
      const int fg = index(cell.fg, 7), bg = index(cell.bg, 0);
      screen.at(row, col) = Cell{ch, static_cast<std::uint8_t>(fg | bg << 4)};
    }
  }
  return screen;
}

// The test's own drawing of `screen`, scaled, in the colours the terminal can show.
struct Drawing {
  int width = 0, height = 0;
  std::vector<std::array<std::uint8_t, 3>> pixels;
  const std::array<std::uint8_t, 3>& at(int x, int y) const { return pixels[y * width + x]; }
};

Drawing Draw(const VgaReference& ref, const Screen& screen, int cell_width, bool on_phase,
             int scale, bool sixel) {
  Drawing d;
  d.width = kColumns * cell_width * scale;
  d.height = kRows * 16 * scale;
  d.pixels.resize(static_cast<std::size_t>(d.width) * d.height);
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      const int ux = x / scale, uy = y / scale;
      std::array<std::uint8_t, 3> p = ref.Pixel(screen.at(uy / 16, ux / cell_width),
                                                ux % cell_width, uy % 16, cell_width, on_phase);
      // A sixel colour register holds whole percentages; xterm makes a percentage 16 bits and
      // shows their high byte (88% is E1h, 25% is 3Fh).
      if (sixel) {
        for (std::uint8_t& v : p) {
          const int percent = (v * 100 + 127) / 255;
          v = static_cast<std::uint8_t>(percent * 65535 / 100 >> 8);
        }
      }
      d.pixels[static_cast<std::size_t>(y) * d.width + x] = p;
    }
  }
  return d;
}

// Where `drawing` stands in the shot, pixel for pixel; nothing when it is nowhere.
std::optional<std::pair<int, int>> Find(const std::vector<std::uint8_t>& shot,
                                        const Drawing& drawing) {
  if (shot.size() != std::size_t(kDisplayWidth) * kDisplayHeight * 3) return std::nullopt;
  auto at = [&](int x, int y) {
    const std::size_t i = (std::size_t(y) * kDisplayWidth + x) * 3;
    return std::array<std::uint8_t, 3>{shot[i], shot[i + 1], shot[i + 2]};
  };
  std::vector<std::pair<int, int>> samples;
  for (int i = 0; i < 97; ++i) {
    samples.push_back({(i * 7919) % drawing.width, (i * 104729) % drawing.height});
  }
  for (int oy = 0; oy + drawing.height <= kDisplayHeight && oy < 300; ++oy) {
    for (int ox = 0; ox + drawing.width <= kDisplayWidth && ox < 400; ++ox) {
      bool maybe = true;
      for (const auto& [x, y] : samples) {
        if (at(ox + x, oy + y) != drawing.at(x, y)) {
          maybe = false;
          break;
        }
      }
      if (!maybe) continue;
      bool all = true;
      for (int y = 0; y < drawing.height && all; ++y) {
        for (int x = 0; x < drawing.width && all; ++x) all = at(ox + x, oy + y) == drawing.at(x, y);
      }
      if (all) return std::make_pair(ox, oy);
    }
  }
  return std::nullopt;
}

enum class Kind { kXterm, kKitty, kPlainXterm };

class GraphicsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvelan-graphics-" + std::to_string(::getpid()) + "-" + std::to_string(NowMs()));
    fs::create_directories(dir_);
    ref_ = VgaReference::Load();
    ASSERT_EQ(ref_.error, "");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // The viewer with `args` in a terminal of `kind`; its standard error goes to a file. With
  // `linger`, the terminal stays open for a while after the viewer has ended.
  void Start(Kind kind, const std::vector<std::string>& args, bool linger = false) {
    ASSERT_EQ(display_.error(), "");
    // The viewer asks the terminal as soon as it waits for a key, and gives it 200 ms to
    // answer: a terminal just started on a busy machine can take longer than that for its
    // first answer, so the shell first asks for the device attributes itself and waits (up
    // to 20 s) until the whole answer, which ends in `c`, has come back.
    std::string command = std::string(
                              "unset COMSPEC; stty raw -echo min 0 time 1; printf '\\033[c'; "
                              "n=0; while [ $n -lt 200 ]; do b=$(dd bs=1 count=1 2>/dev/null); "
                              "[ \"$b\" = c ] && break; n=$((n+1)); done; stty sane; ") +
                          (linger ? "" : "exec ") + KORVELAN_BIN;
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>" + (dir_ / "stderr").string();
    if (linger) command += "; sleep 60";
    std::vector<std::string> argv;
    switch (kind) {
      case Kind::kXterm:
        // Sixel images as large as the display (xterm's own limit is 1000x1000 pixels): a
        // window made larger may take the screen at scale 2.
        argv = {"xterm",     "-ti",        "vt340", "-xrm", "XTerm*maxGraphicSize: 1600x1000",
                "-geometry", "130x36+0+0", "-e",    "sh",   "-c",
                command};
        break;
      case Kind::kPlainXterm:
        argv = {"xterm", "-geometry", "130x36+0+0", "-e", "sh", "-c", command};
        break;
      case Kind::kKitty:
        argv = {"kitty",
                "--config",
                "NONE",
                "-o",
                "initial_window_width=" + std::to_string(kitty_window_.first),
                "-o",
                "initial_window_height=" + std::to_string(kitty_window_.second),
                "-o",
                "remember_window_size=no",
                "sh",
                "-c",
                command};
        break;
    }
    terminal_ = Process(argv, {display_.Env(), "LIBGL_ALWAYS_SOFTWARE=1"}, dir_.string());
  }

  // Screenshots until `screen` shows (in `phase`) at some whole scale, for up to `ms`.
  std::optional<std::pair<int, int>> WaitForScreen(const Screen& screen, bool sixel, int cell_width,
                                                   bool phase, int ms = 60000,
                                                   const std::vector<int>& scales = {1, 2}) {
    std::string why;
    auto where = SeekScreen(screen, sixel, cell_width, phase, ms, scales, why);
    if (!where) ADD_FAILURE() << why;
    return where;
  }

  // The viewer started as Start does, until its start screen shows. The viewer gives the
  // terminal 200 ms to answer its first query; a terminal starved by a loaded machine can miss
  // that, and the viewer then rightly draws text and says so when it ends. Only such a start
  // is made again (three tries in all); any other failure is the test's at once.
  bool StartShowing(Kind kind, const std::vector<std::string>& args, const Screen& start,
                    bool sixel, int cell_width, bool linger = false,
                    const std::vector<int>& scales = {1, 2}) {
    for (int attempt = 1;; ++attempt) {
      Start(kind, args, linger);
      std::string why;
      if (SeekScreen(start, sixel, cell_width, true, 60000, scales, why)) return true;
      if (attempt == 3 || why.find("did not answer within 200 ms") == std::string::npos) {
        ADD_FAILURE() << "the start screen never showed (try " << attempt << "): " << why;
        return false;
      }
      std::fprintf(stderr, "the terminal answered late on try %d; starting it again\n", attempt);
    }
  }

  std::optional<std::pair<int, int>> SeekScreen(const Screen& screen, bool sixel, int cell_width,
                                                bool phase, int ms, const std::vector<int>& scales,
                                                std::string& why) {
    std::vector<Drawing> drawings;
    for (const int scale : scales) {
      drawings.push_back(Draw(ref_, screen, cell_width, phase, scale, sixel));
    }
    const long end = NowMs() + ms;
    while (NowMs() < end) {
      const std::vector<std::uint8_t> shot = display_.Shot(dir_);
      for (const Drawing& d : drawings) {
        if (auto where = Find(shot, d)) {
          SaveShot(*where, d);
          return where;
        }
      }
      if (!terminal_.running()) {
        why = "the terminal ended; the viewer said: " + Slurp(dir_ / "stderr");
        return std::nullopt;
      }
      ::usleep(100 * 1000);
    }
    // Why it never showed: the viewer says, once it has ended, whether it drew text instead.
    for (int i = 0; i < 300 && terminal_.running(); ++i) {
      if (i % 50 == 0) display_.Key("Escape");
      if (Slurp(dir_ / "stderr").find("korvelan:") != std::string::npos) break;
      ::usleep(100 * 1000);
    }
    why = "the screen did not show within " + std::to_string(ms) +
          " ms; the viewer said: " + Slurp(dir_ / "stderr");
    return std::nullopt;
  }

  // With KORVELAN_SCREENSHOTS=DIR, the shot that matched goes to DIR/<test>.png, a margin of
  // the terminal around the picture (the README's screenshots are made so).
  void SaveShot(std::pair<int, int> where, const Drawing& d) const {
    const char* into = std::getenv("KORVELAN_SCREENSHOTS");
    if (into == nullptr) return;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '-' : c;
    const int x = std::max(0, where.first - 24), y = std::max(0, where.second - 24);
    const std::string command =
        "convert -size " + std::to_string(kDisplayWidth) + "x" + std::to_string(kDisplayHeight) +
        " -depth 8 rgb:" + (dir_ / "shot.rgb").string() + " -crop " + std::to_string(d.width + 48) +
        "x" + std::to_string(d.height + 48) + "+" + std::to_string(x) + "+" + std::to_string(y) +
        " " + into + "/" + name + ".png";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The start screen as the viewer draws it in text, read from a pseudo-terminal.
  Screen StartScreen(const std::vector<std::string>& args) {
    PtySession text(KORVELAN_BIN, ViewerIn(dir_.string(), args));
    EXPECT_TRUE(text.WaitForText("Press"));
    text.Pump(200);
    return FromText(text.screen());
  }

  fs::path dir_;
  std::pair<int, int> kitty_window_{1000, 700};  // pixels: room for the screen at scale 1
  VgaReference ref_;
  XDisplay display_;
  Process terminal_;
};

// The first rows of a picture, the rows it scrolled off first: what a pan starts on.
Screen TopOf(const std::string& bytes) {
  Screen screen;
  ConsoleKit kit(screen);
  std::vector<std::array<Cell, kColumns>> off;
  kit.SetScrollHook([&](std::span<const Cell, kColumns> row) {
    off.emplace_back();
    std::copy(row.begin(), row.end(), off.back().begin());
  });
  kit.SetTextAttr(7);
  kit.ClearWindow();
  DosConsole console(kit);
  console.Write(bytes.substr(0, bytes.find('\x1a')));
  Screen top;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      top.at(r, c) = r < static_cast<int>(off.size())
                         ? off[r][c]
                         : screen.at(r - static_cast<int>(off.size()), c);
    }
  }
  return top;
}

std::string Corpus(const std::string& name) { return Slurp(fs::path(KORVELAN_CORPUS) / name); }

// A picture of our own, taller than the screen: numbered rows in changing colours.
std::string Tall(int rows) {
  std::string s = "\x1b[0m\x1b[2J";
  for (int r = 1; r <= rows; ++r) {
    s += "\x1b[" + std::to_string(30 + r % 8) + ";4" + std::to_string(r % 8) + "mrow " +
         std::to_string(r) + " \xDB\xDB\xB0\xB1\xB2\x1b[0m";
    if (r < rows) s += "\r\n";
  }
  return s;
}

class TerminalTest : public GraphicsE2eTest, public ::testing::WithParamInterface<Kind> {
 protected:
  bool sixel() const { return GetParam() == Kind::kXterm; }
};

// The start screen (title bar and prompt), then a corpus picture that blinks, in both phases.
TEST_P(TerminalTest, ThePromptsAndACorpusPictureInBothBlinkPhases) {
  const std::string picture = "\x1b[0m\x1b[2J" + Corpus("us-candles.ans");
  Write("candles.ans", picture);
  Write("show.txt", "candles.ans\r\n");
  const Screen start = StartScreen({"show.txt", "30000"});
  ASSERT_TRUE(StartShowing(GetParam(), {"--pixels", "show.txt", "30000"}, start, sixel(), 9));
  display_.Key("Return");
  const Screen typed = Typed(picture);
  EXPECT_TRUE(WaitForScreen(typed, sixel(), 9, true, 30000)) << "blink phase on";
  EXPECT_TRUE(WaitForScreen(typed, sixel(), 9, false, 30000)) << "blink phase off";
  display_.Key("Escape");
  EXPECT_EQ(Slurp(dir_ / "stderr"), "");
}

// iCE colours from the picture's SAUCE record, at 8 pixels a cell.
TEST_P(TerminalTest, AnIcePictureWithSauceAtEightPixels) {
  const std::string picture = "\x1b[0m\x1b[2J" + Corpus("bs-ansilove.ans");
  Write("ice.ans", picture);
  Write("show.txt", "ice.ans\r\n");
  const Screen start = StartScreen({"show.txt", "30000"});
  ASSERT_TRUE(StartShowing(GetParam(),
                           {"--pixels", "--sauce", "--font-width=8", "show.txt", "30000"}, start,
                           sixel(), 8));
  display_.Key("Return");
  ref_.ice = true;
  EXPECT_TRUE(WaitForScreen(Typed(picture), sixel(), 8, true, 30000));
}

// With --pan, the pause after a tall picture starts on its first rows.
TEST_P(TerminalTest, ATallPicturePannedFromItsTop) {
  const std::string picture = Tall(31);  // six rows more than the screen: 10 s a row
  Write("tall.ans", picture);
  Write("show.txt", "tall.ans\r\n");
  const Screen start = StartScreen({"show.txt", "60000"});
  ASSERT_TRUE(
      StartShowing(GetParam(), {"--pixels", "--pan", "show.txt", "60000"}, start, sixel(), 9));
  display_.Key("Return");
  EXPECT_TRUE(WaitForScreen(TopOf(picture), sixel(), 9, true, 30000));
}

// One of the demo's own pictures (its shades, blocks and line drawing), as the README shows it,
// at scale 1 in the window the test opens.
TEST_P(TerminalTest, ADemoPicture) {
  const std::string picture = "\x1b[0m\x1b[2J" + Slurp(fs::path(KORVELAN_DEMO) / "CITY.ANS");
  Write("city.ans", picture);
  Write("show.txt", "city.ans\r\n");
  const Screen start = StartScreen({"show.txt", "30000"});
  ASSERT_TRUE(StartShowing(GetParam(), {"--pixels", "show.txt", "30000"}, start, sixel(), 9));
  display_.Key("Return");
  const auto where = WaitForScreen(Typed(picture), sixel(), 9, true, 8000, {1});
  ASSERT_TRUE(where);
  // Around the image the window is black, as a VGA's border (xterm's own is white).
  const std::vector<std::uint8_t> shot = display_.Shot(dir_);
  const auto [x, y] = *where;
  for (const auto& [px, py] :
       {std::pair{x - 4, y + 40}, std::pair{x + 40, y + 400 + 4}, std::pair{x + 720 + 4, y + 40}}) {
    const std::size_t i = (static_cast<std::size_t>(py) * kDisplayWidth + px) * 3;
    ASSERT_LT(i + 2, shot.size());
    EXPECT_EQ(shot[i] | shot[i + 1] | shot[i + 2], 0) << "not black at " << px << "," << py;
  }
}

// A window made larger while the picture shows: the terminal's SIGWINCH has the viewer draw
// it again at the larger scale, and back at the first when the window is made small again;
// the city's stars go on blinking at each scale (both phases show). At scale 2 kitty gets each
// blink phase in several chunks.
TEST_P(TerminalTest, AResizedWindowRedrawsAtTheNewScale) {
  const std::string picture = "\x1b[0m\x1b[2J" + Slurp(fs::path(KORVELAN_DEMO) / "CITY.ANS");
  Write("city.ans", picture);
  Write("show.txt", "city.ans\r\n");
  const Screen start = StartScreen({"show.txt", "60000"});
  ASSERT_TRUE(
      StartShowing(GetParam(), {"--pixels", "show.txt", "60000"}, start, sixel(), 9, false, {1}));
  display_.Key("Return");
  const Screen typed = Typed(picture);
  ASSERT_TRUE(WaitForScreen(typed, sixel(), 9, true, 30000, {1}));
  display_.ResizeTerminal(1590, 990);  // room for 1440 x 800 and a row of cells
  for (const bool phase : {false, true}) {
    ASSERT_TRUE(WaitForScreen(typed, sixel(), 9, phase, 30000, {2}))
        << "not shown at scale 2 in the blink phase " << (phase ? "on" : "off");
  }
  display_.ResizeTerminal(900, 600);
  for (const bool phase : {false, true}) {
    EXPECT_TRUE(WaitForScreen(typed, sixel(), 9, phase, 30000, {1}))
        << "not shown at scale 1 in the blink phase " << (phase ? "on" : "off");
  }
  display_.Key("Escape");
  EXPECT_EQ(Slurp(dir_ / "stderr"), "");
}

// --modern's exact colours, 200 of them, more than the VGA has: kitty shows them in its 24-bit
// frames, xterm in sixel colour registers of their own (it reports 1024), each as the
// register's whole percentages show it; a colour drawn in the nearest other register, or in
// one of the VGA's, would not match.
TEST_P(TerminalTest, ExactColoursOfModernArt) {
  std::string picture = "\x1b[0m\x1b[2J";
  auto rgb = [](int r, int g, int b) {
    return std::to_string(r % 256) + ";" + std::to_string(g % 256) + ";" + std::to_string(b % 256);
  };
  for (int i = 0; i < 100; ++i) {
    picture += "\x1b[48;2;" + rgb(i * 6, 250 + i * 251, i * 37) + "m\x1b[38;2;" +
               rgb(255 + i * 253, i * 4 + 1, 90 + i * 59) + "m \xDB\xB1 ";
    if (i % 10 == 9) picture += "\x1b[0m\r\n";
  }
  Write("modern.ans", picture);
  Write("show.txt", "modern.ans\r\n");
  const Screen start = StartScreen({"show.txt", "30000"});
  ASSERT_TRUE(
      StartShowing(GetParam(), {"--pixels", "--modern", "show.txt", "30000"}, start, sixel(), 9));
  display_.Key("Return");
  EXPECT_TRUE(WaitForScreen(Typed(picture, true), sixel(), 9, true, 30000));
  display_.Key("Escape");
  EXPECT_EQ(Slurp(dir_ / "stderr"), "");
}

// A viewer killed by SIGTERM takes its image off the terminal on the way out.
TEST_P(TerminalTest, ASignalTakesTheImageAway) {
  const std::string script = "show-" + std::to_string(::getpid()) + ".txt";
  Write("pic.ans", "\x1b[2Jpicture");
  Write(script, "pic.ans\r\n");
  const Screen start = StartScreen({script, "30000"});
  ASSERT_TRUE(StartShowing(GetParam(), {"--pixels", script, "30000"}, start, sixel(), 9, true));
  // The pattern's brackets keep it from naming the shell that runs pkill.
  ASSERT_EQ(std::system(("pkill -TERM -f -- '[-]-pixels " + script + "'").c_str()), 0);
  const long end = NowMs() + 5000;
  bool gone = false;
  const Drawing drawing = Draw(ref_, start, 9, true, 1, sixel());
  while (!gone && NowMs() < end) {
    gone = !Find(display_.Shot(dir_), drawing).has_value();
    if (!gone) ::usleep(100 * 1000);
  }
  EXPECT_TRUE(gone) << "the image stayed after SIGTERM";
  EXPECT_TRUE(terminal_.running()) << "the terminal itself must still be there";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest, ::testing::Values(Kind::kXterm, Kind::kKitty),
                         [](const auto& info) {
                           return info.param == Kind::kXterm ? "XtermSixel" : "Kitty";
                         });

// A picture of our own drawn over the start prompt in kitty at scale 2: each row changes after
// the first frame, and glyphs and colours that vary cell by cell make each row's edit, even
// compressed, larger than one chunk of the protocol. Both blink frames must take every row
// (blinking cells show which frame is on the screen).
TEST_F(GraphicsE2eTest, KittyAtScaleTwoTakesRowEditsOfManyChunks) {
  std::string picture = "\x1b[0m\x1b[2J";
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return seed >> 8;
  };
  for (int i = 0; i < (kRows - 1) * kColumns; ++i) {  // the last row stays blank: no scrolling
    const std::uint32_t attr = next() % 0x100;        // an eighth of the cells blink
    const auto ch = static_cast<char>(0x20 + next() % 0xDF);
    const std::uint32_t fg = attr & 0x0F, bg = attr >> 4 & 0x07;
    picture += std::string("\x1b[0;") + (fg > 7 ? "1;" : "") + (attr & 0x80 ? "5;" : "") + "3" +
               std::to_string(fg & 7) + ";4" + std::to_string(bg) + "m" + ch;
  }
  picture += "\x1b[0m";
  Write("noise.ans", picture);
  Write("show.txt", "noise.ans\r\n");
  kitty_window_ = {1500, 900};
  const Screen start = StartScreen({"show.txt", "30000"});
  ASSERT_TRUE(
      StartShowing(Kind::kKitty, {"--pixels", "show.txt", "30000"}, start, false, 9, false, {2}));
  display_.Key("Return");
  const Screen typed = Typed(picture);
  for (const bool phase : {true, false}) {
    EXPECT_TRUE(WaitForScreen(typed, false, 9, phase, 15000, {2}))
        << "not shown in the blink frame " << (phase ? "on" : "off");
  }
  display_.Key("Escape");
  EXPECT_EQ(Slurp(dir_ / "stderr"), "");
}

// xterm without its VT340 mode answers the queries but shows no images: text, and why.
TEST_F(GraphicsE2eTest, AnXtermWithoutGraphicsGetsTextAndANotice) {
  Write("show.txt", "\r\n");
  Start(Kind::kPlainXterm, {"--pixels", "show.txt"});
  ::usleep(1500 * 1000);
  // The answers never became keys: the start prompt still waits.
  ASSERT_TRUE(terminal_.running());
  display_.Key("Escape");
  for (int i = 0; i < 50 && terminal_.running(); ++i) ::usleep(100 * 1000);
  EXPECT_EQ(Slurp(dir_ / "stderr"),
            "korvelan: --pixels: the terminal speaks neither the Kitty graphics protocol nor "
            "sixel; the screen was drawn as text\n");
}

// On a pseudo-terminal the test answers the queries itself (or not at all).
struct Answering {
  const char* name;
  std::string answers;  // sent once the queries have come; empty: no answer
  std::string notice;   // the line on standard error at the end
};

TEST(PixelDetectionTest, TerminalsThatCannotShowTheScreenGetTextAndSayWhy) {
  const Answering cases[] = {
      {"nothing answers", "", "the terminal did not answer within 200 ms"},
      {"a 1x1 pixel window", "\x1b_Gi=31;OK\x1b\\\x1b[4;1;1t\x1b[?62;c",
       "the window is 1x1 pixels; the screen needs 720x400"},
      {"a window smaller than one scale step", "\x1b_Gi=31;OK\x1b\\\x1b[4;399;719t\x1b[?62;c",
       "the window is 719x399 pixels; the screen needs 720x400"},
      {"a nonsense size", "\x1b_Gi=31;OK\x1b\\\x1b[4;-7;99999999999t\x1b[6;0;0t\x1b[?62;c",
       "the terminal does not say its size in pixels"},
      {"sixel with too few registers", "\x1b[?1;0;8S\x1b[4;800;1600t\x1b[?63;4c",
       "the terminal has 8 sixel colour registers"},
  };
  const fs::path dir =
      fs::temp_directory_path() / ("korvelan-detect-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "pic.ans", std::ios::binary) << "\x1b[2JPICTURE SHOWN";
  std::ofstream(dir / "show.txt", std::ios::binary) << "pic.ans\r\n";
  for (const Answering& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s(KORVELAN_BIN, ViewerIn(dir.string(), {"--pixels", "show.txt", "500"}));
    ASSERT_TRUE(s.WaitFor([&](const VtermScreen&) {
      return s.output().find("\x1b[c") != std::string::npos;
    })) << "the queries never came";
    const long asked = NowMs();
    // A key typed while the terminal answers: it starts the show, and nothing else does.
    s.Send(c.answers + "\r");
    ASSERT_TRUE(s.WaitForText("PICTURE SHOWN", 3000)) << "the key was lost";
    EXPECT_LT(NowMs() - asked, 1500);
    EXPECT_EQ(s.output().find("\x1b_Ga=t"), std::string::npos) << "no image was sent";
    EXPECT_EQ(s.output().find("\x1bP0;1;0q"), std::string::npos) << "no sixel was sent";
    s.Send("\x1b");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_NE(s.output().find("korvelan: --pixels: " + c.notice), std::string::npos)
        << s.output().substr(s.output().size() > 300 ? s.output().size() - 300 : 0);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvelan::testing

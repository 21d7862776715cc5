// korvelan --export=DIR, the real program: every picture of the art corpus against the VGA's
// look of the screen the viewer's own console shows for it (the tests' own font, palette and
// ninth-column rule, support/vga_reference.h), the GIFs of blinking and of a slow line, and
// what happens to existing files, bad folders and pictures that never end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pixels/palette.h"
#include "platform/dos_console.h"
#include "support/archive_maker.h"
#include "support/corpus.h"
#include "support/image_read.h"
#include "support/vga_reference.h"
#include "terminal/scrollback.h"
#include "vga/console_kit.h"

namespace korvelan::testing {
namespace {

namespace fs = std::filesystem;

struct ExportRun {
  int code = -1;
  std::string out, err;
  long max_rss_kb = 0;
};

std::string Slurp(const fs::path& path) { return ReadFile(path); }

// The program in `cwd`, with no terminal of its own (a session of its own, standard input
// /dev/null) and TERM saying "dumb", which the show would refuse: an export never looks.
ExportRun RunKorvelan(const std::vector<std::string>& args, const fs::path& cwd) {
  const fs::path out = cwd / ".run-out", err = cwd / ".run-err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(KORVELAN_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char term[] = "TERM=dumb";
    char path[] = "PATH=/usr/bin:/bin";
    // Under AddressSanitizer freed memory waits in a quarantine, which would look like growth.
    char asan[] = "ASAN_OPTIONS=quarantine_size_mb=0";
    char* envp[] = {term, path, asan, nullptr};
    ::execve(KORVELAN_BIN, argv.data(), envp);
    ::_exit(127);
  }
  ExportRun run;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.max_rss_kb = usage.ru_maxrss;
  run.out = Slurp(out);
  run.err = Slurp(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

// The viewer's own console (the kit and the ANSI driver), started as an export starts it; a
// picture typed to it gives its rows, top to bottom: those it scrolled off (the last 10,000,
// as the scrollback keeps them), then the screen.
class ViewerScreen {
 public:
  ViewerScreen() {
    kit_.SetScrollHook([this](std::span<const Cell, kColumns> row) {
      off_.emplace_back();
      std::copy(row.begin(), row.end(), off_.back().begin());
    });
    kit_.SetTextAttr(7);
    kit_.ClearWindow();
  }
  std::vector<ScreenRow> Type(std::string_view bytes) {
    off_.clear();
    console_.Write(bytes);
    std::vector<ScreenRow> rows(
        off_.size() > Scrollback::kMaxRows ? off_.end() - Scrollback::kMaxRows : off_.begin(),
        off_.end());
    for (int r = 0; r < kRows; ++r) {
      rows.emplace_back();
      for (int c = 0; c < kColumns; ++c) rows.back()[c] = screen_.at(r, c);
    }
    return rows;
  }
  const Screen& screen() const { return screen_; }

 private:
  Screen screen_;
  ConsoleKit kit_{screen_};
  DosConsole console_{kit_};
  std::vector<ScreenRow> off_;
};

// Where the image first differs from the reference's drawing of `rows` (empty: nowhere).
std::string DifferenceFromPng(const std::string& png, const std::vector<ScreenRow>& rows,
                              const VgaReference& ref, int width) {
  std::string where;
  const PngInfo info = ReadPngRows(png, [&](int y, const std::vector<std::uint8_t>& rgb) {
    const ScreenRow& cells = rows[std::size_t(y) / 16];
    for (int x = 0; x < kColumns * width; ++x) {
      const auto want = ref.Pixel(cells[x / width], x % width, y % 16, width, true);
      if (rgb[x * 3] != want[0] || rgb[x * 3 + 1] != want[1] || rgb[x * 3 + 2] != want[2]) {
        where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return false;
      }
    }
    return true;
  });
  if (!info.error.empty()) return info.error;
  if (info.width != kColumns * width || info.height != int(rows.size()) * 16) {
    return "size " + std::to_string(info.width) + "x" + std::to_string(info.height);
  }
  return where;
}

std::string DifferenceFromCanvas(const std::vector<std::uint8_t>& canvas, const Screen& screen,
                                 const VgaReference& ref, int width, bool on_phase) {
  for (int y = 0; y < kRows * 16; ++y) {
    for (int x = 0; x < kColumns * width; ++x) {
      const auto want = ref.Pixel(screen.at(y / 16, x / width), x % width, y % 16, width, on_phase);
      const std::uint8_t* got = &canvas[(std::size_t(y) * kColumns * width + x) * 3];
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return "";
}

// A cell that blinks where one can see it: its glyph lights a pixel, in a colour of its own.
bool Blinks(const Screen& screen, const VgaReference& ref) {
  return std::any_of(screen.cells().begin(), screen.cells().end(), [&](const Cell& c) {
    const auto& g = ref.glyphs[c.ch];
    const bool lit = std::any_of(g.begin(), g.end(), [](std::uint8_t row) { return row != 0; });
    return (c.attr & 0x80) && lit && (c.attr & 15) != ((c.attr >> 4) & 7);
  });
}

class ExportE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelan-export-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ref_ = VgaReference::Load();
    ASSERT_EQ(ref_.error, "");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  void Write(const std::string& name, std::string_view bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  // A slide script of `lines`, CR LF.
  void Script(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    Write(name, text);
  }
  std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
  }

  fs::path dir_;
  VgaReference ref_;
};

// The whole corpus, at both widths, in one show each: the screens carry over from picture to
// picture as in the show, and the test's console carries them over the same way.
TEST_F(ExportE2eTest, EveryCorpusPictureIsTheViewersScreenInVgaPixels) {
  const fs::path corpus = KORVELAN_CORPUS;
  ASSERT_TRUE(CorpusPresent(corpus)) << corpus;
  const std::vector<std::string> names = CorpusNames(corpus);
  ASSERT_EQ(names.size(), 122u);
  // A script lists pictures by a name with ".ANS" in it: the others get a link of such a name.
  std::vector<std::string> lines, links;
  for (const std::string& name : names) {
    const bool ans = name.find(".ans") != std::string::npos;
    links.push_back(ans ? name : name + ".ans");
    fs::create_symlink(corpus / name, dir_ / links.back());
    lines.push_back(links.back());
  }
  Script("corpus.txt", lines);
  ViewerScreen viewer;
  std::vector<std::vector<ScreenRow>> pictures;
  std::vector<Screen> finals;
  for (const std::string& name : names) {
    pictures.push_back(viewer.Type(AsTyped(ReadFile(corpus / name))));
    finals.push_back(viewer.screen());
  }
  int blinking = 0, tall = 0;
  for (const int width : {9, 8}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const std::string out = "out" + std::to_string(width);
    const ExportRun run = RunKorvelan(
        {"--export=" + out, "--font-width=" + std::to_string(width), "corpus.txt"}, dir_);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("122 pictures of 122 written"), std::string::npos) << run.out;
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const std::string png = (dir_ / out / (links[i] + ".png")).string();
      EXPECT_EQ(DifferenceFromPng(png, pictures[i], ref_, width), "");
      const fs::path gif = dir_ / out / (links[i] + ".gif");
      EXPECT_EQ(fs::exists(gif), Blinks(finals[i], ref_));
      if (width == 9) {
        blinking += Blinks(finals[i], ref_);
        tall += pictures[i].size() > std::size_t(kRows);
      }
      if (!Blinks(finals[i], ref_)) continue;
      // The two phases of the final screen.
      const GifRead read = ReadGif(
          gif, [&](std::size_t k, const GifFrame&, const std::vector<std::uint8_t>& canvas) {
            EXPECT_EQ(DifferenceFromCanvas(canvas, finals[i], ref_, width, k == 0), "") << k;
          });
      ASSERT_EQ(read.error, "");
      ASSERT_EQ(read.frames.size(), 2u);
      EXPECT_EQ(read.frames[0].delay_cs, 23);
      EXPECT_EQ(read.frames[1].delay_cs, 23);
      EXPECT_TRUE(read.loops);
    }
    EXPECT_EQ(Listing(dir_ / out).size(), names.size() + std::size_t(blinking));
  }
  EXPECT_GT(blinking, 0) << "the corpus has blinking pictures";
  EXPECT_GT(tall, 10) << "and tall ones";

  // Planted faults: a glyph row, the ninth-column rule, a palette entry. Each must be seen.
  struct Fault {
    const char* what;
    void (*plant)(VgaReference&);
  };
  const Fault faults[] = {
      {"a row of the full block", [](VgaReference& r) { r.glyphs[0xDB][9] = 0x7F; }},
      {"no ninth column", [](VgaReference& r) { r.ninth_column_rule = false; }},
      {"a paler red",
       [](VgaReference& r) {
         r.rgb[4] = {0xAB, 0, 0};
       }},
  };
  for (const Fault& fault : faults) {
    VgaReference planted = ref_;
    fault.plant(planted);
    int seen = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string png = (dir_ / "out9" / (links[i] + ".png")).string();
      seen += !DifferenceFromPng(png, pictures[i], planted, 9).empty();
    }
    EXPECT_GT(seen, 0) << fault.what << " was not seen";
  }
}

TEST_F(ExportE2eTest, ABlinkingPictureGetsItsTwoPhasesAndIceNone) {
  const std::string picture = "\x1b[2J\x1b[5;31;44mBLINK\x1b[0m steady \x1b[5;1;32;47m\xdb\xc4\xdb";
  Write("blink.ans", picture);
  Script("show.txt", {"blink.ans"});
  ViewerScreen viewer;
  viewer.Type(picture);
  const ExportRun run = RunKorvelan({"--export=out", "show.txt"}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Listing(dir_ / "out"), (std::set<std::string>{"blink.ans.gif", "blink.ans.png"}));
  const GifRead gif = ReadGif(dir_ / "out/blink.ans.gif", [&](std::size_t k, const GifFrame&,
                                                              const std::vector<std::uint8_t>& c) {
    EXPECT_EQ(DifferenceFromCanvas(c, viewer.screen(), ref_, 9, k == 0), "") << k;
  });
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.width, 720);
  EXPECT_EQ(gif.height, 400);
  // The second frame redraws only the blinking cells: columns 0 to 15 of row 0.
  EXPECT_EQ(gif.frames[1].top, 0);
  EXPECT_EQ(gif.frames[1].height, 16);
  EXPECT_EQ(gif.frames[1].width, 16 * 9);
  for (const GifFrame& f : gif.frames) EXPECT_EQ(f.delay_cs, 23);

  // With iCE colours bit 7 is a bright background: one still picture.
  const ExportRun ice = RunKorvelan({"--export=ice", "--ice", "show.txt"}, dir_);
  ASSERT_EQ(ice.code, 0) << ice.err;
  EXPECT_EQ(Listing(dir_ / "ice"), std::set<std::string>{"blink.ans.png"});
  VgaReference bright = ref_;
  bright.ice = true;
  std::vector<ScreenRow> rows = viewer.Type("");
  EXPECT_EQ(DifferenceFromPng(dir_ / "ice/blink.ans.png", rows, bright, 9), "");
  EXPECT_NE(DifferenceFromPng(dir_ / "ice/blink.ans.png", rows, ref_, 9), "");
}

// A corpus picture whose SAUCE record asks for iCE colours: with --sauce its bit 7 is a bright
// background, and it has no GIF; without, it blinks.
TEST_F(ExportE2eTest, WithSauceARecordThatAsksForIceGetsBrightBackgrounds) {
  // The first corpus picture whose record sets the iCE flag (byte 105 of the record, bit 0)
  // and whose screen uses bit 7 where it shows.
  const fs::path corpus = KORVELAN_CORPUS;
  fs::path picture;
  std::vector<ScreenRow> rows;
  for (const std::string& name : CorpusNames(corpus)) {
    const std::string bytes = ReadFile(corpus / name);
    if (bytes.size() < 128 || bytes.compare(bytes.size() - 128, 7, "SAUCE00") != 0 ||
        !(bytes[bytes.size() - 128 + 105] & 1)) {
      continue;
    }
    ViewerScreen viewer;
    rows = viewer.Type(AsTyped(bytes));
    if (!Blinks(viewer.screen(), ref_)) continue;
    picture = corpus / name;
    break;
  }
  ASSERT_FALSE(picture.empty()) << "an iCE picture in the corpus";
  fs::create_symlink(picture, dir_ / "ice.ans");
  Script("show.txt", {"ice.ans"});
  VgaReference bright = ref_;
  bright.ice = true;
  const ExportRun sauce = RunKorvelan({"--export=sauce", "--sauce", "show.txt"}, dir_);
  ASSERT_EQ(sauce.code, 0) << sauce.err;
  EXPECT_EQ(Listing(dir_ / "sauce"), std::set<std::string>{"ice.ans.png"});
  EXPECT_EQ(DifferenceFromPng(dir_ / "sauce/ice.ans.png", rows, bright, 9), "");
  const ExportRun plain = RunKorvelan({"--export=plain", "show.txt"}, dir_);
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(Listing(dir_ / "plain"), (std::set<std::string>{"ice.ans.gif", "ice.ans.png"}));
  EXPECT_EQ(DifferenceFromPng(dir_ / "plain/ice.ans.png", rows, ref_, 9), "");
}

// --modern: a picture of exact colours becomes a true-colour PNG of those colours.
TEST_F(ExportE2eTest, ModernExactColoursMakeATrueColourPng) {
  Write("modern.ans", "\x1b[2J\x1b[38;2;10;20;30;48;2;200;100;50m\xdb \x1b[0;31mA");
  Script("show.txt", {"modern.ans"});
  const ExportRun run = RunKorvelan({"--export=out", "--modern", "show.txt"}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<std::uint8_t> top;
  const PngInfo info = ReadPngRows(dir_ / "out/modern.ans.png", [&](int y, const auto& rgb) {
    if (y == 8) top = rgb;
    return true;
  });
  ASSERT_EQ(info.error, "");
  EXPECT_EQ(info.color_type, 2) << "RGB";
  auto pixel = [&](int x) { return std::vector<int>{top[x * 3], top[x * 3 + 1], top[x * 3 + 2]}; };
  EXPECT_EQ(pixel(0), (std::vector<int>{10, 20, 30})) << "the full block in its exact colour";
  EXPECT_EQ(pixel(8), (std::vector<int>{10, 20, 30})) << "and its ninth column";
  EXPECT_EQ(pixel(12), (std::vector<int>{200, 100, 50})) << "the blank in the exact background";
  EXPECT_EQ(pixel(80 * 9 - 1), (std::vector<int>{0, 0, 0}));
  // Without --modern the same picture is drawn in the attribute's colours, as a palette image.
  const ExportRun plain = RunKorvelan({"--export=plain", "show.txt"}, dir_);
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(
      ReadPngRows(dir_ / "plain/modern.ans.png", [](int, const auto&) { return false; }).color_type,
      3);
}

// The whole image, 3 bytes a pixel.
std::vector<std::uint8_t> PngPixels(const fs::path& png, PngInfo& info) {
  std::vector<std::uint8_t> pixels;
  info = ReadPngRows(png, [&](int, const std::vector<std::uint8_t>& rgb) {
    pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    return true;
  });
  return pixels;
}

// A picture of our own in each form of exact colour, with cells that blink; its GIF without
// --modern, MODERN.ANS.gif, was written by the viewer before its GIFs had exact colours.
constexpr std::string_view kModernArt =
    "\x1b[2J\x1b[38;2;10;20;30;48;2;200;100;50m\xdb\xdb \x1b[5mBLINK\x1b[0m "
    "\x1b[1;255;128;0t\x1b[0;0;64;128tHOT\x1b[0m \x1b[38;5;196mred\x1b[48;5;21m blue \x1b[0m";

// --modern: the GIFs of blinking and of a slow line show the PNG's exact colours, each frame
// in a palette of its own; without the option the GIF is the one the viewer always wrote.
TEST_F(ExportE2eTest, ModernGifsShowThePngsExactColours) {
  Write("modern.ans", kModernArt);
  const ExportRun run = RunKorvelan({"--export=out", "--modern", "modern.ans"}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  PngInfo info;
  const std::vector<std::uint8_t> png = PngPixels(dir_ / "out/modern.ans.png", info);
  ASSERT_EQ(info.error, "");
  ASSERT_EQ(info.height, 400);
  const std::uint8_t exact_background[3] = {200, 100, 50};
  const GifRead gif = ReadGif(dir_ / "out/modern.ans.gif", [&](std::size_t k, const GifFrame& f,
                                                               const std::vector<std::uint8_t>& c) {
    EXPECT_GT(f.own_colours, 0) << k;
    EXPECT_LE(f.own_colours, 256) << k;
    if (k == 0) {
      EXPECT_TRUE(c == png) << "the visible phase is the PNG, pixel for pixel";
      return;
    }
    // The hidden phase: BLINK (row 0, columns 3-7) is its exact background alone.
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 720; ++x) {
        const std::size_t at = (std::size_t(y) * 720 + x) * 3;
        const bool hidden = y < 16 && x >= 3 * 9 && x < 8 * 9;
        const std::uint8_t* want = hidden ? exact_background : &png[at];
        ASSERT_TRUE(std::equal(want, want + 3, &c[at])) << x << "," << y;
      }
    }
  });
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.frames.size(), 2u);

  // Drawn over a slow line: the last frame is the PNG.
  const ExportRun slow =
      RunKorvelan({"--export=slow", "--modern", "--baud=2400", "modern.ans"}, dir_);
  ASSERT_EQ(slow.code, 0) << slow.err;
  std::vector<std::uint8_t> last;
  const GifRead drawing = ReadGif(dir_ / "slow/modern.ans.gif",
                                  [&](std::size_t, const GifFrame&, const auto& c) { last = c; });
  ASSERT_EQ(drawing.error, "");
  EXPECT_GT(drawing.frames.size(), 5u);
  EXPECT_TRUE(last == png) << "the drawing ends on the picture's exact colours";

  // Without --modern: byte for byte the GIF of before, the screen's 16 colours alone.
  const ExportRun plain = RunKorvelan({"--export=plain", "modern.ans"}, dir_);
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_TRUE(ReadFile(dir_ / "plain/modern.ans.gif") ==
              ReadFile(fs::path(KORVELAN_GOLDEN) / "MODERN.ANS.gif"));
  for (const GifFrame& f : ReadGif(dir_ / "plain/modern.ans.gif").frames) {
    EXPECT_EQ(f.own_colours, 0);
  }
}

// --modern reads UTF-8 art as the CP437 it was converted from in an export too, unless its
// SAUCE record names a code page's font ("IBM VGA").
TEST_F(ExportE2eTest, ModernUtf8ArtExportsAsItsCp437OriginalUnlessItsRecordSaysCp437) {
  const std::string cp437 =
      "\x1b[0m\x1b[2J\x1b[1;33;44m\xc9\xcd\xbb\r\n\xba\xb1\xba\r\n\xc8\xcd\xbc";
  const std::string utf8 =
      "\x1b[0m\x1b[2J\x1b[1;33;44m\u2554\u2550\u2557\r\n\u2551\u2592\u2551\r\n\u255a\u2550\u255d";
  std::string record = "SAUCE00" + std::string(75, ' ') + "20240101";
  for (int i = 0; i < 4; ++i) record += static_cast<char>(utf8.size() >> (8 * i));
  // Character, ANSI, 80 x 25, no comments, no flags.
  record += std::string("\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00\x00\x00", 12);
  record += std::string("IBM VGA") + std::string(15, '\0');
  ASSERT_EQ(record.size(), 128u);
  Write("cp437.ans", cp437);
  Write("utf8.ans", utf8);
  Write("said.ans", utf8 + "\x1a" + record);
  Script("show.txt", {"cp437.ans", "utf8.ans", "said.ans"});
  ASSERT_EQ(RunKorvelan({"--export=modern", "--modern", "show.txt"}, dir_).code, 0);
  ASSERT_EQ(RunKorvelan({"--export=plain", "show.txt"}, dir_).code, 0);
  const std::string original = ReadFile(dir_ / "plain/cp437.ans.png");
  ASSERT_FALSE(original.empty());
  EXPECT_TRUE(ReadFile(dir_ / "modern/utf8.ans.png") == original) << "decoded";
  EXPECT_FALSE(ReadFile(dir_ / "plain/utf8.ans.png") == original) << "DOS shows the bytes";
  EXPECT_TRUE(ReadFile(dir_ / "modern/said.ans.png") == ReadFile(dir_ / "plain/utf8.ans.png"))
      << "the record keeps the bytes CP437";
}

// A screen of 1,500 exact colours: its GIF frame keeps the 256 the most pixels use (the 500
// cells of one colour among them) and draws every other in the nearest of those.
TEST_F(ExportE2eTest, AFrameOfMoreThan256ColoursTakesTheNearestOfTheMostUsed) {
  std::string picture = "\x1b[2J\x1b[5;38;2;255;255;255;48;2;0;0;77mB";
  for (int i = 1; i < 1999; ++i) {
    const int r = i < 1500 ? i % 256 : 7, g = i < 1500 ? i / 256 * 40 : 7, b = i < 1500 ? 77 : 7;
    picture += "\x1b[0;48;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" +
               std::to_string(b) + "m ";
  }
  Write("many.ans", picture);
  const ExportRun run = RunKorvelan({"--export=out", "--modern", "many.ans"}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  PngInfo info;
  const std::vector<std::uint8_t> png = PngPixels(dir_ / "out/many.ans.png", info);
  ASSERT_EQ(info.height, 400) << info.error;
  auto colour = [](const std::vector<std::uint8_t>& p, std::size_t at) {
    return Rgb{p[at], p[at + 1], p[at + 2]};
  };
  auto key = [](Rgb c) { return c.r << 16 | c.g << 8 | c.b; };
  std::set<int> png_colours;
  for (std::size_t at = 0; at < png.size(); at += 3) png_colours.insert(key(colour(png, at)));
  ASSERT_GT(png_colours.size(), 1500u);
  std::vector<std::uint8_t> first;
  const GifRead gif =
      ReadGif(dir_ / "out/many.ans.gif", [&](std::size_t k, const GifFrame& f, const auto& c) {
        if (k != 0) return;
        first = c;
        EXPECT_EQ(f.own_colours, 256);
      });
  ASSERT_EQ(gif.error, "");
  ASSERT_EQ(first.size(), png.size());
  std::set<int> keys;
  std::vector<Rgb> kept;
  for (std::size_t at = 0; at < first.size(); at += 3) {
    if (keys.insert(key(colour(first, at))).second) kept.push_back(colour(first, at));
  }
  EXPECT_LE(kept.size(), 256u);
  for (const Rgb& c : kept) EXPECT_TRUE(png_colours.count(key(c))) << "a colour of the picture";
  for (std::size_t at = 0; at < png.size(); at += 3) {
    const Rgb want = colour(png, at), got = colour(first, at);
    if (want == Rgb{7, 7, 7}) {
      ASSERT_EQ(got, want) << "the most used colour stays exact";
    }
    int nearest = PerceivedDistance(want, kept[0]);
    for (const Rgb& c : kept) nearest = std::min(nearest, PerceivedDistance(want, c));
    ASSERT_EQ(PerceivedDistance(want, got), nearest) << "pixel " << at / 3;
  }
}

// 4,800 bytes at 9,600 bits/s (10 bits a byte) are 5 s of line time.
TEST_F(ExportE2eTest, ABaudGifIsTheDrawingAFrameEvery40MsAndTheLastHeld3s) {
  std::string picture = "\x1b[2J";
  for (int line = 0; picture.size() < 4800; ++line) {
    picture += "\x1b[" + std::to_string(31 + line % 7) + "mline " + std::to_string(line) + " ";
    picture += std::string(40, char('a' + line % 26)) + "\r\n";
  }
  picture.resize(4800);
  Write("slow.ans", picture);
  Script("show.txt", {"slow.ans"});
  const ExportRun run = RunKorvelan({"--export=out", "--baud=9600", "show.txt"}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  // The screen after the bytes whose line time has passed: 38.4 bytes every 40 ms.
  auto screen_after = [&](std::size_t bytes) {
    ViewerScreen viewer;
    viewer.Type(std::string_view(picture).substr(0, bytes));
    return viewer.screen();
  };
  const GifRead gif = ReadGif(dir_ / "out/slow.ans.gif", [&](std::size_t k, const GifFrame&,
                                                             const std::vector<std::uint8_t>& c) {
    if (k % 25 == 0 || k == 125) {
      const std::size_t bytes = std::min<std::size_t>(4800, k * 384 / 10);
      EXPECT_EQ(DifferenceFromCanvas(c, screen_after(bytes), ref_, 9, true), "") << k;
    }
  });
  ASSERT_EQ(gif.error, "");
  ASSERT_EQ(gif.frames.size(), 126u);
  int drawing_cs = 0;
  for (std::size_t k = 0; k + 1 < gif.frames.size(); ++k) drawing_cs += gif.frames[k].delay_cs;
  EXPECT_NEAR(drawing_cs * 10, 5000, 40);
  EXPECT_EQ(gif.frames.back().delay_cs, 300);
  // And the PNG is the whole picture, its rows scrolled off included.
  ViewerScreen viewer;
  EXPECT_EQ(DifferenceFromPng(dir_ / "out/slow.ans.png", viewer.Type(picture), ref_, 9), "");
}

TEST_F(ExportE2eTest, AnExistingImageIsKeptUnlessOverwriteIsGiven) {
  Write("a.ans", "\x1b[31mred");
  Write("b.ans", "\x1b[32mgreen");
  Script("show.txt", {"a.ans", "b.ans"});
  fs::create_directory(dir_ / "out");
  Write("out/a.ans.png", "mine");
  const ExportRun kept = RunKorvelan({"--export=out", "show.txt"}, dir_);
  EXPECT_EQ(kept.code, 1);
  EXPECT_EQ(kept.err, "korvelan: out/a.ans.png exists: kept (--overwrite replaces it)\n");
  EXPECT_EQ(ReadFile(dir_ / "out/a.ans.png"), "mine");
  EXPECT_EQ(Listing(dir_ / "out"), (std::set<std::string>{"a.ans.png", "b.ans.png"}))
      << "the others are written, and no temporary file stays";
  const ExportRun replaced = RunKorvelan({"--export=out", "--overwrite", "show.txt"}, dir_);
  EXPECT_EQ(replaced.code, 0) << replaced.err;
  EXPECT_EQ(ReadFile(dir_ / "out/a.ans.png").substr(1, 3), "PNG");
  EXPECT_EQ(Listing(dir_ / "out"), (std::set<std::string>{"a.ans.png", "b.ans.png"}));
}

// A pack's pictures keep their paths in the pack under DIR: a ZIP made by zip itself, with
// folders in it, and one made with names that try to leave DIR; no link in DIR is followed.
TEST_F(ExportE2eTest, APacksPicturesArePlacedByTheirPathsInThePack) {
  const std::string red = "\x1b[2J\x1b[31mred", green = "\x1b[2J\x1b[32mgreen";
  fs::create_directories(dir_ / "art/pack/sub");
  Write("art/pack/TOP.ANS", red);
  Write("art/pack/sub/PIC.ANS", green);
  ASSERT_EQ(
      std::system(("cd '" + (dir_ / "art").string() + "' && zip -qr ../pack.zip pack").c_str()), 0)
      << "zip (scripts/test.sh installs it) must be there";
  ViewerScreen viewer;
  const std::vector<ScreenRow> green_rows = viewer.Type(green);
  for (const char* pack : {"pack.zip", "art"}) {
    SCOPED_TRACE(pack);
    const ExportRun run = RunKorvelan({"--export=out", pack}, dir_);
    ASSERT_EQ(run.code, 0) << run.err;
    // Paths inside the folder named, as inside the archive: both hold pack/.
    const fs::path top = dir_ / "out/pack";
    EXPECT_EQ(Listing(top), (std::set<std::string>{"TOP.ANS.png", "sub"}));
    EXPECT_EQ(Listing(top / "sub"), std::set<std::string>{"PIC.ANS.png"});
    EXPECT_EQ(DifferenceFromPng(top / "sub/PIC.ANS.png", green_rows, ref_, 9), "");
    fs::remove_all(dir_ / "out");
  }

  // Names that leave the pack's folder are passed over; one that only looks odd is kept.
  const std::string outside = (dir_ / "outside.ans").string();
  ASSERT_TRUE(MakeArchive(
      (dir_ / "hostile.zip").string(), Form("zip"),
      {FileEntry("../../escaped.ans", red), FileEntry(outside, red), FileEntry("C:\\dos.ans", red),
       FileEntry("./a/./b/../c.ans", red), FileEntry("./in/ok.ans", green)}));
  const ExportRun hostile = RunKorvelan({"--export=out/deep", "hostile.zip"}, dir_);
  fs::create_directory(dir_ / "out");
  const ExportRun run = RunKorvelan({"--export=out/deep", "hostile.zip"}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Listing(dir_ / "out"), std::set<std::string>{"deep"});
  EXPECT_EQ(Listing(dir_ / "out/deep"), std::set<std::string>{"in"});
  EXPECT_EQ(Listing(dir_ / "out/deep/in"), std::set<std::string>{"ok.ans.png"});
  EXPECT_FALSE(fs::exists(dir_ / "outside.ans.png"));
  EXPECT_FALSE(fs::exists(dir_ / "escaped.ans.png"));
  EXPECT_FALSE(fs::exists(fs::path("/escaped.ans.png")));
  EXPECT_EQ(hostile.code, 1) << "its parent must exist";

  // A link where a folder of the pack would go is not followed out of DIR, and said once
  // for all the pictures (two) that would go there.
  fs::remove_all(dir_ / "out");
  fs::create_directories(dir_ / "out");
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink("../elsewhere", dir_ / "out/pack");
  const ExportRun linked = RunKorvelan({"--export=out", "pack.zip"}, dir_);
  EXPECT_EQ(linked.code, 1);
  EXPECT_EQ(linked.err, "korvelan: out/pack is not a folder (a link is not followed)\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));

  // Control bytes and bytes that are not UTF-8 in a pack's names are written as messages
  // show them: no file or folder the export makes holds one, and none is reached through a
  // link of the raw name.
  fs::remove_all(dir_ / "out");
  fs::create_directories(dir_ / "out");
  ASSERT_TRUE(MakeArchive((dir_ / "odd.zip").string(), Form("zip"),
                          {FileEntry("bell\x07/x.ans", red), FileEntry("ctl\x1b[31mred.ans", red),
                           FileEntry("dos\x8e.ans", green)}));
  fs::create_directory_symlink("../elsewhere", dir_ / "out/bell\x07");
  const ExportRun odd = RunKorvelan({"--export=out", "odd.zip"}, dir_);
  EXPECT_EQ(odd.code, 0) << odd.err;
  EXPECT_EQ(
      Listing(dir_ / "out"),
      (std::set<std::string>{"bell\x07", "bell^G", "ctl^[[31mred.ans.png", "dos\\x8E.ans.png"}));
  EXPECT_EQ(Listing(dir_ / "out/bell^G"), std::set<std::string>{"x.ans.png"});
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(ExportE2eTest, BadFoldersAreOneLineAndNothingIsWritten) {
  Write("a.ans", "x");
  Write("file", "not a folder");
  Script("show.txt", {"a.ans"});
  struct Case {
    std::string dir;
    std::string error;
  };
  const Case cases[] = {
      {"missing/out",
       "korvelan: cannot create the folder missing/out: No such file or directory\n"},
      {"file", "korvelan: file is not a folder\n"},
      // Not even root may make files there.
      {"/proc/self", "korvelan: cannot write in /proc/self: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const ExportRun run = RunKorvelan({"--export=" + c.dir, "show.txt"}, dir_);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  const ExportRun hint = RunKorvelan({"--export", "out", "show.txt"}, dir_);
  EXPECT_EQ(hint.code, 1);
  EXPECT_EQ(hint.err, "korvelan: --export takes its folder after \"=\": --export=out\n");
  // The script is the last argument that is neither a number nor holds "/C", as the show
  // takes it.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } not_found[] = {
      {{"nosuch.txt"}, "korvelan: cannot find the slide script nosuch.txt\n"},
      {{"show.txt", "0"}, "korvelan: cannot find the slide script 0\n"},
      {{"nosuch.txt", "3000", "/C"}, "korvelan: cannot find the slide script nosuch.txt\n"},
      {{"3000"}, "korvelan: the command line names no slide script\n"},
  };
  for (const auto& c : not_found) {
    std::vector<std::string> arguments = {"--export=out"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ExportRun run = RunKorvelan(arguments, dir_);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, c.error);
  }
}

TEST_F(ExportE2eTest, TheShowIsPlayedOnceWithoutWaitsOrMusic) {
  Write("a.ans", "\x1b[2J\x1b[33mfirst");
  Write("b.ans", "\x1b[34msecond");
  fs::create_directory(dir_ / "sub");
  Write("sub/a.ans", "another a");
  // A program that would leave a mark if it ran.
  Write("MUSIC.MXE", "#!/bin/sh\ntouch ran\n");
  fs::permissions(dir_ / "MUSIC.MXE", fs::perms::owner_all);
  Script("show.txt", {"a.ans", "DELAY 255", "MUSIC.MXE", "b.ans", "a.ans", "/C"});
  const auto start = std::chrono::steady_clock::now();
  const ExportRun run = RunKorvelan({"--export=out", "show.txt", "/C"}, dir_);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "korvelan: 2 pictures of 3 written to out (2 images); 1 music program not run\n");
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
  EXPECT_LT(took, std::chrono::seconds(60)) << "DELAY 255 is read, not waited";
  // The second play of a.ans drew over b's screen, and was not written again; the first stays.
  ViewerScreen viewer;
  const std::vector<ScreenRow> first = viewer.Type("\x1b[2J\x1b[33mfirst");
  EXPECT_EQ(DifferenceFromPng(dir_ / "out/a.ans.png", first, ref_, 9), "");
  // Two pictures of one name: the first is kept, the run says so.
  Script("clash.txt", {"a.ans", "sub\\a.ans"});
  const ExportRun clash = RunKorvelan({"--export=clash", "clash.txt"}, dir_);
  EXPECT_EQ(clash.code, 1);
  EXPECT_NE(clash.err.find("clash/a.ans.png: another picture of the show has the name a.ans"),
            std::string::npos)
      << clash.err;
  EXPECT_EQ(Listing(dir_ / "clash"), std::set<std::string>{"a.ans.png"});
}

TEST_F(ExportE2eTest, APictureThatNeverEndsIsCutAt64MbAndTheExportGoesOn) {
  fs::create_symlink("/dev/zero", dir_ / "zero.ans");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.ans").c_str(), 0644), 0);
  Write("after.ans", "\x1b[2J\x1b[35mafter");
  Script("show.txt", {"zero.ans", "fifo.ans", "after.ans"});
  // A writer that never stops, on the FIFO.
  const std::string writer_command = "exec yes 'A FIFO that never ends' > fifo.ans";
  const pid_t writer = ::fork();
  if (writer == 0) {
    if (::chdir(dir_.c_str()) != 0) ::_exit(1);
    ::execl("/bin/sh", "sh", "-c", writer_command.c_str(), nullptr);
    ::_exit(127);
  }
  const ExportRun run = RunKorvelan({"--export=out", "show.txt"}, dir_);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("zero.ans: cut after 64 MB"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("fifo.ans: cut after 64 MB"), std::string::npos) << run.err;
  EXPECT_EQ(Listing(dir_ / "out"),
            (std::set<std::string>{"after.ans.png", "fifo.ans.png", "zero.ans.png"}));
  // The FIFO's text scrolled far: its image is the most the scrollback keeps.
  const PngInfo info =
      ReadPngRows(dir_ / "out/fifo.ans.png", [](int, const auto&) { return false; });
  EXPECT_EQ(info.height, int(Scrollback::kMaxRows + kRows) * 16);
}

TEST_F(ExportE2eTest, A30MbPictureAndTallOnesExportInUnder64MbOfMemory) {
  std::string line;
  for (int i = 0; i < 16; ++i)
    line += "\x1b[1;" + std::to_string(31 + i % 7) + "m\xdb\xb2\xb1\xb0 ";
  line += "\r\n";
  {
    std::ofstream big(dir_ / "big.ans", std::ios::binary);
    for (std::size_t written = 0; written < (30u << 20); written += line.size()) big << line;
  }
  // And six pictures taller than the scrollback keeps, whose rows wait for the image writers.
  std::vector<std::string> lines = {"big.ans"};
  for (int i = 0; i < 6; ++i) {
    std::ofstream tall(dir_ / ("tall" + std::to_string(i) + ".ans"), std::ios::binary);
    for (int row = 0; row < 12000; ++row) tall << line;
    lines.push_back("tall" + std::to_string(i) + ".ans");
  }
  Script("show.txt", lines);
  const ExportRun run = RunKorvelan({"--export=out", "show.txt"}, dir_);
  ASSERT_EQ(run.code, 0) << run.err;
#if defined(__SANITIZE_ADDRESS__)
  const long allowed_kb = 2 * 64 * 1024;  // the sanitizer's shadow and red zones besides
#else
  const long allowed_kb = 64 * 1024;
#endif
  EXPECT_LT(run.max_rss_kb, allowed_kb);
  EXPECT_EQ(Listing(dir_ / "out").size(), 7u);
  const PngInfo info =
      ReadPngRows(dir_ / "out/big.ans.png", [](int, const auto&) { return false; });
  EXPECT_EQ(info.height, int(Scrollback::kMaxRows + kRows) * 16);
  // Black and the seven bright colours: a palette of those eight, 4 bits a pixel.
  EXPECT_EQ(info.bit_depth, 4);
  EXPECT_EQ(info.palette_size, 8);
}

// Memory stays flat over a long show: ten times the pictures, no more than a little more.
TEST_F(ExportE2eTest, TenThousandPicturesExportWithFlatMemory) {
  auto show_of = [&](int pictures, const std::string& name) {
    std::vector<std::string> lines;
    fs::create_directory(dir_ / name);
    for (int i = 0; i < pictures; ++i) {
      const std::string picture = name + "/p" + std::to_string(i) + ".ans";
      Write(picture, "\x1b[2J\x1b[0;" + std::to_string(31 + i % 7) + "mpicture " +
                         std::to_string(i) + (i % 3 == 0 ? "\x1b[5m blinks" : ""));
      lines.push_back(name + "\\p" + std::to_string(i) + ".ans");
    }
    Script(name + ".txt", lines);
    return RunKorvelan({"--export=" + name + "-out", name + ".txt"}, dir_);
  };
  const ExportRun small = show_of(1000, "small");
  const ExportRun large = show_of(10000, "large");
  ASSERT_EQ(small.code, 0) << small.err;
  ASSERT_EQ(large.code, 0) << large.err;
  EXPECT_EQ(Listing(dir_ / "large-out").size(), 10000u + 3334u);
  EXPECT_LT(large.max_rss_kb, small.max_rss_kb + 4 * 1024)
      << small.max_rss_kb << " kB for 1,000 pictures";
}

}  // namespace
}  // namespace korvelan::testing

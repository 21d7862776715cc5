// Music inside pictures through the real viewer on a pseudo-terminal: strings taken out of
// the picture (the screen is the picture's with them cut out), their sound in a WAV file
// measured by its zero crossings against schedules written out by hand, the drawing held
// while foreground notes play, ESC that stops a long tune, and the sound player fed as the
// picture plays, never in the show's way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string Bin() {
  const char* b = std::getenv("KORVELAN_BIN_UNDER_TEST");
  return b ? b : KORVELAN_BIN;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The samples of a 16-bit mono 44.1 kHz WAV file; fails the test on any other header.
std::vector<std::int16_t> WavSamples(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::vector<std::int16_t> samples;
  EXPECT_GE(bytes.size(), 44u) << path;
  if (bytes.size() < 44) return samples;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  };
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1) << "PCM";
  EXPECT_EQ(u16(22), 1) << "mono";
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u16(34), 16) << "bits";
  EXPECT_EQ(bytes.substr(36, 4), "data");
  const std::uint32_t data = u32(40);
  EXPECT_EQ(data, bytes.size() - 44) << "the header counts every sample written";
  EXPECT_EQ(u32(4), data + 36);
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(u16(at)));
  }
  return samples;
}

// A tone as the file has it: a run of samples that are not silent, its frequency from the
// number of times the wave crosses zero.
struct Heard {
  double start_ms;
  double end_ms;
  double hertz;
};

std::vector<Heard> Tones(const std::vector<std::int16_t>& s) {
  std::vector<Heard> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    int crossings = 0;
    std::size_t first_crossing = 0, last_crossing = 0;
    while (i + 1 < s.size() && s[i + 1] != 0) {
      if ((s[i] > 0) != (s[i + 1] > 0)) {
        if (crossings == 0) first_crossing = i + 1;
        last_crossing = i + 1;
        ++crossings;
      }
      ++i;
    }
    ++i;
    const double hertz = crossings > 1 ? (crossings - 1) / 2.0 * 44100.0 /
                                             static_cast<double>(last_crossing - first_crossing)
                                       : 0;
    out.push_back({start * 1000.0 / 44100.0, i * 1000.0 / 44100.0, hertz});
  }
  return out;
}

std::string CutStrings(const std::string& picture) {
  // Each string from its ESC [ M to its SO, or to the next ESC [ M that cuts it short.
  std::string out;
  std::size_t i = 0;
  while (i < picture.size()) {
    if (picture.compare(i, 3, "\x1b[M") == 0) {
      std::size_t end = picture.find('\x0e', i);
      const std::size_t next = picture.find("\x1b[M", i + 3);
      if (next < end) {
        i = next;
        continue;
      }
      i = end == std::string::npos ? picture.size() : end + 1;
      continue;
    }
    out += picture[i++];
  }
  return out;
}

// The whole terminal screen, characters and colours, as text.
std::string ScreenDump(const VtermScreen& v) {
  std::string out;
  for (int r = 0; r < v.rows(); ++r) {
    out += v.RowText(r) + "\n";
    for (int c = 0; c < v.cols(); ++c) {
      const SeenCell cell = v.Cell(r, c);
      out += std::to_string(cell.fg.index) + "," + std::to_string(cell.fg.r) + "," +
             std::to_string(cell.fg.g) + "," + std::to_string(cell.fg.b) + "/" +
             std::to_string(cell.bg.index) + "," + std::to_string(cell.bg.r) + "," +
             std::to_string(cell.bg.g) + "," + std::to_string(cell.bg.b) + " ";
    }
    out += "\n";
  }
  return out;
}

// The screen at the end of a show of `picture`: the picture, and the closing line below it.
// With --ice nothing blinks, so that two screens compare cell for cell at any moment.
std::string ShownScreen(const std::string& picture, const std::vector<std::string>& options) {
  TempDir dir;
  dir.Write("pic.ans", picture);
  dir.Write("show.txt", "pic.ans\r\n");
  std::vector<std::string> args = options;
  args.push_back("--ice");
  args.push_back("show.txt");
  args.push_back("300");
  PtySession s(Bin(), ViewerIn(dir.path(), args));
  EXPECT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  EXPECT_TRUE(s.WaitForText("THAT ALL FOLKS", 15000));
  s.Pump(100);
  std::string dump = ScreenDump(s.screen());
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  return dump;
}

// The first line where two screen dumps differ, with its neighbour, or nothing.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream in_a(a), in_b(b);
  std::string line_a, line_b;
  for (int n = 0; std::getline(in_a, line_a) && std::getline(in_b, line_b); ++n) {
    if (line_a != line_b) {
      return "line " + std::to_string(n) + ":\n" + line_a.substr(0, 400) + "\n" +
             line_b.substr(0, 400);
    }
  }
  return a.size() == b.size() ? "" : "lengths differ";
}

TEST(MusicE2eTest, SeaShowsNoMusicTextCellForCellAsThePictureWithItsStringsCut) {
  const std::string sea = ReadFile(std::string(KORVELAN_CORPUS) + "/sea.ans");
  ASSERT_NE(sea.find("\x1b[MF"), std::string::npos) << "sea.ans carries music";
  const std::string cut = CutStrings(sea);
  const std::string with_music = ShownScreen(sea, {"--music=silent"});
  EXPECT_EQ(FirstDifference(with_music, ShownScreen(cut, {})), "");
  EXPECT_EQ(with_music.find("T200"), std::string::npos);
  EXPECT_NE(ShownScreen(sea, {}).find("T200 L8"), std::string::npos)
      << "without the option the string is drawn, as on DOS";
}

TEST(MusicE2eTest, LonerngrShowsAsThePictureWithItsStringsCut) {
  const std::string picture = ReadFile(std::string(KORVELAN_CORPUS) + "/lonerngr.ams");
  EXPECT_EQ(FirstDifference(ShownScreen(picture, {"--music=silent"}),
                            ShownScreen(CutStrings(picture), {})),
            "");
}

TEST(MusicE2eTest, OurPictureShowsNoMusicText) {
  const std::string picture = std::string("\x1b[2J\x1b[1;33mA TUNE FOR YOU\x1b[MF T180 L8 O2 ") +
                              "CDEC\r\nCDEC\x0e\x1b[0m\r\n\x1b[32mTHE END\x1b[MB P4\x0e";
  const std::string cut = "\x1b[2J\x1b[1;33mA TUNE FOR YOU\x1b[0m\r\n\x1b[32mTHE END";
  EXPECT_EQ(FirstDifference(ShownScreen(picture, {"--music=silent"}), ShownScreen(cut, {})), "");
}

// The file's tones against the schedule worked out by hand: T120 is 500 ms a quarter note,
// normal articulation sounds 7/8 of it. The second string comes after the first one's hold,
// however late the viewer wakes from it: its notes follow the notes that held it back, not the
// moment of the wake-up. A viewer stopped across the end of the hold wakes late for certain.
TEST(MusicE2eTest, TheWavHoldsTheTonesOfAHandWrittenSchedule) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped across the end of the first hold" : "running");
    TempDir dir;
    dir.Write("pic.ans",
              "\x1b[2JA\x1b[MF T120 MN O2 A C8 P8 > C\x0e"
              "B\x1b[MF 1000;9.1\x0e"
              "C");
    dir.Write("show.txt", "pic.ans\r\n");
    const std::string wav = dir.path() + "/out.wav";
    PtySession s(Bin(), ViewerIn(dir.path(), {"--music-wav=" + wav, "show.txt", "300"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER"));
    s.Send("\r");
    if (stopped) {
      // The first hold shows the screen at once: "A" alone, and 1.5 s of notes ahead.
      ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) { return v.RowText(0).rfind("A ", 0) == 0; }));
      s.Signal(SIGSTOP);
      s.Pump(2000);
      s.Signal(SIGCONT);
    }
    ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 30000));
    s.Send("x");
    EXPECT_EQ(s.WaitExit(), 0);
    const std::vector<Heard> tones = Tones(WavSamples(wav));
    ASSERT_EQ(tones.size(), 4u);
    const double t0 = tones[0].start_ms;
    const struct {
      double start, end, hertz;
    } expected[] = {
        {0, 437.5, 440.0},       // O2 A, a quarter
        {500, 718.75, 261.63},   // O2 C, an eighth
        {1000, 1437.5, 523.25},  // after the pause P8, O3 C
        {1500, 2000, 1000.0},    // 9.1 clock ticks of 1000 Hz: half a second
    };
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(tones[i].start_ms - t0, expected[i].start, 1.0);
      EXPECT_NEAR(tones[i].end_ms - t0, expected[i].end, 1.0);
      EXPECT_NEAR(tones[i].hertz, expected[i].hertz, expected[i].hertz * 0.01);
    }
  }
}

// On both ways a picture reaches the console: the built-in TYPE and the interpreter's output
// on a pseudo-terminal; and over a slow line, where the bytes reach the console one or a few
// at a time, so that the string's SO is the last byte of a write.
TEST(MusicE2eTest, AForegroundStringOfTwoSecondsHoldsTheDrawingTwoSeconds) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    double held;  // seconds from BEFORE to AFTER
  } lines[] = {
      {"no line", {}, 2.0},
      // 20 bytes at 120 a second come on top of the two seconds.
      {"1200 baud, SO the last byte of a write", {"--baud=1200"}, 2.15},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.name);
    for (const bool builtin : {true, false}) {
      SCOPED_TRACE(builtin ? "built-in TYPE" : "the interpreter on a pseudo-terminal");
      TempDir dir;
      dir.Write("pic.ans", "\x1b[2JBEFORE\x1b[MF ;;;2000\x0e AFTER");
      dir.Write("show.txt", "pic.ans\r\n");
      std::vector<std::string> env;
      if (!builtin) env.push_back(Env("KORVELAN_NO_BUILTIN", "1"));
      std::vector<std::string> arguments = {"--music=silent"};
      arguments.insert(arguments.end(), line.options.begin(), line.options.end());
      arguments.insert(arguments.end(), {"show.txt", "300"});
      PtySession s(Bin(), ViewerIn(dir.path(), arguments, env));
      ASSERT_TRUE(s.WaitForText("Press ENTER"));
      s.Send("\r");
      ASSERT_TRUE(s.WaitForText("BEFORE"));
      const auto before = Clock::now();
      s.Pump(1500);
      EXPECT_FALSE(s.ScreenHas("AFTER")) << "held for the string's two seconds";
      ASSERT_TRUE(s.WaitForText("AFTER", 3000));
      const double held = std::chrono::duration<double>(Clock::now() - before).count();
      EXPECT_NEAR(held, line.held, 0.3);
      ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS"));
      s.Send("x");
      EXPECT_EQ(s.WaitExit(), 0);
    }
  }
}

// Over a paced line the hold saves no credit: after it the bytes come at the line's pace.
TEST(MusicE2eTest, AHoldBuildsUpNoBaudBudget) {
  TempDir dir;
  // 300 bytes at 2400 bits/s take 1.25 s.
  dir.Write("pic.ans", "\x1b[2JA\x1b[MF ;;;2000\x0e" + std::string(300, 'z') + "END");
  dir.Write("show.txt", "pic.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--music=silent", "--baud=2400", "show.txt", "300"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("zz", 5000));  // the hold is over
  s.Pump(400);
  EXPECT_FALSE(s.ScreenHas("END")) << "no burst of two seconds' worth after the hold";
  ASSERT_TRUE(s.WaitForText("END", 3000));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS"));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

// Ctrl+C ends the picture's child, and its music with it; the show goes on.
TEST(MusicE2eTest, CtrlCEndsTheHoldAndTheShowGoesOn) {
  TempDir dir;
  dir.Write("pic.ans", "\x1b[2JHELD\x1b[MF T60 L1 O2 CDEFGABC\x0eREST");  // 32 s
  dir.Write("next.ans", "\x1b[2JNEXT");
  dir.Write("show.txt", "pic.ans\r\nnext.ans\r\n");
  const std::string wav = dir.path() + "/out.wav";
  PtySession s(Bin(), ViewerIn(dir.path(), {"--music-wav=" + wav, "show.txt", "300"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("HELD"));
  s.Pump(500);
  s.Send("\x03");
  ASSERT_TRUE(s.WaitForText("NEXT", 3000));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 3000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  const std::vector<Heard> tones = Tones(WavSamples(wav));
  ASSERT_EQ(tones.size(), 1u) << "the first whole note, cut short";
  EXPECT_LT(tones[0].end_ms - tones[0].start_ms, 1500.0);
}

// ESC while a three-minute tune holds the drawing: the sound stops at once, the rest is
// drawn and the show ends.
TEST(MusicE2eTest, EscStopsAThreeMinuteTuneAtOnce) {
  std::string tune = "\x1b[MF T120 L4 O2 ";
  for (int i = 0; i < 45; ++i) tune += "CDEFGABC";  // 360 quarter notes: 180 s
  TempDir dir;
  dir.Write("pic.ans", "\x1b[2JPLAYING" + tune + "\x0eREST");
  dir.Write("show.txt", "pic.ans\r\n");
  const std::string wav = dir.path() + "/out.wav";
  PtySession s(Bin(), ViewerIn(dir.path(), {"--music-wav=" + wav, "show.txt", "300"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("PLAYING"));
  s.Pump(1000);
  EXPECT_FALSE(s.ScreenHas("REST"));
  const auto esc = Clock::now();
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(3000), 0);
  const auto exited = Clock::now();
  EXPECT_LT(std::chrono::duration<double>(exited - esc).count(), 1.0) << "the show ended";
  const std::vector<std::int16_t> samples = WavSamples(wav);
  const std::vector<Heard> tones = Tones(samples);
  ASSERT_FALSE(tones.empty());
  // The file ends when the viewer did: from there back to the ESC, and where the last tone
  // stopped.
  const double end_ms = samples.size() * 1000.0 / 44100.0;
  const double esc_ms = end_ms - std::chrono::duration<double, std::milli>(exited - esc).count();
  EXPECT_LE(tones.back().end_ms, esc_ms + 50.0) << "the sound stopped within 50 ms of ESC";
  EXPECT_GE(tones.back().end_ms, esc_ms - 500.0) << "it was playing until then";
}

TEST(MusicE2eTest, LonerngrPlaysToItsEnd) {
  const std::string picture = ReadFile(std::string(KORVELAN_CORPUS) + "/lonerngr.ams");
  TempDir dir;
  dir.Write("pic.ans", picture);
  dir.Write("show.txt", "pic.ans\r\n");
  const std::string wav = dir.path() + "/out.wav";
  PtySession s(Bin(), ViewerIn(dir.path(), {"--music-wav=" + wav, "show.txt", "2000"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 15000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.output().find("MBL16"), std::string::npos) << "no string was drawn";
  EXPECT_EQ(s.output().find("MBB8"), std::string::npos);
  // Its one string cut short by the next one's ESC [ M (ESC[MBL15T165 CR LF ESC[MBL16...)
  // ends there: neither shows.
  ASSERT_NE(picture.find("\x1b[MBL15T165\r\n\x1b[MBL16"), std::string::npos);
  EXPECT_EQ(s.output().find("MBL15"), std::string::npos);
  // Background notes: they played through the picture's pause of 2 s, and stopped with it.
  const std::vector<Heard> tones = Tones(WavSamples(wav));
  ASSERT_GE(tones.size(), 10u);
  EXPECT_LT(tones.back().end_ms - tones.front().start_ms, 3000.0);
  EXPECT_GT(tones.back().end_ms - tones.front().start_ms, 1500.0);
}

TEST(MusicE2eTest, APlayerGetsTheSamplesWhileThePicturePlays) {
  TempDir dir;
  dir.Write("pic.ans",
            "\x1b[2JTUNE\x1b[MF T120 L4 O2 CDEFGABC\x0e"
            "DONE");  // 4 s
  dir.Write("show.txt", "pic.ans\r\n");
  const std::string heard = dir.path() + "/heard.raw";
  PtySession s(Bin(), ViewerIn(dir.path(), {"--music", "show.txt", "300"},
                               {Env("KORVELAN_AUDIO", "cat > '" + heard + "'")}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("TUNE"));
  s.Pump(1500);
  EXPECT_FALSE(s.ScreenHas("DONE"));
  struct stat st {};
  ASSERT_EQ(::stat(heard.c_str(), &st), 0) << "the player was started";
  // 1.5 s of 16-bit samples, less the start and more the lead.
  EXPECT_GT(st.st_size, 44100 * 2);
  EXPECT_LT(st.st_size, 44100 * 2 * 2);
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 6000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.output().find("no sound"), std::string::npos);
}

TEST(MusicE2eTest, APlayerThatNeverReadsDoesNotDelayTheEnd) {
  TempDir dir;
  dir.Write("pic.ans",
            "\x1b[2JTUNE\x1b[MF T240 L4 O2 CDEFGABC\x0e"
            "DONE");  // 2 s
  dir.Write("show.txt", "pic.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--music", "show.txt", "300"},
                               {Env("KORVELAN_AUDIO", "exec sleep 1000")}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  const auto start = Clock::now();
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(took, 3.5) << "2 s of notes and a pause of 0.3 s";
  s.Send("x");
  EXPECT_EQ(s.WaitExit(2000), 0);
  // The player is gone with the viewer.
  EXPECT_TRUE(ChildrenOf(s.pid()).empty());
}

TEST(MusicE2eTest, APlayerThatDiesIsLetGoAndTheEndSaysSo) {
  TempDir dir;
  dir.Write("pic.ans",
            "\x1b[2JTUNE\x1b[MF T240 L4 O2 CDEFGABC\x0e"
            "DONE");  // 2 s
  dir.Write("show.txt", "pic.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--music", "show.txt", "300"},
                               {Env("KORVELAN_AUDIO", "exit 0")}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  const auto start = Clock::now();
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  EXPECT_NEAR(std::chrono::duration<double>(Clock::now() - start).count(), 2.3, 0.5)
      << "the notes' timing is kept without the player";
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_NE(s.output().find("the sound player (KORVELAN_AUDIO) ended early"), std::string::npos);
}

TEST(MusicE2eTest, WithoutAPlayerTheEndSaysWhy) {
  TempDir dir;
  dir.Write("pic.ans",
            "\x1b[2JTUNE\x1b[MF T240 O2 C\x0e"
            "DONE");
  dir.Write("show.txt", "pic.ans\r\n");
  PtySession s(Bin(), ViewerIn(dir.path(), {"--music", "show.txt", "300"},
                               {Env("PATH", dir.path()), Env("KORVELAN_AUDIO", "")}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  EXPECT_FALSE(s.ScreenHas("MF T240"));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_NE(s.output().find("no sound for the music: no pw-play, pacat or aplay on PATH"),
            std::string::npos);
}

// A real reader of WAV files reads what the viewer wrote as the viewer's own reader does.
TEST(MusicE2eTest, SoxReadsTheWavFile) {
  TempDir dir;
  const std::string wav = dir.path() + "/tune.wav";
  ASSERT_EQ(std::system((Bin() + " --play-tune 'MF T120 ML O2 A' --music-wav=" + wav).c_str()), 0);
  const std::string info = dir.path() + "/info.txt";
  const int sox = std::system(("sox --i -r " + wav + " > " + info + " 2>&1; " + "sox --i -c " +
                               wav + " >> " + info + " 2>&1; " + "sox --i -b " + wav + " >> " +
                               info + " 2>&1; " + "sox --i -s " + wav + " >> " + info + " 2>&1")
                                  .c_str());
  ASSERT_EQ(sox, 0) << "sox must be installed (scripts/test.sh installs it): " << ReadFile(info);
  std::istringstream lines(ReadFile(info));
  std::string rate, channels, bits, samples;
  lines >> rate >> channels >> bits >> samples;
  EXPECT_EQ(rate, "44100");
  EXPECT_EQ(channels, "1");
  EXPECT_EQ(bits, "16");
  EXPECT_EQ(samples, "22050") << "a quarter note at T120";
  EXPECT_EQ(WavSamples(wav).size(), 22050u);
}

// The demo's music program: the viewer's --play-tune, the viewer found as the program that
// started the .MXE, its samples to the player that KORVELAN_AUDIO names.
TEST(MusicE2eTest, PlayTuneWritesItsHandWrittenSchedule) {
  TempDir dir;
  const std::string wav = dir.path() + "/tune.wav";
  dir.Write("tune.wav", std::string(100000, 'x'));  // replaced whole
  const auto start = Clock::now();
  ASSERT_EQ(std::system((Bin() + " --play-tune 'MF T160 L8 O2 CDEC' --music-wav=" + wav).c_str()),
            0);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_NEAR(took, 0.75, 0.2) << "four eighths at T160, played in time";
  const std::vector<Heard> tones = Tones(WavSamples(wav));
  ASSERT_EQ(tones.size(), 4u);
  // An eighth at T160 is 187.5 ms; normal articulation sounds 164.06 ms of it.
  const double hertz[] = {261.63, 293.66, 329.63, 261.63};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(tones[i].start_ms - tones[0].start_ms, 187.5 * i, 1.0);
    EXPECT_NEAR(tones[i].end_ms - tones[i].start_ms, 164.0625, 1.0);
    EXPECT_NEAR(tones[i].hertz, hertz[i], hertz[i] * 0.01);
  }
  // Nothing but the file is left in the folder: the temporary name took its place.
  EXPECT_EQ(std::system(("test \"$(ls -A " + dir.path() + ")\" = tune.wav").c_str()), 0);
}

TEST(MusicE2eTest, TheDemosTuneProgramPlaysThroughTheViewer) {
  TempDir dir;
  dir.Write("tune.mxe", ReadFile(std::string(KORVELAN_DEMO) + "/TUNE.MXE"), 0755);
  dir.Write("show.txt", "tune.mxe\r\n");
  const std::string heard = dir.path() + "/heard.raw";
  // The viewer is not on PATH: the program finds it as its parent.
  PtySession s(Bin(), ViewerIn(dir.path(), {"show.txt", "300"},
                               {Env("PATH", "/usr/bin:/bin"),
                                Env("KORVELAN_AUDIO", "cat > '" + heard + "'")}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
  struct stat st {};
  ASSERT_EQ(::stat(heard.c_str(), &st), 0) << "the tune went to the player";
  // 3 s of the tune, less the player's last lead that the end cut short.
  EXPECT_GT(st.st_size, 2 * 44100 * 2);
  EXPECT_EQ(s.screen().bells(), 0) << "the bell rings only without a player";
}

}  // namespace
}  // namespace korvelan::testing

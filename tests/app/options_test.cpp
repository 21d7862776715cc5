// The port's options: which words are options, what each sets, what reaches the viewer.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelan {
namespace {

struct Case {
  const char* name;
  std::string environment;
  std::vector<std::string_view> args;
  OptionAction action;
  std::vector<std::string> arguments;  // what the viewer's command line keeps
  std::string error;                   // a part of the message, when an error
};

// The options as a text, so that one table column shows every field.
std::string Fields(const ViewOptions& v) {
  std::string s;
  if (v.ice) s += "ice ";
  if (v.sauce) s += "sauce ";
  if (v.baud != 0) s += "baud=" + std::to_string(v.baud) + " ";
  if (v.scrollback) s += "scrollback ";
  if (v.pan) s += "pan ";
  if (v.lf_new_line) s += "lf ";
  if (v.lf_chosen) s += "lf-chosen ";
  if (v.force) s += "force ";
  constexpr const char* kPixelModes[] = {"", "pixels=auto ", "pixels=kitty ", "pixels=sixel "};
  s += kPixelModes[static_cast<int>(v.pixels)];
  if (v.font_width != 9) s += "font-width=" + std::to_string(v.font_width) + " ";
  if (v.music == MusicMode::kPlay) s += "music=play ";
  if (v.music == MusicMode::kSilent) s += "music=silent ";
  if (!v.music_wav.empty()) s += "music-wav=" + v.music_wav + " ";
  return s;
}

TEST(OptionsTest, SortsWordsIntoOptionsActionsAndArguments) {
  using A = OptionAction;
  // clang-format off
  const Case cases[] = {
      {"no options: every word reaches the viewer", "", {"show.txt", "3000", "/c"}, A::kShow, {"show.txt", "3000", "/c"}, ""},
      {"nothing at all: the usage screen", "", {}, A::kShow, {}, ""},
      {"view options are taken out anywhere", "", {"--ice", "show.txt", "--lf"}, A::kShow, {"show.txt"}, ""},
      {"a single dash is a name", "", {"-x.txt"}, A::kShow, {"-x.txt"}, ""},
      {"-h alone is --help", "", {"-h"}, A::kHelp, {}, ""},
      {"-V alone is --version", "", {"-V"}, A::kVersion, {}, ""},
      {"-h with a name is a name", "", {"-h", "show.txt"}, A::kShow, {"-h", "show.txt"}, ""},
      {"--help wins over a show", "", {"show.txt", "--help"}, A::kHelp, {"show.txt"}, ""},
      {"--version wins over a show", "", {"--version", "show.txt", "3000"}, A::kVersion, {"show.txt", "3000"}, ""},
      {"--help wins over --version", "", {"--version", "--help"}, A::kHelp, {}, ""},
      {"--check takes the next word", "", {"--check", "show.txt"}, A::kCheck, {}, ""},
      {"--check=NAME", "", {"--check=show.txt"}, A::kCheck, {}, ""},
      {"--check without a name", "", {"--check"}, A::kError, {}, "--check needs the name"},
      {"--check before an option", "", {"--check", "--ice"}, A::kError, {}, "--check needs the name"},
      {"--check with a word left over", "", {"--check", "a.txt", "b.txt"}, A::kError, {"b.txt"}, "\"b.txt\" is left over"},
      {"--make-script DIR", "", {"--make-script", "art"}, A::kMakeScript, {}, ""},
      {"--make-script DIR SECONDS", "", {"--make-script", "art", "5"}, A::kMakeScript, {}, ""},
      {"--make-script SECONDS out of range", "", {"--make-script", "art", "256"}, A::kError, {}, "SECONDS from 1 to 255"},
      {"--make-script SECONDS 0", "", {"--make-script", "art", "0"}, A::kError, {}, "not \"0\""},
      {"--make-script without a directory", "", {"--make-script"}, A::kError, {}, "needs a directory"},
      {"two tools at once", "", {"--check", "a", "--make-script", "b"}, A::kError, {}, "one at a time"},
      {"an unknown option names itself and the list", "", {"show.txt", "--bogus"}, A::kError, {"show.txt"}, "unknown option --bogus (options: --help, --version"},
      {"-- alone is an unknown option", "", {"--"}, A::kError, {}, "unknown option --"},
      {"an unknown option beats --help", "", {"--help", "--bogus"}, A::kError, {}, "unknown option --bogus"},
      {"a flag with a value", "", {"--ice=1"}, A::kError, {}, "--ice takes no value"},
      {"--baud without a value", "", {"--baud"}, A::kError, {}, "--baud=N needs N from 300 to 1000000"},
      {"--baud below the range", "", {"--baud=299"}, A::kError, {}, "not \"299\""},
      {"--baud above the range", "", {"--baud=1000001"}, A::kError, {}, "not \"1000001\""},
      {"--baud not a number", "", {"--baud=fast"}, A::kError, {}, "not \"fast\""},
      {"--baud with a sign", "", {"--baud=+9600"}, A::kError, {}, "not \"+9600\""},
      {"--baud past 32 bits", "", {"--baud=99999999999"}, A::kError, {}, "not \"99999999999\""},
      {"--pixels with an unknown protocol", "", {"--pixels=vt100"}, A::kError, {}, "kitty, sixel or auto, not \"vt100\""},
      {"--font-width without pixels", "", {"--font-width=8", "show.txt"}, A::kError, {"show.txt"}, "an option of --export=DIR and --pixels"},
      {"--font-width of 10", "", {"--pixels", "--font-width=10"}, A::kError, {}, "8 or 9 pixels, not \"10\""},
      {"--font-width with a blank", "", {"--pixels", "--font-width", "8"}, A::kError, {}, "as in --font-width=8"},
      {"environment: --pixels belongs there", "--pixels=sixel --font-width=8", {"show.txt"}, A::kShow, {"show.txt"}, ""},
      {"environment options apply", "--ice  \t--pan", {"show.txt"}, A::kShow, {"show.txt"}, ""},
      {"environment: a word that is not an option", "--ice show.txt", {}, A::kError, {}, "KORVELAN_OPTIONS holds \"show.txt\""},
      {"environment: an unknown option says where", "--nope", {"show.txt"}, A::kError, {}, "unknown option --nope in KORVELAN_OPTIONS"},
      {"environment: actions belong on the command line", "--help", {"show.txt"}, A::kError, {}, "--help belongs on the command line"},
      {"environment: a bad option does not hide --help", "--bogus", {"--help"}, A::kHelp, {}, ""},
      {"environment: nor -V", "--ice show.txt", {"-V"}, A::kVersion, {}, ""},
      {"environment: a bad option still stops a show", "--bogus", {"show.txt"}, A::kError, {}, "unknown option --bogus in KORVELAN_OPTIONS"},
      {"--music in the environment", "--music", {"show.txt"}, A::kShow, {"show.txt"}, ""},
      {"--music with another value", "", {"--music=loud"}, A::kError, {}, "--music takes play or silent"},
      {"--music= empty", "", {"--music="}, A::kError, {}, "not \"\""},
      {"--music-wav without a file", "", {"--music-wav"}, A::kError, {}, "--music-wav=FILE needs"},
      {"--music-wav with --export", "", {"--music-wav=a.wav", "--export=out", "show.txt"}, A::kError, {"show.txt"}, "--export=DIR plays no sound"},
      {"--music-wav in the environment", "--music-wav=a.wav", {"show.txt"}, A::kError, {}, "--music-wav belongs on the command line"},
      {"--play-tune takes the next word", "", {"--play-tune", "MF CDEC"}, A::kPlayTune, {}, ""},
      {"--play-tune=TUNE", "", {"--play-tune=CDEC"}, A::kPlayTune, {}, ""},
      {"--play-tune without a tune", "", {"--play-tune"}, A::kError, {}, "--play-tune needs a music string"},
      {"--play-tune in the environment", "--play-tune=C", {"show.txt"}, A::kError, {}, "--play-tune belongs on the command line"},
      {"--play-tune and --check", "", {"--play-tune", "C", "--check", "a"}, A::kError, {}, "one at a time"},
      {"--play-tune with a word left over", "", {"--play-tune", "C", "show.txt"}, A::kError, {"show.txt"}, "--play-tune takes no other arguments"},
      {"environment: --no-lf and --shuffle belong there too", "--no-lf --shuffle=7", {"art"}, A::kShow, {"art"}, ""},
      {"--no-lf with a value", "", {"--no-lf=1"}, A::kError, {}, "--no-lf takes no value"},
      {"--shuffle=SEED not a number", "", {"--shuffle=abc"}, A::kError, {}, "not \"abc\""},
      {"--shuffle= empty", "", {"--shuffle="}, A::kError, {}, "not \"\""},
      {"--shuffle=SEED past 64 bits", "", {"--shuffle=18446744073709551616"}, A::kError, {}, "needs SEED"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine p = ParseCommandLine(c.environment, c.args);
    EXPECT_EQ(p.action, c.action) << p.error;
    EXPECT_EQ(p.arguments, c.arguments);
    if (c.action == OptionAction::kError) {
      EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
      EXPECT_EQ(p.error.find('\n'), std::string::npos) << "one line";
    } else {
      EXPECT_EQ(p.error, "");
    }
  }
}

TEST(OptionsTest, EachViewOptionSetsItsFieldAlone) {
  // clang-format off
  const struct { std::string_view word; std::string fields; } cases[] = {
      {"--ice", "ice "}, {"--sauce", "sauce "}, {"--baud=300", "baud=300 "},
      {"--baud=1000000", "baud=1000000 "}, {"--baud=9600", "baud=9600 "},
      {"--scrollback", "scrollback "}, {"--pan", "pan "}, {"--lf", "lf lf-chosen "}, {"--no-lf", "lf-chosen "}, {"--force", "force "},
      {"--pixels", "pixels=auto "}, {"--pixels=auto", "pixels=auto "},
      {"--pixels=kitty", "pixels=kitty "}, {"--pixels=sixel", "pixels=sixel "},
      {"--music", "music=play "}, {"--music=play", "music=play "},
      {"--music=silent", "music=silent "},
      {"--music-wav=out.wav", "music=silent music-wav=out.wav "},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string_view args[] = {c.word, "show.txt"};
    const ParsedCommandLine p = ParseCommandLine("", args);
    EXPECT_EQ(p.action, OptionAction::kShow) << p.error;
    EXPECT_EQ(Fields(p.view), c.fields);
  }
  EXPECT_EQ(Fields(ParseCommandLine("", {}).view), "") << "every option off by default";
}

TEST(OptionsTest, CommandLineComesAfterTheEnvironment) {
  const std::string_view args[] = {"--baud=2400", "--lf", "show.txt"};
  const ParsedCommandLine p = ParseCommandLine("--baud=9600 --ice", args);
  EXPECT_EQ(Fields(p.view), "ice baud=2400 lf lf-chosen ");
  EXPECT_EQ(p.arguments, std::vector<std::string>{"show.txt"});
}

TEST(OptionsTest, TheLaterOfLfAndNoLfHoldsAndShuffleTakesASeed) {
  const std::string_view lf_then_no[] = {"--lf", "--no-lf", "art"};
  EXPECT_EQ(Fields(ParseCommandLine("", lf_then_no).view), "lf-chosen ");
  const std::string_view no_then_lf[] = {"--lf", "art"};
  EXPECT_EQ(Fields(ParseCommandLine("--no-lf", no_then_lf).view), "lf lf-chosen ");
  const std::string_view seeded[] = {"--shuffle=18446744073709551615", "art"};
  const ParsedCommandLine p = ParseCommandLine("", seeded);
  EXPECT_TRUE(p.shuffle);
  EXPECT_EQ(p.shuffle_seed, std::optional<std::uint64_t>(18446744073709551615ull));
  const std::string_view unseeded[] = {"art"};
  const ParsedCommandLine q = ParseCommandLine("--shuffle", unseeded);
  EXPECT_TRUE(q.shuffle);
  EXPECT_FALSE(q.shuffle_seed.has_value());
  EXPECT_FALSE(ParseCommandLine("", unseeded).shuffle);
}

// --music-wav writes the sound instead of playing it, before or after --music.
TEST(OptionsTest, MusicWavKeepsTheStringsSilent) {
  const std::string_view after[] = {"--music-wav=a.wav", "--music", "show.txt"};
  EXPECT_EQ(Fields(ParseCommandLine("", after).view), "music=silent music-wav=a.wav ");
  const std::string_view before[] = {"--music=play", "--music-wav=a.wav", "show.txt"};
  EXPECT_EQ(Fields(ParseCommandLine("", before).view), "music=silent music-wav=a.wav ");
  const std::string_view from_env[] = {"--music-wav=a.wav", "show.txt"};
  EXPECT_EQ(Fields(ParseCommandLine("--music", from_env).view), "music=silent music-wav=a.wav ");
  const std::string_view tune[] = {"--play-tune", "MF T160 L8 O2 CDEC"};
  EXPECT_EQ(ParseCommandLine("", tune).play_tune, "MF T160 L8 O2 CDEC");
}

TEST(OptionsTest, ToolArguments) {
  const std::string_view check[] = {"--check", "art/show.txt"};
  EXPECT_EQ(ParseCommandLine("", check).check_script, "art/show.txt");
  const std::string_view make[] = {"--make-script", "art", "7"};
  const ParsedCommandLine m = ParseCommandLine("--ice", make);
  EXPECT_EQ(m.make_script_dir, "art");
  EXPECT_EQ(m.make_script_seconds, 7);
  const std::string_view make_no_seconds[] = {"--make-script=art"};
  EXPECT_FALSE(ParseCommandLine("", make_no_seconds).make_script_seconds.has_value());
}

}  // namespace
}  // namespace korvelan

namespace korvelan {
namespace {

TEST(OptionsTest, ExportTakesItsFolderAfterTheEqualsSign) {
  using A = OptionAction;
  // clang-format off
  const Case cases[] = {
      {"--export=DIR and a script", "", {"--export=out", "show.txt"}, A::kExport, {"show.txt"}, ""},
      {"with the show's options", "--ice", {"show.txt", "--baud=9600", "--export=out", "--overwrite", "--font-width=8"}, A::kExport, {"show.txt"}, ""},
      {"--export DIR gets the hint", "", {"--export", "out", "show.txt"}, A::kError, {}, "--export takes its folder after \"=\": --export=out"},
      {"--export alone", "", {"--export"}, A::kError, {}, "--export needs a folder for the images: --export=DIR"},
      {"--export= with nothing", "", {"--export=", "show.txt"}, A::kError, {"show.txt"}, "--export needs a folder"},
      {"--export without a show", "", {"--export=out"}, A::kError, {}, "--export=DIR needs the show to export"},
      {"--export and --check", "", {"--export=out", "--check", "a"}, A::kError, {}, "one at a time"},
      {"--font-width=7", "", {"--export=out", "--font-width=7", "show.txt"}, A::kError, {"show.txt"}, "--font-width=N needs N of 8 or 9 pixels, not \"7\""},
      {"--font-width without a value", "", {"--export=out", "--font-width", "show.txt"}, A::kError, {}, "as in --font-width=show.txt"},
      {"--font-width without --export", "", {"--font-width=8", "show.txt"}, A::kError, {"show.txt"}, "--font-width is an option of --export=DIR"},
      {"--overwrite without --export", "", {"--overwrite", "show.txt"}, A::kError, {"show.txt"}, "--overwrite is an option of --export=DIR"},
      {"--overwrite takes no value", "", {"--export=o", "--overwrite=yes", "s"}, A::kError, {}, "--overwrite takes no value"},
      {"environment: --export belongs on the command line", "--export=out", {"show.txt"}, A::kError, {}, "--export belongs on the command line"},
      {"environment: --overwrite too", "--overwrite", {"--export=out", "show.txt"}, A::kError, {}, "--overwrite belongs on the command line"},
      {"environment: --font-width is a preference for exports", "--font-width=8", {"show.txt"}, A::kShow, {"show.txt"}, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine p = ParseCommandLine(c.environment, c.args);
    EXPECT_EQ(p.action, c.action) << p.error;
    if (c.action == OptionAction::kError) {
      EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
    } else {
      EXPECT_EQ(p.error, "");
      EXPECT_EQ(p.arguments, c.arguments);
    }
  }
  const std::string_view args[] = {"--export=out dir", "--font-width=8", "--overwrite", "s"};
  const ParsedCommandLine p = ParseCommandLine("--font-width=9", args);
  EXPECT_EQ(p.export_dir, "out dir");
  EXPECT_EQ(p.view.font_width, 8);
  EXPECT_TRUE(p.overwrite);
  const std::string_view plain[] = {"--export=o", "s"};
  EXPECT_EQ(ParseCommandLine("", plain).view.font_width, 9);
  EXPECT_FALSE(ParseCommandLine("", plain).overwrite);
}

}  // namespace
}  // namespace korvelan

// The port's options through the real viewer on a pseudo-terminal: what is refused before
// the screen is touched, and what reaches the viewer's own command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

constexpr const char kDumb[] =
    "korvelan: TERM is \"dumb\": this terminal cannot show the screen (--force draws anyway)\r\n";
constexpr const char kOptionList[] =
    "(options: --help, --version, --check SCRIPT, --make-script DIR [SECONDS], --ice, --sauce, "
    "--baud=N, --scrollback, --pan, --lf, --no-lf, --shuffle[=SEED], --force, "
    "--music[=play|silent], --music-wav=FILE, --play-tune TUNE, --modern, --export=DIR, "
    "--overwrite, --pixels[=kitty|sixel|auto], --font-width=8|9)";

// Refused runs: the whole output is the one line, and the screen is never touched.
TEST(OptionsE2eTest, RefusedBeforeTheScreenIsTouched) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string output;
  };
  const Case cases[] = {
      {"TERM=dumb", {"nosuch.txt"}, {Env("TERM", "dumb")}, kDumb},
      {"an unknown option",
       {"nosuch.txt", "--bogus"},
       {},
       std::string("korvelan: unknown option --bogus ") + kOptionList + "\r\n"},
      {"an unknown option in KORVELAN_OPTIONS",
       {"nosuch.txt"},
       {Env("KORVELAN_OPTIONS", "--ice --nope")},
       std::string("korvelan: unknown option --nope in KORVELAN_OPTIONS ") + kOptionList + "\r\n"},
      {"a baud rate after a blank",
       {"--baud", "9600", "nosuch.txt"},
       {},
       "korvelan: --baud takes its value after \"=\", as in --baud=9600\r\n"},
      {"a baud rate out of range",
       {"--baud=100", "nosuch.txt"},
       {},
       "korvelan: --baud=N needs N from 300 to 1000000 bits per second, not \"100\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), c.args, c.env));
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_EQ(s.output(), c.output);
    EXPECT_TRUE(SameTerminalSettings(s.Settings(), s.settings_before()));
  }
}

// Runs that draw: options never reach the viewer's command line, and a TERM that is
// unset, empty or dumb with --force (from either source) keeps the drawing.
TEST(OptionsE2eTest, DrawingRunsSeeOnlyTheirArguments) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"options around the name", {"--ice", "nosuch.txt", "--lf", "--baud=9600"}, {}},
      {"TERM=dumb with --force", {"--force", "nosuch.txt"}, {Env("TERM", "dumb")}},
      {"--force from KORVELAN_OPTIONS",
       {"nosuch.txt"},
       {Env("TERM", "dumb"), Env("KORVELAN_OPTIONS", "--force")}},
      {"TERM unset", {"nosuch.txt"}, {"TERM"}},
      {"TERM empty", {"nosuch.txt"}, {Env("TERM", "")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), c.args, c.env));
    ASSERT_TRUE(s.WaitFor([](const VtermScreen& v) {
      return v.RowText(24).find("Can Not Find The File - NOSUCH.TXT ") != std::string::npos;
    })) << s.screen().RowText(24);
    s.Send("x");
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

TEST(OptionsE2eTest, OptionsAloneLeaveAnEmptyCommandLine) {
  TempDir dir;
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"--pan", "--scrollback"}));
  EXPECT_EQ(s.WaitExit(), 1) << "the usage screen, as with no arguments";
  EXPECT_EQ(s.screen().RowText(23).substr(0, 8), "etc.....");
  EXPECT_EQ(s.screen().bells(), 1);
}

std::string RunShell(const std::string& command, int& code) {
  const int rc = std::system((command + " > out.txt 2> err.txt < /dev/null").c_str());
  code = WEXITSTATUS(rc);
  std::ifstream in("out.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The written script through the real binaries: the check passes it and the show plays it.
TEST(OptionsE2eTest, MadeScriptIsCheckedAndPlayed) {
  TempDir dir;
  dir.Write("art/b10.ans", "\x1b[2J\x1b[1;1HTEN");
  dir.Write("art/b9.ans", "\x1b[2J\x1b[1;1HNINE");
  int code = -1;
  const std::string script = RunShell(std::string(KORVELAN_BIN) + " --make-script art 1", code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(script, "DELAY 1\r\nB9.ANS\r\nB10.ANS\r\n");
  dir.Write("art/show.txt", script);
  const std::string report = RunShell(std::string(KORVELAN_BIN) + " --check art/show.txt", code);
  EXPECT_EQ(code, 0) << report;
  EXPECT_NE(report.find("2 picture(s), 0 music program(s), 1 DELAY line(s): the show plays"),
            std::string::npos)
      << report;

  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"art/show.txt"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER To Begin"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("NINE"));
  ASSERT_TRUE(s.WaitForText("TEN"));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS"));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

std::size_t Columns(std::string_view line) {
  std::size_t n = 0;
  for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The help as a new user meets it: every line fits 80 columns, and it names the demo's
// folder beside the executable, with a slide script in it (the build tree mirrors the
// install layout only when installed; here the folder is named, the install test plays it).
// From a deep install folder the command takes two lines, and only the folder's own line
// may be longer than 80 columns.
TEST(OptionsE2eTest, HelpFitsEightyColumnsAndNamesTheDemo) {
  TempDir dir;
  const std::string deep_prefix = dir.path() + "/" + std::string(70, 'p');
  std::filesystem::create_directories(deep_prefix + "/bin");
  std::filesystem::copy_file(KORVELAN_BIN, deep_prefix + "/bin/korvelan");
  const std::string bin = KORVELAN_BIN;
  const std::string built_prefix = bin.substr(0, bin.rfind('/', bin.rfind('/') - 1));
  // The demo's command as the help writes it: one line if it fits 80 columns.
  const auto demo_command = [](const std::string& prefix) {
    const std::string folder = prefix + "/share/korvelan/demo";
    const std::string one_line = "  cd " + folder + " && korvelan SHOW.TXT";
    return one_line.size() <= 80 ? one_line + "\r\n"
                                 : "  cd " + folder + "\r\n  korvelan SHOW.TXT\r\n";
  };
  struct Case {
    std::string binary, demo_command;
  } cases[] = {
      {bin, demo_command(built_prefix)},
      {deep_prefix + "/bin/korvelan", demo_command(deep_prefix)},
  };
  ASSERT_NE(cases[1].demo_command.find("demo\r\n"), std::string::npos);
  for (const Case& c : cases) {
    PtySession s(c.binary, ViewerIn(dir.path(), {"--help"}));
    EXPECT_EQ(s.WaitExit(), 0);
    const std::string& out = s.output();
    std::size_t lines = 0;
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = std::min(out.find("\r\n", at), out.size());
      const std::string_view line = std::string_view(out).substr(at, end - at);
      if (!line.starts_with("  cd /")) {
        EXPECT_LE(Columns(line), 80u) << line;
      }
      ++lines;
      at = end + 2;
    }
    EXPECT_GT(lines, 30u);
    EXPECT_NE(out.find(c.demo_command), std::string::npos) << out;
  }
}

TEST(OptionsE2eTest, TheInterpreterAnswersVersion) {
  TempDir dir;
  for (const char* option : {"--version", "-V"}) {
    PtySession s(KORVELAN_CMD_BIN, ViewerIn(dir.path(), {option}));
    EXPECT_EQ(s.WaitExit(), 0) << option;
    EXPECT_EQ(s.output(), std::string("korvelan-cmd ") + KORVELAN_VERSION + "\r\n");
  }
}

}  // namespace
}  // namespace korvelan::testing

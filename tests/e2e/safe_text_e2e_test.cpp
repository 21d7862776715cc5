// Names, lines and words from outside in the programs' messages, on a pseudo-terminal: each
// reaches the terminal escaped, so none can set the title, the clipboard or the colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

constexpr char kOsc52[] = "\x1b]52;c;cm0gLXJmIH4=\x07";  // the clipboard becomes "rm -rf ~"
constexpr char kOscTitle[] = "\x1b]2;PWN\x1b\\";

// Every control the output would give the terminal, apart from the line ends, as "\xHH"
// words: C0, DEL, C1 (UTF-8: C2 80-C2 9F and bytes not in a well-formed sequence; in a
// single-byte charset 80h-9Fh).
std::string ControlsIn(const std::string& out, bool utf8) {
  std::string found;
  const auto say = [&](std::uint8_t b) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    found += std::string("\\x") + kDigits[b >> 4] + kDigits[b & 15];
  };
  for (std::size_t i = 0; i < out.size();) {
    const auto b = static_cast<std::uint8_t>(out[i]);
    if (b == '\r' || b == '\n' || (b >= 0x20 && b < 0x7F) || (!utf8 && b >= 0xA0)) {
      ++i;
      continue;
    }
    if (b < 0x80 || !utf8) {
      say(b);
      ++i;
      continue;
    }
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
    bool whole = length > 1 && i + length <= out.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<std::uint8_t>(out[i + k]) & 0xC0) == 0x80;
    }
    if (!whole || (b == 0xC2 && static_cast<std::uint8_t>(out[i + 1]) <= 0x9F)) {
      say(b);
      ++i;
      continue;
    }
    i += length;
  }
  return found;
}

struct Outcome {
  int code;
  std::string output;
};

Outcome RunViewer(const std::string& dir, std::vector<std::string> args,
                  std::vector<std::string> env) {
  PtySession s(KORVELAN_BIN, ViewerIn(dir, std::move(args), std::move(env)));
  const int code = s.WaitExit();
  return {code, s.output()};
}

const std::vector<std::string> kUtf8 = {Env("LC_ALL", "C.UTF-8")};

TEST(SafeTextE2eTest, CheckShowsAHostileScriptNameEscaped) {
  TempDir dir;
  for (const std::string& name : {std::string(kOsc52), std::string(kOscTitle),
                                  std::string("x\x9b"
                                              "31mx"),
                                  std::string("x\xc2\x9d"
                                              "0;T")}) {
    SCOPED_TRACE(name);
    const Outcome run = RunViewer(dir.path(), {"--check", name}, kUtf8);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(ControlsIn(run.output, true), "");
    EXPECT_NE(run.output.find("not found"), std::string::npos) << run.output;
  }
  const Outcome run = RunViewer(dir.path(), {"--check", kOsc52}, kUtf8);
  EXPECT_NE(run.output.find("Slide script ^[]52;c;cm0gLXJmIH4=^G\r\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Can Not Find The File - ^[]52;C;CM0GLXJMIH4=^G\""), std::string::npos)
      << run.output;
}

TEST(SafeTextE2eTest, CheckShowsScriptLinesAndEntriesEscaped) {
  TempDir dir;
  dir.Write("\xd0\x9f.ans", "\x1b[2JCYRILLIC");  // "П": D0 9F, a letter in UTF-8
  dir.Write(
      "a\xc2\x9b"
      "1m.ans",
      "X");
  dir.Write(
      "b\x9d"
      "2;T.ans",
      "X");
  dir.Write("show.txt",
            "\xd0\x9f.ans\r\na\xc2\x9b"
            "1m.ans\r\nb\x9d"
            "2;T.ans\r\nREM \x9b"
            "31m\xc2\x9c\r\n");
  const Outcome utf8 = RunViewer(dir.path(), {"--check", "show.txt"}, kUtf8);
  EXPECT_EQ(utf8.code, 0) << utf8.output;
  EXPECT_EQ(ControlsIn(utf8.output, true), "");
  EXPECT_NE(utf8.output.find("\xd0\x9f.ANS"), std::string::npos) << utf8.output;
  EXPECT_NE(utf8.output.find("A\\xC2\\x9B1M.ANS"), std::string::npos) << utf8.output;
  EXPECT_NE(utf8.output.find("B\\x9D2;T.ANS"), std::string::npos) << utf8.output;

  // A terminal of one byte a character reads 9Fh as a control: there the letter's second
  // byte is escaped too.
  const Outcome latin = RunViewer(dir.path(), {"--check", "show.txt"}, {Env("LC_ALL", "C")});
  EXPECT_EQ(ControlsIn(latin.output, false), "");
  EXPECT_NE(latin.output.find("\xd0\\x9F.ANS"), std::string::npos) << latin.output;
}

TEST(SafeTextE2eTest, OptionErrorsShowTheWordEscaped) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {"an unknown option", {std::string("--x") + kOscTitle}, {}, "unknown option --x^[]2;PWN^[\\"},
      {"a bad --baud",
       {std::string("--baud=9\xc2\x9b"
                    "0")},
       {},
       "not \"9\\xC2\\x9B0\""},
      {"a word in KORVELAN_OPTIONS",
       {"show.txt"},
       {Env("KORVELAN_OPTIONS", std::string("--ice ") + kOsc52)},
       "KORVELAN_OPTIONS holds \"^[]52;c;cm0gLXJmIH4=^G\""},
      {"an unknown option in KORVELAN_OPTIONS",
       {"show.txt"},
       {Env("KORVELAN_OPTIONS",
            "--\x9b"
            "2J")},
       "unknown option --\\x9B2J in KORVELAN_OPTIONS"},
      {"a word left over after --check",
       {"--check", "a", std::string("b") + kOscTitle},
       {},
       "\"b^[]2;PWN^[\\\" is left over"},
      {"make-script seconds", {"--make-script", ".", "\x1b[2J"}, {}, "not \"^[[2J\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> env = c.env;
    env.push_back(kUtf8.front());
    const Outcome run = RunViewer(dir.path(), c.args, env);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(ControlsIn(run.output, true), "");
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
}

TEST(SafeTextE2eTest, MakeScriptLeavesOutNamesWithControlsAndShowsThemEscaped) {
  TempDir dir;
  dir.Write("\xd0\x9f.ans", "X");
  dir.Write(
      "a\xc2\x9b"
      "1m.ans",
      "X");
  dir.Write(
      "b\x9d"
      "2;T.ans",
      "X");
  dir.Write(
      "c\x1b"
      "x.ans",
      "X");
  dir.Write(
      "d\x9b"
      "2J.asc",
      "X");
  const Outcome run = RunViewer(dir.path(), {"--make-script", "."}, kUtf8);
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(ControlsIn(run.output, true), "");
  // The one picture whose name needs no escaping is the one entry.
  EXPECT_EQ(run.output.find("\xd0\x9f.ANS\r\r\nREM "), 0u) << run.output;
  EXPECT_EQ(run.output.find("\nA"), std::string::npos) << run.output;
  for (const char* shown : {"A\\xC2\\x9B1M?ANS", "B\\x9D2;T?ANS", "C^[X?ANS", "D\\x9B2J.ASC"}) {
    EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
  }
  const Outcome missing =
      RunViewer(dir.path(), {"--make-script", std::string("no") + kOscTitle}, kUtf8);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(ControlsIn(missing.output, true), "");
}

}  // namespace
}  // namespace korvelan::testing

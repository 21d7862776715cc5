// The script check and the script writer over the test double's real files: whole reports
// compared, and a written script checked and played by the viewer.
#include "app/script_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/env_block.h"
#include "platform/host/host_tools.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

struct File {
  std::string name;
  std::string content;  // a name ending in "/" is a directory
};

// The check's report for `script` in a drive holding `files`; the drive's host path is
// shown as "<dir>".
std::string Check(const std::vector<File>& files, const std::string& script, int& code,
                  const std::string& argument = "show.txt") {
  testing::TempDir dir;
  for (const File& f : files) {
    if (f.name.back() == '/') {
      dir.MakeDir(f.name.substr(0, f.name.size() - 1));
    } else {
      dir.Write(f.name, f.content);
    }
  }
  if (!script.empty() || argument == "show.txt") dir.Write("show.txt", script);
  testing::FakePlatform dos(dir.path());
  std::string out;
  const auto host_path = [&](std::string_view p) { return AbsoluteHostPath(dos.files(), p); };
  code = CheckScript(argument, host_path, out);
  for (std::size_t at = out.find(dir.path()); at != std::string::npos; at = out.find(dir.path())) {
    out.replace(at, dir.path().size(), "<dir>");
  }
  return out;
}

struct CheckCase {
  const char* name;
  std::vector<File> files;
  std::string script;
  std::string argument;
  int code;
  std::string report;
};

TEST(ScriptCheckTest, ReportsHowTheViewerReadsEachScript) {
  // clang-format off
  const CheckCase cases[] = {
      {"CR LF lines: a picture with a remark, a DELAY, a music program",
       {{"title.ans", "x"}, {"tune.mxe", "x"}},
       "title.ans first\r\ndelay 5\r\ntune.mxe\r\n",
       "show.txt",
       0,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "line 1 \"TITLE.ANS FIRST\": picture found: <dir>/title.ans\n"
       "line 2 \"DELAY 5\": DELAY line: the pause after each picture becomes 5000 ms (5 s)\n"
       "line 3 \"TUNE.MXE\": music program found: <dir>/tune.mxe\n"
       "1 picture(s), 1 music program(s), 1 DELAY line(s): the show plays\n"},
      {"LF alone: one line that holds DELAY",
       {{"title.ans", "x"}, {"colours.ans", "x"}},
       "title.ans\ncolours.ans\ndelay 2\n",
       "show.txt",
       1,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "line 1 \"TITLE.ANS^JCOLOURS.ANS^JDELAY 2^J\": DELAY line (it holds DELAY, so TITLE.ANS^JCOLOURS.ANS^JDELAY is never shown as a file): ignored, \"2^J\" is not a number; the pause stays 2000 ms\n"
       "warning: 3 line ends are LF without CR. The viewer ends a line only at CR, so lines ended by LF alone run together into one. Give the script CR LF line ends, for example: sed -i 's/\\r*$/\\r/' SCRIPT\n"
       "warning: no picture or music program that plays: the show would start, but show nothing\n"
       "0 picture(s), 0 music program(s), 1 DELAY line(s): the show would show nothing\n"},
      {"LF alone: one line whose first word names nothing",
       {{"title.ans", "x"}, {"colours.ans", "x"}},
       "title.ans\ncolours.ans\n",
       "show.txt",
       1,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "line 1 \"TITLE.ANS^JCOLOURS.ANS^J\": picture TITLE.ANS^JCOLOURS.ANS^J missing (<dir>/TITLE.ANS^JCOLOURS.ANS^J): not used\n"
       "warning: 2 line ends are LF without CR. The viewer ends a line only at CR, so lines ended by LF alone run together into one. Give the script CR LF line ends, for example: sed -i 's/\\r*$/\\r/' SCRIPT\n"
       "warning: no usable entry: the viewer would stop with \"ERROR : Can Not Find Any \".ANS\" Files\"\n"
       "0 picture(s), 0 music program(s), 0 DELAY line(s): the show would show nothing\n"},
      {"DELAY cases",
       {{"delayed.ans", "x"}, {"title.ans", "x"}},
       "DELAY 5\r\nDELAY  5\r\nDELAY5\r\ndelay 0\r\nDELAY 256\r\nDELAY X\r\nDELAY 65537\r\ndelayed.ans\r\n  delay 3\r\nDELAY " + std::string(80, '-') + " 7\r\ntitle.ans delay 4\r\n",
       "show.txt",
       1,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "line 1 \"DELAY 5\": DELAY line: the pause after each picture becomes 5000 ms (5 s)\n"
       "line 2 \"DELAY  5\": DELAY line: ignored, no number after the first word and one blank; the pause stays 5000 ms\n"
       "line 3 \"DELAY5\": DELAY line: ignored, no number after the first word and one blank; the pause stays 5000 ms\n"
       "line 4 \"DELAY 0\": DELAY line: ignored, 0 is outside 1-255; the pause stays 5000 ms\n"
       "line 5 \"DELAY 256\": DELAY line: ignored, 256 is outside 1-255; the pause stays 5000 ms\n"
       "line 6 \"DELAY X\": DELAY line: ignored, \"X\" is not a number; the pause stays 5000 ms\n"
       "line 7 \"DELAY 65537\": DELAY line: the pause after each picture becomes 1000 ms (1 s)\n"
       "line 8 \"DELAYED.ANS\": DELAY line (it holds DELAY, so DELAYED.ANS is never shown as a file): ignored, no number after the first word and one blank; the pause stays 1000 ms\n"
       "line 9 \"  DELAY 3\": DELAY line: ignored, no number after the first word and one blank; the pause stays 1000 ms\n"
       "line 10 \"DELAY ------------------------------------------------------...\": DELAY line, kept to its first 80 characters: ignored, \"--------------------------------------------------------------------------\" is not a number; the pause stays 1000 ms\n"
       "line 11 \"TITLE.ANS DELAY 4\": DELAY line (it holds DELAY, so TITLE.ANS is never shown as a file): ignored, \"DELAY\" is not a number; the pause stays 1000 ms\n"
       "warning: no picture or music program that plays: the show would start, but show nothing\n"
       "0 picture(s), 0 music program(s), 11 DELAY line(s): the show would show nothing\n"},
      {"art without .ANS, remarks, a blank first, missing files, a directory",
       {{"art.asc", "x"}, {"title.ans", "x"}, {"dir.ans/", ""}},
       "art.asc the cat\r\nreadme.nfo\r\n\r\n  title.ans\r\nlost.ans\r\ndir.ans\r\n",
       "show.txt",
       1,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "line 1 \"ART.ASC THE CAT\": names the file <dir>/art.asc, but the line holds no \".ANS\" or \".MXE\", so the viewer does not use it\n"
       "line 2 \"README.NFO\": remark (no DELAY, \".ANS\" or \".MXE\"): not used\n"
       "line 3 \"\": empty\n"
       "line 4 \"  TITLE.ANS\": not used: it starts with a blank, so its first word is empty\n"
       "line 5 \"LOST.ANS\": picture LOST.ANS missing (<dir>/LOST.ANS): not used\n"
       "line 6 \"DIR.ANS\": picture DIR.ANS is a directory (<dir>/dir.ans): not used\n"
       "warning: not used, because their lines hold no \".ANS\" or \".MXE\": ART.ASC. The viewer shows pictures named .ANS (plain text art shows as it is: rename it to .ANS) and runs programs named .MXE.\n"
       "warning: no usable entry: the viewer would stop with \"ERROR : Can Not Find Any \".ANS\" Files\"\n"
       "0 picture(s), 0 music program(s), 0 DELAY line(s): the show would show nothing\n"},
      {"an empty script",
       {},
       "",
       "show.txt",
       1,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "  the script is empty\n"
       "warning: no usable entry: the viewer would stop with \"ERROR : Can Not Find Any \".ANS\" Files\"\n"
       "0 picture(s), 0 music program(s), 0 DELAY line(s): the show would show nothing\n"},
      {"a script that is not there",
       {},
       "",
       "nosuch.txt",
       1,
       "Slide script nosuch.txt\n"
       "  not found: the viewer would stop with \"ERROR : Can Not Find The File - NOSUCH.TXT\"\n"},
      {"a line past 255 characters, and Ctrl+Z",
       {{"title.ans", "x"}},
       "title.ans\r\n" + std::string(300, 'x') + " title.ans\r\n\x1a" "more",
       "show.txt",
       0,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "line 1 \"TITLE.ANS\": picture found: <dir>/title.ans\n"
       "line 2: only the first 255 of its 310 characters are read\n"
       "line 2 \"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX...\": remark (no DELAY, \".ANS\" or \".MXE\"): not used\n"
       "note: a Ctrl+Z ends the script; the 4 bytes after it are not read\n"
       "1 picture(s), 0 music program(s), 0 DELAY line(s): the show plays\n"},
      {"a name longer than a playlist entry: the entry keeps it whole",
       {{std::string(85, 'p') + ".ans", "x"}},
       std::string(85, 'p') + ".ans\r\n",
       "show.txt",
       0,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "line 1 \"PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP...\": picture found: <dir>/" + std::string(85, 'p') + ".ans\n"
       "1 picture(s), 0 music program(s), 0 DELAY line(s): the show plays\n"},
      {"names that hold .MXE but are no program the show runs",
       {{"song.mxe.bak", "x"}, {"x.mxey", "x"}, {"pic.mxe.ans", "x"}, {"tune.mxe", "x"}},
       "song.mxe.bak\r\nx.mxey\r\npic.mxe.ans\r\ntune.mxe\r\n",
       "show.txt",
       0,
       "Slide script show.txt\n"
       "  reads <dir>/show.txt\n"
       "  entries are looked up in <dir>\n"
       "line 1 \"SONG.MXE.BAK\": it holds \".MXE\", so the show takes <dir>/song.mxe.bak for a music program, but runs only a regular file (not a link) whose own name ends in \".MXE\": the show passes over it\n"
       "line 2 \"X.MXEY\": it holds \".MXE\", so the show takes <dir>/x.mxey for a music program, but runs only a regular file (not a link) whose own name ends in \".MXE\": the show passes over it\n"
       "line 3 \"PIC.MXE.ANS\": it holds \".MXE\", so the show takes <dir>/pic.mxe.ans for a music program, but runs only a regular file (not a link) whose own name ends in \".MXE\": the show passes over it\n"
       "line 4 \"TUNE.MXE\": music program found: <dir>/tune.mxe\n"
       "0 picture(s), 1 music program(s), 0 DELAY line(s): the show plays\n"},
  };
  // clang-format on
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    EXPECT_EQ(Check(c.files, c.script, code, c.argument), c.report);
    EXPECT_EQ(code, c.code);
  }
}

TEST(ScriptCheckTest, MadeScriptPassesTheCheckAndPlaysInNameOrder) {
  testing::TempDir dir;
  for (const char* name : {"pic10.ans", "pic9.ans", "Pic2.ANS", "cat.asc", "info.nfo",
                           "delayed.ans", "my pic.ans", "tune.mxe", "notes.txt", "pic.ans.mxe"}) {
    dir.Write(std::string("art/") + name, "x");
  }
  dir.MakeDir("art/folder.ans");
  testing::FakePlatform dos(dir.path());
  std::string script;
  std::string error;
  ASSERT_EQ(MakeScript("art", 4, script, error), 0) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(script,
            "DELAY 4\r\n"
            "PIC2.ANS\r\n"
            "PIC9.ANS\r\n"
            "PIC10.ANS\r\n"
            "REM left out, the viewer shows only ANSI pictures by name: CAT.ASC INFO.NFO\r\n"
            "REM left out, the name holds a blank, and a line's first word is the file: MY "
            "PIC?ANS\r\n"
            "REM left out, the name would make the line a music program: PIC?ANS?MXE\r\n"
            "REM left out, the name would make the line a pause line: D?LAYED?ANS\r\n");
  dir.Write("art/show.txt", script);

  std::string report;
  const auto host_path = [&](std::string_view p) { return AbsoluteHostPath(dos.files(), p); };
  EXPECT_EQ(CheckScript("art/show.txt", host_path, report), 0) << report;
  EXPECT_EQ(report.find("warning"), std::string::npos) << report;
  EXPECT_NE(report.find("3 picture(s), 0 music program(s), 1 DELAY line(s): the show plays"),
            std::string::npos)
      << report;

  // The viewer itself: the pictures typed in order, each with the script's pause after it.
  dos.ChangeDirectory("C:\\");
  dos.SetArguments({"ART\\SHOW.TXT"});
  dos.KeyAt(1, 0x1C0D);
  dos.KeyAt(100000, 0x1C0D);
  try {
    KorvelanMain();
  } catch (const testing::ProgramEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
  std::vector<std::string> typed;
  for (const testing::RunRecord& run : dos.runs()) typed.push_back(run.parameters);
  EXPECT_EQ(typed, (std::vector<std::string>{"/C TYPE PIC2.ANS", "/C TYPE PIC9.ANS",
                                             "/C TYPE PIC10.ANS"}));
  ASSERT_EQ(dos.runs().size(), 3u);
  EXPECT_EQ(dos.runs()[1].at_ms - dos.runs()[0].at_ms, 4000u) << "DELAY 4 after each picture";
}

TEST(ScriptCheckTest, MakeScriptWithoutPicturesOrDirectoryFails) {
  testing::TempDir dir;
  dir.Write("empty/cat.asc", "x");
  testing::FakePlatform dos(dir.path());
  std::string script;
  std::string error;
  EXPECT_EQ(MakeScript("empty", std::nullopt, script, error), 1);
  EXPECT_EQ(error, "no picture (a name with .ANS) in empty");
  EXPECT_EQ(script, "");
  error.clear();
  EXPECT_EQ(MakeScript("nosuch", std::nullopt, script, error), 1);
  EXPECT_EQ(error, "no directory nosuch");
}

// The order of `ls -v` itself, on names chosen where plain and version order part.
TEST(ScriptCheckTest, NameOrderIsThatOfLsV) {
  const std::vector<std::string> names = {
      "A10.ANS",  "A9.ANS",   "A09.ANS",   "A.ANS",    "A1B.ANS", "A-1.ANS",
      "A_2.ANS",  "1.ANS",    "01.ANS",    "001.ANS",  "B~1.ANS", "B.ANS",
      "A1.ANS",   "A1.1.ANS", "A1.10.ANS", "A1.9.ANS", "Z.ANS",   "ZZ9.ANS",
      "ZZ10.ANS", "X1Y2.ANS", "X1Y10.ANS", "X10Y1.ANS"};
  testing::TempDir dir;
  for (const std::string& n : names) dir.Write("v/" + n, "");
  std::string listed;
  FILE* ls = ::popen(("LC_ALL=C ls -v " + dir.path() + "/v").c_str(), "r");
  ASSERT_NE(ls, nullptr);
  char buf[256];
  while (std::fgets(buf, sizeof buf, ls) != nullptr) listed += buf;
  ASSERT_EQ(::pclose(ls), 0);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end(), VersionLess);
  std::string ours;
  for (const std::string& n : sorted) ours += n + "\n";
  EXPECT_EQ(ours, listed);
}

}  // namespace
}  // namespace korvelan

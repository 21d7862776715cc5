// Pictures whose host names are in mixed case, found by the viewer and by its command
// interpreter through the real binaries on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "platform/host/host_paths.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

std::string DosPath(const std::string& host_path) {
  std::string out = "C:";
  for (char c : host_path) out += c == '/' ? '\\' : c;
  return out;
}

TEST(LookupE2eTest, PicturesWithMixedCaseNamesPlay) {
  struct Row {
    std::string file, entry;
  } rows[] = {
      {"MiXeD.AnS", "MIXED.ANS"},
      {"Art/DeEp.AnS", "art\\deep.ans"},
      {"UPPER.ANS", "upper.ans"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    TempDir dir;
    dir.Write(r.file, "\x1b[2J\x1b[3;3HTHE PICTURE");
    for (int i = 0; i < 200; ++i) dir.Write("filler" + std::to_string(i) + ".ans", "");
    dir.Write("show.txt", r.entry + "\r\n");
    PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"show.txt", "500"}));
    ASSERT_TRUE(s.WaitForText("Press ENTER", 10000));
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText("THE PICTURE", 10000));
    ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
    s.Send("x");
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// The interpreter is a script that shows the variable it was given.
TEST(LookupE2eTest, TheViewerHandsItsInterpreterTheHostSpelling) {
  TempDir dir;
  dir.Write("MiXeD.AnS", "x");
  dir.Write("plain.ans", "x");
  const std::string probe = dir.Write(
      "probe.sh",
      std::string("#!/bin/sh\nprintf '[%s]' \"$") + HostPaths::kSpellingVariable + "\"\n", 0755);
  dir.Write("show.txt", "MIXED.ANS\r\nPLAIN.ANS\r\n");
  PtySession s(KORVELAN_BIN,
               ViewerIn(dir.path(), {"show.txt", "1"}, {Env("COMSPEC", DosPath(probe))}));
  ASSERT_TRUE(s.WaitForText("Press ENTER", 10000));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("[./MiXeD.AnS]", 10000));
  // A name whose small letters are its host name needs no hint.
  ASSERT_TRUE(s.WaitForText("[]", 10000));
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 10000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

// Of several spellings of one name, the interpreter types the one it was handed, and without
// a usable hint the first of the directory, as the viewer would find it.
TEST(LookupE2eTest, TheInterpreterTypesTheSpellingItIsHanded) {
  TempDir dir;
  const std::vector<std::string> spellings = {"Dup.Ans", "dUp.ans", "DuP.aNs"};
  for (const std::string& name : spellings) dir.Write(name, "FILE " + name);
  HostPaths viewer(dir.path());
  std::string first;
  bool exists = false;
  ASSERT_EQ(viewer.Resolve("DUP.ANS", first, exists), DosError::kNone);
  std::vector<std::pair<std::string, std::string>> rows;  // hint, file typed
  for (const std::string& name : spellings) rows.emplace_back("./" + name, name);
  rows.emplace_back("./Gone.ans", first.substr(first.find_last_of('/') + 1));
  rows.emplace_back("./Art/Dup.Ans", first.substr(first.find_last_of('/') + 1));
  for (const auto& [hint, typed] : rows) {
    SCOPED_TRACE(hint);
    SessionOptions o;
    o.cwd = dir.path();
    o.args = {"/C", "TYPE", "DUP.ANS"};
    o.env = {Env(HostPaths::kSpellingVariable, hint)};
    PtySession s(KORVELAN_CMD_BIN, o);
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(s.output(), "FILE " + typed);
  }
}

}  // namespace
}  // namespace korvelan::testing

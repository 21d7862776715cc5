#include "platform/env_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelan {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(EnvBlockTest, ReadTakesABlockApart) {
  using namespace std::string_literals;
  struct Row {
    const char* name;
    std::string block;
    std::vector<std::string> entries;
    bool cut;
    std::string path;
  } rows[] = {
      {"built", "A=1\0B=2\0\0\1\0C:\\KORVELAN\0"s, {"A=1", "B=2"}, false, "C:\\KORVELAN"},
      {"no entries", "\0\1\0C:\\K\0"s, {}, false, "C:\\K"},
      {"empty block", "", {}, false, ""},
      {"only the list's end", "\0"s, {}, false, ""},
      {"count word cut", "A=1\0\0\1"s, {"A=1"}, false, ""},
      {"path without its NUL", "A=1\0\0\1\0C:\\K"s, {"A=1"}, false, "C:\\K"},
      {"entry without its NUL", "A=1\0B=2"s, {"A=1", "B=2"}, true, ""},
      {"list without its end", "A=1\0"s, {"A=1"}, false, ""},
      {"entry with no equals sign", "ODD\0\0\1\0P\0"s, {"ODD"}, false, "P"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::uint8_t> block = Bytes(row.block);
    const EnvironmentLayout layout = ReadEnvironmentBlock(block);
    EXPECT_EQ(std::vector<std::string>(layout.entries.begin(), layout.entries.end()), row.entries);
    EXPECT_EQ(layout.last_entry_cut, row.cut);
    EXPECT_EQ(layout.program_path, row.path);
    EXPECT_EQ(EnvironmentEntries(block), row.entries);
  }
}

TEST(EnvBlockTest, BuildThenReadGivesTheEntriesBack) {
  const std::vector<std::string> entries = {"PATH=C:\\A;C:\\B", "", "COMSPEC=C:\\CMD", "=odd"};
  const std::vector<std::uint8_t> block = BuildEnvironmentBlock(entries, "C:\\BIN\\KORVELAN");
  const EnvironmentLayout layout = ReadEnvironmentBlock(block);
  const std::vector<std::string> kept = {"PATH=C:\\A;C:\\B", "COMSPEC=C:\\CMD", "=odd"};
  EXPECT_EQ(std::vector<std::string>(layout.entries.begin(), layout.entries.end()), kept)
      << "an empty entry is left out: it would end the list";
  EXPECT_FALSE(layout.last_entry_cut);
  EXPECT_EQ(layout.program_path, "C:\\BIN\\KORVELAN");
}

TEST(EnvBlockTest, StartupBlockNamesTheInterpreterBesideTheViewer) {
  struct Row {
    const char* name;
    std::vector<std::string> host;
    std::string self;
    std::vector<std::string> entries;
    std::string path;
  } rows[] = {
      {"no COMSPEC: the one beside the viewer",
       {"HOME=/home/me", "TERM=xterm"},
       "/usr/bin/korvelan",
       {"HOME=/home/me", "TERM=xterm", "COMSPEC=C:\\usr\\bin\\korvelan-cmd"},
       "C:\\usr\\bin\\korvelan"},
      {"the host's COMSPEC stays",
       {"COMSPEC=C:\\DOS\\COMMAND.COM", "PATH=/bin"},
       "/usr/bin/korvelan",
       {"COMSPEC=C:\\DOS\\COMMAND.COM", "PATH=/bin"},
       "C:\\usr\\bin\\korvelan"},
      {"an empty COMSPEC is one",
       {"COMSPEC="},
       "/opt/k/korvelan",
       {"COMSPEC="},
       "C:\\opt\\k\\korvelan"},
      {"only the exact name counts",
       {"comspec=x", "COMSPECX=y"},
       "/k",
       {"comspec=x", "COMSPECX=y", "COMSPEC=C:\\korvelan-cmd"},
       "C:\\k"},
      {"own path unknown: nothing made up", {"A=1"}, "", {"A=1"}, "C:\\"},
      {"an empty host",
       {},
       "/bin/korvelan",
       {"COMSPEC=C:\\bin\\korvelan-cmd"},
       "C:\\bin\\korvelan"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::uint8_t> block = StartupEnvironmentBlock(row.host, row.self);
    EXPECT_EQ(EnvironmentEntries(block), row.entries);
    EXPECT_EQ(ReadEnvironmentBlock(block).program_path, row.path);
  }
}

}  // namespace
}  // namespace korvelan

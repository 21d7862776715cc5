// Every picture of the shared corpus of real art must keep the final screen it has always had:
// a hash of its cells, cursor and attribute is kept in corpus_screens.tsv (never the picture or
// its screen), and the picture is fed whole and in pieces of 1, 7 and 4096 bytes, as typed (up
// to the first Ctrl+Z) and as the whole file (its SAUCE record too, bytes pictures do not draw
// on purpose). A change to the driver that alters any screen fails here.
//
// After a change that is meant to alter screens, KORVELAN_UPDATE_SCREENS=1 rewrites the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_console.h"
#include "support/corpus.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits, over the cells, the cursor and the driver's attribute and wrap flag.
std::string ScreenHash(const DosConsole& console, const Screen& s) {
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&h](std::uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (const Cell& c : s.cells()) {
    add(c.ch);
    add(c.attr);
  }
  add(static_cast<std::uint8_t>(s.cursor.row));
  add(static_cast<std::uint8_t>(s.cursor.col));
  add(console.driver().attr());
  add(console.driver().wrap() ? 1 : 0);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The hash of the screen `bytes` leave, written in pieces of `piece` bytes (0: whole).
std::string HashAfter(std::string_view bytes, std::size_t piece) {
  Screen screen;
  ConsoleKit kit(screen);
  DosConsole console(kit);
  if (piece == 0) {
    console.Write(bytes);
  } else {
    for (std::size_t at = 0; at < bytes.size(); at += piece) console.Write(bytes.substr(at, piece));
  }
  return ScreenHash(console, screen);
}

struct Expected {
  std::string typed;
  std::string whole_file;
};

const fs::path kHashFile = KORVELAN_CORPUS_SCREENS;

std::map<std::string, Expected> ReadHashes() {
  std::map<std::string, Expected> out;
  std::ifstream in(kHashFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    Expected e;
    std::getline(fields, name, '\t');
    std::getline(fields, e.typed, '\t');
    std::getline(fields, e.whole_file, '\t');
    out[name] = e;
  }
  return out;
}

constexpr std::size_t kPieces[] = {0, 1, 7, 4096};

TEST(CorpusScreensTest, EveryPictureKeepsItsScreenWholeAndInPieces) {
  const fs::path corpus = KORVELAN_CORPUS;
  if (!testing::CorpusPresent(corpus)) GTEST_SKIP() << "../shared/corpus not found";
  const std::vector<std::string> names = testing::CorpusNames(corpus);
  ASSERT_EQ(names.size(), 122u) << "the manifest lists every picture of the corpus";

  if (std::getenv("KORVELAN_UPDATE_SCREENS") != nullptr) {
    std::ofstream out(kHashFile, std::ios::binary);
    out << "# picture\tscreen as typed\tscreen of the whole file\n";
    for (const std::string& name : names) {
      const std::string bytes = testing::ReadFile(corpus / name);
      out << name << '\t' << HashAfter(bytes.substr(0, bytes.find('\x1a')), 0) << '\t'
          << HashAfter(bytes, 0) << '\n';
    }
    GTEST_SKIP() << "rewrote " << kHashFile;
  }

  const std::map<std::string, Expected> expected = ReadHashes();
  ASSERT_EQ(expected.size(), names.size()) << kHashFile;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(corpus / name));
    const auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << "no stored screen";
    const std::string bytes = testing::ReadFile(corpus / name);
    const std::string_view typed = std::string_view(bytes).substr(0, bytes.find('\x1a'));
    for (const std::size_t piece : kPieces) {
      EXPECT_EQ(HashAfter(typed, piece), it->second.typed) << "typed, pieces of " << piece;
      EXPECT_EQ(HashAfter(bytes, piece), it->second.whole_file)
          << "whole file, pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace korvelan

// Pictures through the console path: the project's own demo pictures against screens that
// were checked by eye (tests/golden), and every picture of the shared corpus of real art
// for crashes, bounds and chunking. TYPE stops at the first Ctrl+Z, so these do too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_console.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string AsTyped(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

struct Console {
  Screen screen;
  ConsoleKit kit{screen};
  DosConsole console{kit};
};

std::string Hex(unsigned v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

// The golden format: per row, its glyphs between bars, then its attributes as runs.
std::string Describe(const Screen& s) {
  std::ostringstream out;
  out << "cursor " << s.cursor.row + 1 << "," << s.cursor.col + 1 << "\n";
  for (int r = 0; r < kRows; ++r) {
    out << (r + 1 < 10 ? "0" : "") << r + 1 << " |";
    for (int c = 0; c < kColumns; ++c) out << Cp437Utf8(s.at(r, c).ch);
    out << "|\n  ";
    int start = 0;
    for (int c = 1; c <= kColumns; ++c) {
      if (c == kColumns || s.at(r, c).attr != s.at(r, start).attr) {
        out << " " << start + 1 << "-" << c << ":" << Hex(s.at(r, start).attr);
        start = c;
      }
    }
    out << "\n";
  }
  return out.str();
}

TEST(PicturesTest, DemoPicturesGiveTheirCheckedScreens) {
  const bool update = std::getenv("KORVELAN_UPDATE_GOLDEN") != nullptr;
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(KORVELAN_DEMO)) {
    if (entry.path().extension() != ".ANS") continue;
    SCOPED_TRACE(entry.path().filename().string());
    Console c;
    c.console.Write(AsTyped(ReadFile(entry.path())));
    const std::string got = "# " + entry.path().filename().string() +
                            " typed onto a blank screen\n" + Describe(c.screen);
    const fs::path golden = fs::path(KORVELAN_GOLDEN) / (entry.path().stem().string() + ".golden");
    if (update) {
      std::ofstream(golden, std::ios::binary) << got;
    } else {
      ASSERT_TRUE(fs::exists(golden)) << golden;
      EXPECT_EQ(got, ReadFile(golden));
    }
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

TEST(PicturesTest, EveryCorpusPictureStaysInBoundsAndDrawsTheSameInAnyChunks) {
  const fs::path corpus = KORVELAN_CORPUS;
  if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "../shared/corpus not found";
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // the column names
  int pictures = 0;
  while (std::getline(manifest, line)) {
    const std::string name = line.substr(0, line.find('\t'));
    if (name.empty() || !fs::exists(corpus / name)) continue;
    SCOPED_TRACE(name);
    const std::string bytes = AsTyped(ReadFile(corpus / name));
    Console whole;
    whole.console.Write(bytes);
    ASSERT_LT(whole.screen.cursor.row, kRows);
    ASSERT_LT(whole.screen.cursor.col, kColumns);
    Console chunked;
    std::size_t pos = 0, step = 1;
    while (pos < bytes.size()) {
      const std::size_t n = std::min(step, bytes.size() - pos);
      chunked.console.Write(std::string_view(bytes).substr(pos, n));
      pos += n;
      step = step * 7 % 4093 + 1;  // chunks of many sizes, as a pseudo-terminal delivers them
    }
    ASSERT_EQ(whole.screen.cells(), chunked.screen.cells());
    ASSERT_EQ(whole.screen.cursor, chunked.screen.cursor);
    ++pictures;
  }
  EXPECT_GT(pictures, 100);
}

}  // namespace
}  // namespace korvelan

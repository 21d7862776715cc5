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

#include "platform/dos_console.h"
#include "support/corpus.h"
#include "vga/cp437.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;

using testing::AsTyped;
using testing::ReadFile;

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

// The demo's record of its iCE picture, field by field (numbers little-endian, texts padded
// with spaces); the other demo pictures end without one.
TEST(PicturesTest, OnlyTheSunsetCarriesASauceRecordAndItAsksForIceColour) {
  for (const auto& entry : fs::directory_iterator(KORVELAN_DEMO)) {
    if (entry.path().extension() != ".ANS") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = ReadFile(entry.path());
    if (entry.path().filename() != "SUNSET.ANS") {
      EXPECT_EQ(bytes.find('\x1a'), std::string::npos);
      continue;
    }
    ASSERT_GT(bytes.size(), 129u);
    const std::string record = bytes.substr(bytes.size() - 128);
    const auto number = [&](std::size_t at, int size) {
      unsigned long v = 0;
      for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(record[at + i]);
      return v;
    };
    EXPECT_EQ(bytes.find('\x1a'), bytes.size() - 129) << "one Ctrl+Z, right before the record";
    EXPECT_EQ(record.substr(0, 7), "SAUCE00");
    EXPECT_EQ(record.substr(7, 35), "Sunset in iCE colour" + std::string(15, ' '));
    EXPECT_EQ(record.substr(42, 20), "KORVELAN developers ");
    EXPECT_EQ(record.substr(62, 20), "KORVELAN" + std::string(12, ' '));
    EXPECT_EQ(record.substr(82, 8).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(number(90, 4), bytes.size() - 129) << "the size before the Ctrl+Z";
    EXPECT_EQ(number(94, 1), 1u) << "character data";
    EXPECT_EQ(number(95, 1), 1u) << "ANSi";
    EXPECT_EQ(number(96, 2), 80u) << "columns";
    EXPECT_EQ(number(98, 2), 25u) << "lines";
    EXPECT_EQ(number(104, 1), 0u) << "no comment block";
    EXPECT_EQ(number(105, 1) & 1, 1u) << "the iCE flag";
  }
}

TEST(PicturesTest, EveryCorpusPictureStaysInBoundsAndDrawsTheSameInAnyChunks) {
  const fs::path corpus = KORVELAN_CORPUS;
  if (!testing::CorpusPresent(corpus)) GTEST_SKIP() << "../shared/corpus not found";
  int pictures = 0;
  for (const std::string& name : testing::CorpusNames(corpus)) {
    if (!fs::exists(corpus / name)) continue;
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

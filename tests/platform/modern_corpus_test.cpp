// Real art that uses the 24-bit sequence of today's editors (ESC[0;R;G;Bt, ESC[1;R;G;Bt):
// read with --modern, every glyph of every row the picture draws (those that scroll off
// included) must be the glyph the picture means, which is what DOS draws of the same picture
// with each such sequence made one that DOS ignores (its `t` made an `R`, same length, so
// that even TAB stops stay). Read as DOS reads it, the same picture is covered in `t`s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "art/picture_reading.h"
#include "platform/dos_console.h"
#include "support/corpus.h"

namespace korvelan {
namespace {

// Where the 24-bit sequences are: the offset of each one's final `t`.
std::vector<std::size_t> TrueColourFinals(const std::string& bytes) {
  std::vector<std::size_t> finals;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t i = at + 2;
    if (i >= bytes.size() || (bytes[i] != '0' && bytes[i] != '1')) continue;
    ++i;
    bool shape = true;
    for (int component = 0; component < 3 && shape; ++component) {
      if (i >= bytes.size() || bytes[i] != ';') {
        shape = false;
        break;
      }
      ++i;
      unsigned value = 0;
      int digits = 0;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && digits < 4) {
        value = value * 10 + static_cast<unsigned>(bytes[i] - '0');
        ++i;
        ++digits;
      }
      shape = digits > 0 && value <= 255;
    }
    if (shape && i < bytes.size() && bytes[i] == 't') finals.push_back(i);
  }
  return finals;
}

// Every row the bytes draw: each row as it scrolls off, then the final screen; glyphs only.
std::string GlyphsOf(const std::string& bytes, bool modern) {
  Screen screen;
  ConsoleKit kit(screen);
  std::string glyphs;
  kit.SetScrollHook([&glyphs](std::span<const Cell, kColumns> row) {
    for (const Cell& c : row) glyphs += static_cast<char>(c.ch);
  });
  DosConsole console(kit, false, false, modern);
  for (std::size_t at = 0; at < bytes.size(); at += 4096) {
    console.Write(std::string_view(bytes).substr(at, 4096));
  }
  for (const Cell& c : screen.cells()) glyphs += static_cast<char>(c.ch);
  return glyphs;
}

std::size_t Ts(const std::string& glyphs) {
  std::size_t n = 0;
  for (const char c : glyphs) n += c == 't';
  return n;
}

TEST(ModernCorpus, TheTrueColourPicturesShowNoStrayT) {
  const std::filesystem::path corpus = KORVELAN_CORPUS;
  ASSERT_TRUE(testing::CorpusPresent(corpus)) << "no corpus at " << corpus;
  int pictures = 0;
  std::size_t sequences = 0, dos_ts = 0, meant_ts = 0;
  for (const std::string& name : testing::CorpusNames(corpus)) {
    const std::string bytes = testing::AsTyped(testing::ReadFile(corpus / name));
    const std::vector<std::size_t> finals = TrueColourFinals(bytes);
    if (finals.empty()) continue;
    SCOPED_TRACE(name);
    ++pictures;
    sequences += finals.size();
    std::string meant = bytes;
    for (const std::size_t at : finals) meant[at] = 'R';
    const std::string expected = GlyphsOf(meant, false);
    const std::string modern = GlyphsOf(bytes, true);
    EXPECT_EQ(Ts(modern), Ts(expected));
    EXPECT_EQ(modern, expected);
    const std::size_t dos = Ts(GlyphsOf(bytes, false));
    EXPECT_GT(dos, Ts(expected));  // the reading DOS gives them is covered in t
    dos_ts += dos;
    meant_ts += Ts(expected);
  }
  EXPECT_EQ(pictures, 7);
  std::printf("%d pictures, %zu sequences; t drawn: %zu as DOS reads them, %zu with --modern\n",
              pictures, sequences, dos_ts, meant_ts);
}

// Of all the corpus, only the one picture saved as UTF-8 is read as UTF-8 (CP437 art is often
// valid UTF-8 by chance); read so, its screen has none of the three-glyph mess (E2 96 88 as
// Γûê) that each of its blocks makes as CP437.
TEST(ModernCorpus, OnlyTheUtf8PictureIsReadAsUtf8) {
  const std::filesystem::path corpus = KORVELAN_CORPUS;
  ASSERT_TRUE(testing::CorpusPresent(corpus)) << "no corpus at " << corpus;
  std::vector<std::string> utf8;
  for (const std::string& name : testing::CorpusNames(corpus)) {
    const std::string bytes = testing::ReadFile(corpus / name);
    const auto head = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                std::min(bytes.size(), kPictureHeadBytes));
    if (!PrepareReading(head).utf8) continue;
    utf8.push_back(name);
    const std::string typed = testing::AsTyped(bytes);
    Screen as_cp437, as_utf8;
    ConsoleKit kit_cp437(as_cp437), kit_utf8(as_utf8);
    DosConsole cp437(kit_cp437, false, false, true), decoded(kit_utf8, false, false, true);
    cp437.Write(typed);
    decoded.SetReading(PrepareReading(head));
    decoded.Write(typed);
    const auto lead_bytes = [](const Screen& s) {
      int n = 0;
      for (const Cell& c : s.cells()) n += c.ch == 0xE2;
      return n;
    };
    EXPECT_GT(lead_bytes(as_cp437), 0) << name;
    EXPECT_EQ(lead_bytes(as_utf8), 0) << name;
  }
  EXPECT_EQ(utf8.size(), 1u);
  for (const std::string& name : utf8) std::printf("read as UTF-8: %s\n", name.c_str());
}

}  // namespace
}  // namespace korvelan

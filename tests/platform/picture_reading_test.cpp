// How a picture's bytes are read (--modern): the decision from its first bytes, and UTF-8
// decoded back to the CP437 codes it was converted from, in pieces of any size.
#include "art/picture_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_console.h"
#include "vga/cp437.h"

namespace korvelan {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// CP437 art as UTF-8, the way a converter writes it: every code its glyph's code point.
std::string AsUtf8(const std::string& cp437) {
  std::string out;
  for (const char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    out += code < 0x80 ? std::string(1, c) : EncodeUtf8(Cp437ToUnicode(code));
  }
  return out;
}

const std::string kArt = "\x1b[0;1;34m\xc9\xcd\xcd\xbb\r\n\xba\xb0\xb1\xb2\xdb\xba\r\n\xc8\xcd\xbc";

struct DecisionCase {
  const char* name;
  std::string head;
  bool utf8;
};

const DecisionCase kDecisions[] = {
    {"CP437 art converted to UTF-8", AsUtf8(kArt), true},
    {"the same art as CP437", kArt, false},
    {"CP437 that is valid UTF-8 by chance: C4 B3 is U+0133, no CP437 glyph", "\xc4\xb3\xc4\xb3",
     false},
    {"plain ASCII has no multi-byte sequence", "\x1b[31mhello\r\n", false},
    {"a stray continuation byte", AsUtf8(kArt) + "\x80", false},
    {"a lead byte without its continuation", AsUtf8(kArt) + "\xe2(x", false},
    {"an overlong slash, C0 AF", AsUtf8(kArt) + "\xc0\xaf", false},
    {"an overlong three-byte form, E0 80 AF", AsUtf8(kArt) + "\xe0\x80\xaf", false},
    {"a surrogate, ED A0 80", AsUtf8(kArt) + "\xed\xa0\x80", false},
    {"past U+10FFFF, F4 90 80 80", AsUtf8(kArt) + "\xf4\x90\x80\x80", false},
    {"a code point with no CP437 glyph, U+4E00", AsUtf8(kArt) + "\xe4\xb8\x80", false},
    {"a byte-order mark and ASCII", "\xef\xbb\xbfhello", true},
    {"a byte-order mark and CP437 bytes", "\xef\xbb\xbf\xdb\xdb", false},
    {"only what TYPE shows counts: a SAUCE after Ctrl+Z", AsUtf8(kArt) + "\x1a\xff\xfe", true},
    {"a sequence cut by the end of the head counts as whole", AsUtf8(kArt) + "\xe2\x96", true},
    {"glyphs of the control codes: U+263A is 01h", "\xe2\x98\xba", true},
};

TEST(PrepareReading, DecidesFromTheFirstBytes) {
  for (const DecisionCase& c : kDecisions) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrepareReading(Bytes(c.head)).utf8, c.utf8);
  }
}

TEST(PrepareReading, LooksAtTheFirst64KbOnly) {
  std::string head = AsUtf8(kArt);
  head.resize(kPictureHeadBytes, ' ');
  EXPECT_TRUE(PrepareReading(Bytes(head + "\xff")).utf8);  // the invalid byte comes after
  EXPECT_FALSE(PrepareReading(Bytes(head.substr(1) + "\xff")).utf8);
}

struct DecodeCase {
  const char* name;
  std::string in;
  std::string out;
};

const DecodeCase kDecodes[] = {
    {"art comes back as it was", AsUtf8(kArt), kArt},
    {"box drawing: U+2500 U+2502 are C4 B3", "\xe2\x94\x80\xe2\x94\x82", "\xc4\xb3"},
    {"controls pass as they are", "\x1b[0m\r\n\x07", "\x1b[0m\r\n\x07"},
    {"control glyphs: U+263A U+2302", "\xe2\x98\xba\xe2\x8c\x82", "\x01\x7f"},
    {"U+00A0 is FFh", "\xc2\xa0", "\xff"},
    {"a byte-order mark at the start is dropped",
     "\xef\xbb\xbf"
     "A",
     "A"},
    {"one later is three CP437 glyphs", "A\xef\xbb\xbf", "A\xef\xbb\xbf"},
    {"an invalid sequence is its bytes", "\xe2(\xa1", "\xe2(\xa1"},
    {"a stray continuation byte is itself",
     "A\x80"
     "B",
     "A\x80"
     "B"},
    {"an overlong form is its bytes", "\xc0\xaf\xe0\x80\xaf", "\xc0\xaf\xe0\x80\xaf"},
    {"a surrogate is its bytes", "\xed\xa0\x80", "\xed\xa0\x80"},
    {"a code point without a CP437 glyph is its bytes", "\xe4\xb8\x80", "\xe4\xb8\x80"},
    {"a sequence cut by ESC", "\xe2\x94\x1b[m", "\xe2\x94\x1b[m"},
};

TEST(Utf8ToCp437, DecodesWholeAndByteByByte) {
  for (const DecodeCase& c : kDecodes) {
    SCOPED_TRACE(c.name);
    Utf8ToCp437 whole;
    std::string out;
    whole.Decode(Bytes(c.in), out);
    whole.Restart(out);
    EXPECT_EQ(out, c.out);
    Utf8ToCp437 bytewise;
    std::string pieces;
    for (const char b : c.in) bytewise.Decode(Bytes(std::string(1, b)), pieces);
    bytewise.Restart(pieces);
    EXPECT_EQ(pieces, c.out);
  }
}

TEST(Utf8ToCp437, ASequenceCutAtTheEndOfAPictureIsDrawnAsItsBytes) {
  Utf8ToCp437 d;
  std::string out;
  d.Decode(Bytes("A\xe2\x94"), out);
  EXPECT_EQ(out, "A");
  d.Restart(out);
  EXPECT_EQ(out, "A\xe2\x94");
  d.Decode(Bytes("\xef\xbb\xbf"
                 "B"),
           out);  // the next picture's mark is dropped again
  EXPECT_EQ(out,
            "A\xe2\x94"
            "B");
}

// Through the DOS console: DOS's column counter sees the CP437 codes, so TAB stops are those
// of the original picture; and the reading lasts until the next picture says otherwise.
TEST(DosConsoleReading, AUtf8PictureDrawsTheCellsOfItsCp437Original) {
  const std::string original = kArt + "\r\n\xdb\tX";
  Screen cp437_screen, utf8_screen;
  ConsoleKit cp437_kit(cp437_screen), utf8_kit(utf8_screen);
  DosConsole cp437(cp437_kit, false, false, true), utf8(utf8_kit, false, false, true);
  cp437.Write(original);
  utf8.SetReading(PrepareReading(Bytes(AsUtf8(original))));
  for (const char b : AsUtf8(original)) utf8.Write(std::string_view(&b, 1));
  EXPECT_TRUE(cp437_screen.cells() == utf8_screen.cells());
  EXPECT_EQ(utf8_screen.at(3, 8).ch, 'X');  // after one glyph and a TAB, column 9

  utf8.SetReading({});
  utf8.Write("\xe2\x94\x80");
  EXPECT_EQ(utf8_screen.at(3, 9).ch, 0xE2) << "read as CP437 again";
}

}  // namespace
}  // namespace korvelan

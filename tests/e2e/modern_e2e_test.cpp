// --modern through the real viewer on a pseudo-terminal: a picture of our own in every colour
// form shows its colours on the terminal (read back in the test's terminal model) and no
// stray `t`; without the option it shows what DOS showed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"
#include "vga/cp437.h"

namespace korvelan::testing {
namespace {

std::string Bin() {
  const char* b = std::getenv("KORVELAN_BIN_UNDER_TEST");
  return b ? b : KORVELAN_BIN;
}

// Row 3 from column 1: each word in a colour of another form.
const std::string kPicture =
    "\x1b[2J\x1b[3;1H"
    "\x1b[1;255;128;0tT24\x1b[0m "      // the editor's 24-bit foreground: orange
    "\x1b[0;10;20;30tB24\x1b[0m "       // and background
    "\x1b[38;5;208mX256\x1b[0m "        // xterm's index 208, FF8700
    "\x1b[48;2;200;100;50mRGB\x1b[0m "  // 24-bit background, semicolons
    "\x1b[38:2::1:2:250mCOL\x1b[0m "    // and colons
    "\x1b[1;44;38;5;46mMIX\x1b[0m END";

SeenColour Rgb(int r, int g, int b) { return SeenColour{false, false, -1, r, g, b}; }
SeenColour Index(int i) { return SeenColour{true, false, i, 0, 0, 0}; }

struct Shown {
  std::string row;
  std::vector<SeenCell> cells;
};

Shown ShowPicture(const std::vector<std::string>& options, std::vector<std::string> env = {}) {
  TempDir dir;
  dir.Write("modern.ans", kPicture);
  dir.Write("show.txt", "modern.ans\r\n");
  std::vector<std::string> args = options;
  args.push_back("show.txt");
  args.push_back("1500");
  PtySession s(Bin(), ViewerIn(dir.path(), args, std::move(env)));
  EXPECT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  EXPECT_TRUE(s.WaitForText("END"));
  Shown shown{s.screen().RowText(2), {}};
  for (int c = 0; c < 40; ++c) shown.cells.push_back(s.screen().Cell(2, c));
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
  return shown;
}

TEST(ModernE2eTest, EveryFormShowsItsColoursInTwentyFourBits) {
  for (const bool from_environment : {false, true}) {
    SCOPED_TRACE(from_environment);
    const Shown s = from_environment ? ShowPicture({}, {"KORVELAN_OPTIONS=--modern"})
                                     : ShowPicture({"--modern"});
    EXPECT_EQ(s.row.substr(0, 28), "T24 B24 X256 RGB COL MIX END");
    EXPECT_EQ(s.cells[0].fg, Rgb(255, 128, 0));
    EXPECT_EQ(s.cells[0].bg, Rgb(0, 0, 0));
    EXPECT_EQ(s.cells[4].bg, Rgb(10, 20, 30));
    EXPECT_EQ(s.cells[4].fg, Rgb(0xAA, 0xAA, 0xAA));
    EXPECT_EQ(s.cells[8].fg, Rgb(0xFF, 0x87, 0x00));
    EXPECT_EQ(s.cells[13].bg, Rgb(200, 100, 50));
    EXPECT_EQ(s.cells[17].fg, Rgb(1, 2, 250));
    EXPECT_EQ(s.cells[21].fg, Rgb(0x00, 0xFF, 0x00));  // 46: the cube's green
    EXPECT_EQ(s.cells[21].bg, Rgb(0x00, 0x00, 0xAA));  // 44: the VGA's blue
    EXPECT_EQ(s.cells[25].fg, Rgb(0xAA, 0xAA, 0xAA));  // after SGR 0
  }
}

TEST(ModernE2eTest, FewerColoursShowTheNearest) {
  // 256 colours: the cube and the greys; 16: the VGA's colours as the terminal's 16.
  const Shown s256 = ShowPicture({"--modern"}, {"COLORTERM="});
  EXPECT_EQ(s256.cells[0].fg, Index(208));
  EXPECT_EQ(s256.cells[17].fg, Index(21));  // 0102FA: the cube's 0000FF
  const Shown s16 = ShowPicture({"--modern"}, {"COLORTERM=", "TERM=xterm"});
  EXPECT_EQ(s16.cells[0].fg, Index(9));   // light red FF5555
  EXPECT_EQ(s16.cells[17].fg, Index(4));  // blue 0000AA, nearer than light blue 5555FF
}

TEST(ModernE2eTest, WithoutTheOptionThePictureShowsAsDosShowedIt) {
  const Shown s = ShowPicture({});
  EXPECT_EQ(s.row.substr(0, 11), "tT24 tB24 X") << "the t of each 24-bit sequence";
  EXPECT_EQ(s.cells[1].fg, Rgb(0xAA, 0xAA, 0xAA)) << "the attribute's grey, no orange";
  // The colon form is no sequence DOS knows: it ends at the colon, and the rest is text.
  EXPECT_TRUE(s.row.find(":2::1:2:250mCOL") != std::string::npos) << s.row;
}

// CP437 art and the same art converted to UTF-8, each the whole show.
const std::string kCp437Art =
    "\x1b[2J\x1b[2;3H\x1b[1;33;44m\xc9\xcd\xcd\xcd\xbb\x1b[3;3H\xba\xb0\xb1\xb2\xba\x1b[4;3H"
    "\xc8\xcd\xcd\xcd\xbc\x1b[0m\tEND";

std::string AsUtf8(const std::string& cp437, bool byte_order_mark) {
  std::string out = byte_order_mark ? "\xef\xbb\xbf" : "";
  for (const char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    out += code < 0x80 ? std::string(1, c) : EncodeUtf8(Cp437ToUnicode(code));
  }
  return out;
}

std::vector<std::string> RowsOf(const std::string& picture,
                                const std::vector<std::string>& options) {
  TempDir dir;
  dir.Write("art.ans", picture);
  dir.Write("show.txt", "art.ans\r\n");
  std::vector<std::string> args = options;
  args.push_back("show.txt");
  args.push_back("1500");
  PtySession s(Bin(), ViewerIn(dir.path(), args));
  EXPECT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  EXPECT_TRUE(s.WaitForText("END"));
  std::vector<std::string> rows;
  for (int r = 1; r < 4; ++r) rows.push_back(s.screen().RowText(r));
  EXPECT_EQ(s.screen().Cell(1, 3).fg, Rgb(0xFF, 0xFF, 0x55));
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(), 0);
  return rows;
}

TEST(ModernE2eTest, Utf8ArtShowsTheCellsOfItsCp437Original) {
  const std::vector<std::string> original = RowsOf(kCp437Art, {});
  EXPECT_EQ(original[1].substr(0, 2 + 5 * 3), "  \u2551\u2591\u2592\u2593\u2551");
  for (const bool mark : {false, true}) {
    SCOPED_TRACE(mark);
    EXPECT_EQ(RowsOf(AsUtf8(kCp437Art, mark), {"--modern"}), original);
    EXPECT_NE(RowsOf(AsUtf8(kCp437Art, mark), {}), original) << "DOS shows the UTF-8 bytes";
  }
}

}  // namespace
}  // namespace korvelan::testing

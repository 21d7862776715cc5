// The viewer's own lines, cell by cell with their attributes.
#include "app/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "console/keyboard.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

constexpr std::uint8_t kNormal = 0x1F, kHigh = 0x1E, kBlinking = 0x9E, kPicture = 0x4C;

// The double, noting what row 25 held when each tone began: a beep that comes first sounds
// over the row as it was.
struct ToneWatch : testing::FakePlatform {
  std::vector<std::string> row25_at_tones;
  void ToneOn(std::uint16_t hertz) override {
    row25_at_tones.push_back(testing::RowText(screen(), 24));
    FakePlatform::ToneOn(hertz);
  }
};

struct Rig {
  ToneWatch dos;
  Rig() {
    dos.screen().Fill(Cell{'#', kPicture});
    dos.screen().cursor = Cursor{12, 40, false};
    KeyboardInit();
  }
  // Characters and attributes of row 1-based `row` from column `from` to `to`.
  std::string Text(int row, int from, int to) const {
    return testing::RowText(dos.screen(), row - 1).substr(from - 1, to - from + 1);
  }
  void ExpectAttr(int row, int from, int to, std::uint8_t attr) const {
    for (int c = from; c <= to; ++c)
      ASSERT_EQ(dos.screen().at(row - 1, c - 1).attr, attr) << "column " << c;
  }
  void ExpectUntouched(int row, int from, int to) const {
    for (int c = from; c <= to; ++c)
      ASSERT_EQ(dos.screen().at(row - 1, c - 1), (Cell{'#', kPicture})) << c;
  }
  void ExpectCursorKept() const { EXPECT_EQ(dos.screen().cursor, (Cursor{12, 40, false})); }
};

TEST(PromptsTest, ThatAllFolks) {
  Rig rig;
  rig.dos.KeyAt(10, 0x1E61);
  AnyKeyPrompt(kEndMessage, false);
  EXPECT_EQ(rig.Text(25, 1, 14), "THAT ALL FOLKS");
  rig.ExpectAttr(25, 1, 14, kNormal);
  EXPECT_EQ(rig.Text(25, 15, 37), "  ..Any Key Continues..");
  rig.ExpectAttr(25, 15, 79, kBlinking);
  rig.ExpectUntouched(25, 80, 80);
  EXPECT_TRUE(rig.dos.tones().empty()) << "no beep";
  EXPECT_EQ(rig.dos.now(), 10u) << "it waited for the key";
  rig.ExpectCursorKept();
}

TEST(PromptsTest, NotFoundPromptAndItsCut) {
  struct Row {
    std::string name;
    int invitation_columns;  // how much of "  ..Any Key Continues.." is left
  } rows[] = {{"SHOW.TXT", 23},
              {std::string(21, 'N'), 23},
              {std::string(22, 'N'), 22},
              {std::string(43, 'N'), 1},
              {std::string(44, 'N'), 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name.size());
    Rig rig;
    rig.dos.KeyAt(0, 0x1E61);
    AnyKeyPrompt(std::string(kNotFoundMessage) + r.name, true);
    EXPECT_EQ(rig.dos.tones(), (std::vector<std::uint16_t>{150, 400, 0}));
    EXPECT_EQ(rig.dos.row25_at_tones, std::vector<std::string>(2, std::string(80, '#')))
        << "the beep comes before anything is drawn";
    EXPECT_EQ(rig.Text(25, 1, 6), " ERROR");
    rig.ExpectAttr(25, 1, 1, kNormal);
    rig.ExpectAttr(25, 2, 6, kBlinking);
    // Three marks in an 80-character line: it covers columns 1 to 77.
    const int name_end = 33 + static_cast<int>(r.name.size());
    EXPECT_EQ(rig.Text(25, 7, name_end), " : Can Not Find The File - " + r.name);
    rig.ExpectAttr(25, 7, name_end, kNormal);
    const std::string invitation = "  ..Any Key Continues..";
    if (r.invitation_columns > 0) {
      EXPECT_EQ(rig.Text(25, name_end + 1, name_end + r.invitation_columns),
                invitation.substr(0, static_cast<std::size_t>(r.invitation_columns)));
      rig.ExpectAttr(25, name_end + 1, 77, kBlinking);
    }
    rig.ExpectUntouched(25, 78, 80);
  }
}

TEST(PromptsTest, TitleBarForShowTxt) {
  Rig rig;
  DrawTitleBar("SHOW.TXT");
  EXPECT_EQ(rig.Text(1, 1, 44), std::string(26, ' ') + "SLIDE SHOW FILE - ");
  rig.ExpectAttr(1, 1, 44, kNormal);
  EXPECT_EQ(rig.Text(1, 45, 79), "SHOW.TXT" + std::string(27, ' '));
  rig.ExpectAttr(1, 45, 79, kHigh);
  rig.ExpectUntouched(1, 80, 80);
  rig.ExpectCursorKept();
}

TEST(PromptsTest, ALongTitleNameIsCutTo61) {
  Rig rig;
  DrawTitleBar(std::string(79, 'L'));
  EXPECT_EQ(rig.Text(1, 1, 79), "SLIDE SHOW FILE - " + std::string(61, 'L'));
  rig.ExpectUntouched(1, 80, 80);
}

TEST(PromptsTest, StatusLinesCoverOnlyTheirColumns) {
  {
    Rig rig;
    StatusLine(kStartPrompt);
    EXPECT_EQ(rig.Text(25, 1, 78),
              "   Press ENTER To Begin Slides ..... Press SPACEBAR to Pause ANSI Slides ..   ");
    rig.ExpectAttr(25, 10, 14, kHigh);
    rig.ExpectAttr(25, 1, 9, kNormal);
    rig.ExpectUntouched(25, 79, 80);
    rig.ExpectCursorKept();
  }
  {
    Rig rig;
    StatusLine(kPausePrompt);
    EXPECT_EQ(rig.Text(25, 1, 76), std::string(16, ' ') +
                                       "Spacebar - Auto   \x19\x1a - Forward \x18\x1b - Backward" +
                                       std::string(16, ' '));
    rig.ExpectAttr(25, 17, 24, kHigh);
    rig.ExpectAttr(25, 35, 36, kHigh);
    rig.ExpectAttr(25, 48, 49, kHigh);
    rig.ExpectAttr(25, 50, 76, kNormal);
    rig.ExpectUntouched(25, 77, 80);
  }
}

}  // namespace
}  // namespace korvelan

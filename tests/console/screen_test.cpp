#include "console/screen.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

TEST(ScreenSetupTest, OnlyACgaChangesSnowAvoidanceAndBiosScrolling) {
  struct Row {
    const char* name;
    Adapter adapter;
    bool detected_snow;  // what the kit's own detection gives
    bool bios_scroll;    // what the kit held before
    bool snow_after, bios_scroll_after;
  } rows[] = {
      {"a CGA where the kit turns snow avoidance off", Adapter::kCga, false, true, true, false},
      {"a CGA where the kit turns it on", Adapter::kCga, true, true, true, false},
      {"a CGA without BIOS scrolling already", Adapter::kCga, false, false, true, false},
      {"a VGA keeps the kit's detection", Adapter::kVga, false, true, false, true},
      {"a VGA with snow avoidance detected", Adapter::kVga, true, true, true, true},
      {"a VGA without BIOS scrolling", Adapter::kVga, false, false, false, false},
      {"an EGA", Adapter::kEga, true, false, true, false},
      {"an MDA", Adapter::kMda, false, false, false, false},
      {"an MDA with both on", Adapter::kMda, true, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::FakePlatform dos;
    dos.console().SetDetectedAdapter(r.adapter);
    dos.console().SetDetectedSnow(r.detected_snow);
    dos.console().SetBiosScroll(r.bios_scroll);
    ScreenSetup(7, false);
    EXPECT_EQ(dos.console().check_snow(), r.snow_after);
    EXPECT_EQ(dos.console().bios_scroll(), r.bios_scroll_after);
  }
}

TEST(ScreenSetupTest, TheWindowCoversAllRows) {
  testing::FakePlatform dos;
  dos.console().SetDetectedRows(50);
  dos.console().SetWindow(5, 5, 10, 10);
  ScreenSetup(7, true);
  EXPECT_EQ(dos.console().window_bottom(), 50);
  EXPECT_EQ(dos.console().window_right(), 80);
}

TEST(ScreenSetupTest, WithoutClearingScreenAndAttributeStay) {
  testing::FakePlatform dos;
  dos.screen().Fill(Cell{'x', 0x4E});
  dos.console().SetTextAttr(0x2A);
  dos.screen().cursor = Cursor{10, 10, true};
  ScreenInit();
  EXPECT_EQ(dos.screen().at(12, 12), (Cell{'x', 0x4E}));
  EXPECT_EQ(dos.console().text_attr(), 0x2A);
  EXPECT_EQ(dos.screen().cursor.row, 0);
  EXPECT_EQ(dos.screen().cursor.col, 0);
}

TEST(ScreenSetupTest, ClearingFillsTheScreenInTheAttribute) {
  testing::FakePlatform dos;
  dos.screen().Fill(Cell{'x', 0x4E});
  ScreenSetup(0x1F, true);
  for (const Cell& c : dos.screen().cells()) ASSERT_EQ(c, (Cell{' ', 0x1F}));
  EXPECT_EQ(dos.console().text_attr(), 0x1F);
}

TEST(ScreenSetupTest, TheHiddenCursorStaysHiddenAndWhereItWas) {
  testing::FakePlatform dos;
  dos.screen().cursor = Cursor{10, 20, true};
  dos.console().SetTextAttr(0x2A);
  HideCursor();
  EXPECT_EQ(dos.screen().cursor, (Cursor{10, 20, false})) << "hidden, and nothing else";
  EXPECT_EQ(dos.console().text_attr(), 0x2A);
  VideoInit();
  ScreenInit();
  ScreenSetup(0x1F, true);
  dos.console().WriteLine("text");
  EXPECT_FALSE(dos.screen().cursor.visible) << "nothing shows it again";
}

}  // namespace
}  // namespace korvelan

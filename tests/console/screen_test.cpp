#include "console/screen.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

TEST(ScreenSetupTest, ACgaGetsSnowAvoidanceAndNoBiosScrolling) {
  testing::FakePlatform dos;
  dos.console().SetDetectedAdapter(Adapter::kCga);
  dos.console().SetDetectedSnow(false);  // even where the kit's detection turns it off
  ScreenSetup(7, false);
  EXPECT_TRUE(dos.console().check_snow());
  EXPECT_FALSE(dos.console().bios_scroll());
}

TEST(ScreenSetupTest, OtherAdaptersKeepTheKitsSettings) {
  testing::FakePlatform dos;
  dos.console().SetDetectedAdapter(Adapter::kVga);
  ScreenSetup(7, false);
  EXPECT_FALSE(dos.console().check_snow());
  EXPECT_TRUE(dos.console().bios_scroll());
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

TEST(ScreenSetupTest, HideCursorHidesIt) {
  testing::FakePlatform dos;
  HideCursor();
  EXPECT_FALSE(dos.screen().cursor.visible);
}

}  // namespace
}  // namespace korvelan

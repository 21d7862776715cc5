#include "runner/environ.h"

#include <gtest/gtest.h>

#include "platform/env_block.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

void UseBlock(testing::FakePlatform& dos, const std::vector<std::string>& entries) {
  dos.environment_block() = BuildEnvironmentBlock(entries, "C:\\BIN\\KORVELAN");
}

TEST(EnvironTest, LookUps) {
  testing::FakePlatform dos;
  UseBlock(dos, {"COMSPEC=C:\\CMD", "PATHX=no", "PATH=C:\\A;C:\\B", "\x90T\x90=accent",
                 "lower=small", "DUP=first", "DUP=second", "=odd", "EMPTY=", "LAST=end"});
  struct Row {
    std::string name, value;
  } rows[] = {
      {"COMSPEC", "C:\\CMD"},
      {"comspec", "C:\\CMD"},
      {"PATH", "C:\\A;C:\\B"},
      {"PAT", ""},
      {"PATH=", "C:\\A;C:\\B"},
      {"\x82t\x90", "accent"},
      {"lower", ""},
      {"DUP", "first"},
      {"=", "odd"},
      {"==", "C:\\BIN\\KORVELAN"},
      {"EMPTY", ""},
      {"LAST", "end"},
      {"", ""},
      {"NOSUCH", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GetEnvValue(r.name).str(), r.value);
  }
}

TEST(EnvironTest, AnEmptyBlockAndLongEntriesStayInsideTheBlock) {
  testing::FakePlatform dos;
  UseBlock(dos, {});
  EXPECT_EQ(GetEnvValue("COMSPEC").str(), "");
  EXPECT_EQ(GetEnvValue("==").str(), "C:\\BIN\\KORVELAN");
  UseBlock(dos, {"LONG=" + std::string(400, 'v'), "AFTER=yes"});
  EXPECT_EQ(GetEnvValue("LONG").str(), std::string(250, 'v')) << "an entry keeps 255 characters";
  EXPECT_EQ(GetEnvValue("AFTER").str(), "yes");
  dos.environment_block() = {'A', '=', '1'};  // no terminator at all
  EXPECT_EQ(GetEnvValue("A").str(), "");
}

TEST(EnvironTest, IntlUpCase) {
  EXPECT_EQ(IntlUpCase('a'), 'A');
  EXPECT_EQ(IntlUpCase('z'), 'Z');
  EXPECT_EQ(IntlUpCase('{'), '{');
  EXPECT_EQ(IntlUpCase(128), 128);
  EXPECT_EQ(IntlUpCase(129), 154);
  EXPECT_EQ(IntlUpCase(130), 144);
  EXPECT_EQ(IntlUpCase(164), 165);
  EXPECT_EQ(IntlUpCase(166), 65);
  EXPECT_EQ(IntlUpCase(167), 79);
  for (int c = 168; c < 256; ++c) EXPECT_EQ(IntlUpCase(static_cast<std::uint8_t>(c)), c);
}

}  // namespace
}  // namespace korvelan

/*
 * Checks how a value is looked up by name in a DOS environment block, and the upper-casing that
 * the lookup applies to the name. Each lookup test puts a block into a platform double and then
 * calls GetEnvValue, which takes only the name, so the double must be alive and its block set
 * before the call. The last test needs no block: it compares IntlUpCase with a full 256-entry
 * table.
 */
#include "runner/environ.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>

#include "platform/env_block.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

void UseBlock(testing::FakePlatform& dos, const std::vector<std::string>& entries) {
  dos.environment_block() = BuildEnvironmentBlock(entries, "C:\\BIN\\KORVELAN");
}

// Only the name asked for is upper-cased, not the entries: "comspec" finds COMSPEC, while "lower"
// becomes LOWER and misses the small-letter entry. A name must match up to the "=", so PAT finds
// neither PATH nor PATHX. Absent and empty variables both give "".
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
  // "LONG=" takes 5 of the 255 characters, which leaves 250 for the value. AFTER must still be
  // found, so the cut may not shift where the next entry starts.
  EXPECT_EQ(GetEnvValue("LONG").str(), std::string(250, 'v')) << "an entry keeps 255 characters";
  EXPECT_EQ(GetEnvValue("AFTER").str(), "yes");
  dos.environment_block() = {'A', '=', '1'};  // no terminator at all
  EXPECT_EQ(GetEnvValue("A").str(), "");
}

TEST(EnvironTest, IntlUpCaseOfEveryCode) {
  // The accented small letters of code page 437 and what they become, 129 to 167.
  // clang-format off
  constexpr std::uint8_t kAccented[][2] = {
      {129, 154}, {130, 144}, {131, 65},  {132, 142}, {133, 65},  {134, 143}, {135, 128},
      {136, 69},  {137, 69},  {138, 69},  {139, 73},  {140, 73},  {141, 73},  {142, 142},
      {143, 143}, {144, 144}, {145, 146}, {146, 146}, {147, 79},  {148, 153}, {149, 79},
      {150, 85},  {151, 85},  {152, 89},  {153, 153}, {154, 154}, {155, 155}, {156, 156},
      {157, 157}, {158, 158}, {159, 159}, {160, 65},  {161, 73},  {162, 79},  {163, 85},
      {164, 165}, {165, 165}, {166, 65},  {167, 79},
  };
  // clang-format on
  static_assert(std::size(kAccented) == 39);
  // Later steps overwrite earlier ones: identity, then a to z, then the accented pairs, so 130
  // ends as 144 while 128 stays 128.
  std::array<int, 256> expected{};
  for (int c = 0; c < 256; ++c) expected[c] = c;  // unchanged unless listed below
  for (int c = 'a'; c <= 'z'; ++c) expected[c] = c - 'a' + 'A';
  for (const auto& [small, capital] : kAccented) expected[small] = capital;
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(IntlUpCase(static_cast<std::uint8_t>(c)), expected[c]);
  }
}

}  // namespace
}  // namespace korvelan

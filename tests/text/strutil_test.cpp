#include "text/strutil.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

std::string S(const LongString& s) { return s.str(); }

TEST(ShortStringTest, StoringALongerValueKeepsItsFirstCharacters) {
  EXPECT_EQ(PathString(std::string(100, 'x')).size(), 79u);
  EXPECT_EQ(EntryText(std::string(81, 'y')).view(), std::string(80, 'y'));
  LongString s(std::string(250, 'a'));
  s.Append("bcdefgh");
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(s.view().substr(250), "bcdef");
  const std::string with_nul("A\0B", 3);
  EXPECT_EQ(PathString(with_nul).size(), 3u) << "NUL is an ordinary character";
}

TEST(StrutilTest, UpperStringChangesOnlyAToZ) {
  EXPECT_EQ(S(UpperString("")), "");
  EXPECT_EQ(S(UpperString("abc-xyz")), "ABC-XYZ");
  EXPECT_EQ(S(UpperString("\x81\x82 09 {}")), "\x81\x82 09 {}");
}

TEST(StrutilTest, TrimsRemoveSpacesOnly) {
  struct Row {
    std::string in, left, right, both;
  } rows[] = {
      {"", "", "", ""},
      {"    ", "", "", ""},
      {"  ab  ", "ab  ", "  ab", "ab"},
      {"\tab ", "\tab ", "\tab", "\tab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("'" + r.in + "'");
    EXPECT_EQ(S(TrimLeft(r.in)), r.left);
    EXPECT_EQ(S(TrimRight(r.in)), r.right);
    EXPECT_EQ(S(TrimBoth(r.in)), r.both);
  }
}

TEST(StrutilTest, PaddingJustifiesOrCuts) {
  EXPECT_EQ(S(PadRight("ABC", 5)), "ABC  ");
  EXPECT_EQ(S(PadLeft("ABC", 5)), "  ABC");
  EXPECT_EQ(S(PadRight("ABCDEF", 4)), "ABCD");
  EXPECT_EQ(S(PadLeft("ABCDEF", 4)), "ABCD");
  EXPECT_EQ(S(PadRight("ABC", 0)), "");
  EXPECT_EQ(S(PadLeft("ABC", -3)), "");
  EXPECT_EQ(PadRight("ABC", 300).size(), 255u);
  EXPECT_EQ(S(PadRight("", 80)), std::string(80, ' '));
}

TEST(StrutilTest, CenterStringPutsTheOddBlankAfter) {
  struct Row {
    std::string in;
    int width;
    std::string out;
  } rows[] = {
      {"abc", 10, "   abc    "},
      {"  abc ", 10, "   abc    "},
      {"abcd", 10, "   abcd   "},
      {"abcdef", 4, "abcd"},
      {"abc", 3, "abc"},
      {"", 10, std::string(10, ' ')},
      {"abc", 0, ""},
      {"abc", -5, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in + " to " + std::to_string(r.width));
    EXPECT_EQ(S(CenterString(r.in, static_cast<std::int16_t>(r.width))), r.out);
  }
}

TEST(StrutilTest, SplitFirstWordTakesThePartBeforeTheDelimiter) {
  struct Row {
    std::string in, word, rest;
  } rows[] = {
      {"DELAY 5", "DELAY", "5"}, {"ABC", "ABC", ""}, {" ABC", "", "ABC"},
      {"A  B", "A", " B"},       {"", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    LongString text(r.in);
    EXPECT_EQ(S(SplitFirstWord(text, ' ')), r.word);
    EXPECT_EQ(S(text), r.rest);
  }
}

TEST(StrutilTest, NumberSyntax) {
  struct Row {
    std::string text;
    bool valid;
    std::int16_t low16;
    bool positive;
  } rows[] = {
      {"  42", true, 42, true},
      {"42 ", false, 0, false},
      {"", false, 0, false},
      {"   ", false, 0, false},
      {"-7", true, -7, false},
      {"$1F", true, 31, true},
      {"$1f", true, 31, true},
      {"40000", true, -25536, true},
      {"65537", true, 1, true},
      {"70000", true, 4464, true},
      {"2147483647", true, -1, true},
      {"2147483648", false, 0, false},
      {"-2147483648", false, 0, false},
      {"+", false, 0, false},
      {"$", false, 0, false},
      {"$FFFFFFFF", true, -1, false},
      {"$000000000001", true, 1, true},
      {"$100000000", false, 0, false},
      {"0", true, 0, false},
      {"-3", true, -3, false},
      {"5x", false, 0, false},
      {"1", true, 1, true},
      {"+3", true, 3, true},
      {"  5", true, 5, true},
      {"--5", false, 0, false},
      {"5-", false, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("'" + r.text + "'");
    std::int16_t n = 99;
    EXPECT_EQ(StrToInteger(r.text, n), r.valid);
    EXPECT_EQ(n, r.low16);
    EXPECT_EQ(IsPositiveNumber(r.text), r.positive);
  }
}

TEST(StrutilTest, FileExistsNamesPlainFilesOnly) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  dir.Write("plain.ans", "x");
  dir.Write(".hidden.ans", "x");
  dir.Write("ro.ans", "x", 0444);
  dir.MakeDir("sub");
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(FileExists("plain.ans"));
  EXPECT_TRUE(FileExists("PLAIN.ANS")) << "names are found without regard to case";
  EXPECT_TRUE(FileExists(".hidden.ans"));
  EXPECT_TRUE(FileExists("ro.ans"));
  EXPECT_FALSE(FileExists("sub"));
  EXPECT_FALSE(FileExists("nothing.ans"));
  EXPECT_EQ(dos.IoResult(), DosError::kNone) << "no error is left pending";
}

}  // namespace
}  // namespace korvelan

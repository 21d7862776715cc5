// The decision a pack's show makes from a picture's start: LF line ends or DOS ones.
#include "art/picture_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace korvelan {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(PictureBytesTest, TextArtWithLineFeedsAloneIsToldFromDosText) {
  const std::string far_cr = std::string(kPictureLookBytes, 'x') + "\r\n";
  struct Row {
    std::string what, bytes;
    bool lf_only;
  } rows[] = {
      {"LF lines", "one\ntwo\nthree\n", true},
      {"CR LF lines", "one\r\ntwo\r\n", false},
      {"one CR among LF lines", "one\ntwo\r\nthree\n", false},
      {"no line end at all", "\x1b[2J\x1b[1;1Hone line", false},
      {"a CR after Ctrl+Z does not count", "one\ntwo\n\x1a\r\nSAUCE00", true},
      {"an LF after Ctrl+Z does not count", "one line\x1a\n", false},
      {"a CR past the first 64 KB is not looked for", std::string("a\n") + far_cr, true},
      {"empty", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(HasBareLineFeedsOnly(Bytes(r.bytes)), r.lf_only);
  }
}

TEST(PictureBytesTest, LfAndNoLfOverrideWhatThePictureSays) {
  const std::string lf = "one\ntwo\n", dos = "one\r\ntwo\r\n";
  EXPECT_TRUE(PackPictureLfNewLine(Bytes(lf), std::nullopt));
  EXPECT_FALSE(PackPictureLfNewLine(Bytes(dos), std::nullopt));
  EXPECT_FALSE(PackPictureLfNewLine(Bytes(lf), false));
  EXPECT_TRUE(PackPictureLfNewLine(Bytes(dos), true));
}

}  // namespace
}  // namespace korvelan

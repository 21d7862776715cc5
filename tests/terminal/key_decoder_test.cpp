// Host key bytes to BIOS key words, as a table: every row is fed whole, split across two
// reads at every position, and byte by byte; the time is passed in, never slept.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelan {
namespace {

using Words = std::vector<std::uint16_t>;

// Feeds `bytes` at time 0 (a gap after `split`: the rest comes 10 ms later), then lets
// the lone-ESC time run out.
Words Decode(std::string_view bytes, std::size_t split = std::string::npos) {
  KeyDecoder d;
  Words out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    d.Feed(static_cast<std::uint8_t>(bytes[i]), i < split ? 0 : 10, out);
  }
  d.Idle(1000, out);
  return out;
}

struct Row {
  const char* name;
  std::string bytes;
  Words words;
};

const Row kRows[] = {
    {"letter", "a", {0x1E61}},
    {"capital", "A", {0x1E41}},
    {"digit and symbol", "1!", {0x0231, 0x0221}},
    {"Enter", "\r", {0x1C0D}},
    {"Ctrl+J", "\n", {0x240A}},
    {"Space", " ", {0x3920}},
    {"Tab", "\t", {0x0F09}},
    {"Backspace as DEL and as BS", "\x7f\x08", {0x0E08, 0x0E08}},
    {"Ctrl+A and Ctrl+C", "\x01\x03", {0x1E01, 0x2E03}},
    {"Ctrl+Space", std::string(1, '\0'), {0x0300}},
    {"Esc alone", "\x1b", {0x011B}},
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"arrows in application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"Home End xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
    {"Home End vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0x4700, 0x4F00, 0x4700, 0x4F00}},
    {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
    {"F1-F4 xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"F1-F4 rxvt", "\x1b[11~\x1b[14~", {0x3B00, 0x3E00}},
    {"F1 F5 linux", "\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
    {"F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
    {"F11 F12 are dropped by the compatible read", "\x1b[23~\x1b[24~x", {0x2D78}},
    {"Shift+Tab", "\x1b[Z", {0x0F00}},
    {"Ctrl+Right and Shift+F1", "\x1b[1;5C\x1b[1;2P", {0x7400, 0x5400}},
    {"Ctrl+PgUp, Ctrl+Up dropped", "\x1b[5;5~\x1b[1;5A", {0x8400}},
    {"Alt+letter", "\x1bx", {0x2D00}},
    {"Alt+digit",
     "\x1b"
     "1\x1b"
     "0",
     {0x7800, 0x8100}},
    {"Esc then a sequence", "\x1b\x1b[A", {0x011B, 0x4800}},
    {"Alt+Space", "\x1b ", {0x3900}},
    {"Esc then Ctrl+C in one burst", "\x1b\x03", {0x011B, 0x2E03}},
    {"Esc then Enter, Tab and Ctrl+Space",
     std::string("\x1b\r\x1b\t\x1b\0", 6),
     {0x011B, 0x1C0D, 0x011B, 0x0F09, 0x011B, 0x0300}},
    {"Esc then Backspace (DEL)", "\x1b\x7f", {0x011B, 0x0E08}},
    {"Esc then a UTF-8 character", "\x1b\xc3\xa9", {0x011B, 0x0082}},
    {"Esc then a byte that starts no character", "\x1b\x80q", {0x011B, 0x1071}},
    {"an unknown sequence is dropped whole", "\x1b[99;99zq", {0x1071}},
    {"an over-long sequence is dropped", "\x1b[" + std::string(40, '1') + "~q", {0x1071}},
    {"UTF-8 becomes CP437 with scan 0", "\xc3\xa9\xe2\x96\x91", {0x0082, 0x00B0}},
    {"UTF-8 without a CP437 code is dropped", "\xe2\x82\xacq", {0x1071}},
    {"a stray continuation byte is dropped", "\x80q", {0x1071}},
    {"a cut UTF-8 character gives way to what follows", "\xe2\x96q", {0x1071}},
};

TEST(KeyDecoderTest, SequencesGiveBiosWords) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Decode(r.bytes), r.words);
  }
}

TEST(KeyDecoderTest, ASequenceSplitAcrossReadsStillDecodes) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    for (std::size_t split = 0; split <= r.bytes.size(); ++split) {
      EXPECT_EQ(Decode(r.bytes, split), r.words) << "split at " << split;
    }
  }
}

TEST(KeyDecoderTest, ALoneEscIsTheEscKeyOnlyAfterItsTime) {
  KeyDecoder d;
  Words out;
  d.Feed(0x1B, 100, out);
  d.Idle(100 + KeyDecoder::kLoneEscMs - 1, out);
  EXPECT_TRUE(out.empty()) << "held: a sequence may still follow";
  ASSERT_TRUE(d.deadline().has_value());
  EXPECT_EQ(*d.deadline(), 100 + KeyDecoder::kLoneEscMs);
  d.Idle(100 + KeyDecoder::kLoneEscMs, out);
  EXPECT_EQ(out, Words{0x011B});
  EXPECT_FALSE(d.holding());
}

TEST(KeyDecoderTest, ATenThousandCharacterPasteLosesNothingInTheDecoder) {
  KeyDecoder d;
  Words out;
  for (int i = 0; i < 10000; ++i) d.Feed(static_cast<std::uint8_t>('a' + i % 26), 0, out);
  EXPECT_EQ(out.size(), 10000u);
}

}  // namespace
}  // namespace korvelan

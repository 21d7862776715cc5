// The credits record read from a file's last bytes: what a sound record gives, and every
// way a record can be missing, short or hostile, each of which leaves the picture alone.
#include "terminal/sauce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "terminal/view_session.h"

namespace korvelan {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A sound record for a 1000-byte ANSI picture with iCE colours, built field by field.
struct RecordFields {
  std::string mark = "SAUCE00";
  std::string title = "Harbour at Dusk";
  std::string author = "Mirel";
  std::string group = "Lantern";
  std::string date = "19960504";
  std::uint32_t file_size = 1000;
  std::uint8_t data_type = 1;
  std::uint8_t file_type = 1;
  std::uint8_t comments = 0;
  std::uint8_t flags = 0x01;
  char pad = ' ';
  std::string font = "IBM VGA";
};

void Put(Bytes& r, std::size_t at, std::size_t size, const std::string& text, char pad) {
  for (std::size_t i = 0; i < size; ++i) {
    r[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
  }
}

Bytes Record(const RecordFields& s) {
  Bytes r(kSauceRecordSize, 0);
  Put(r, 0, 7, s.mark, ' ');
  Put(r, 7, 35, s.title, s.pad);
  Put(r, 42, 20, s.author, s.pad);
  Put(r, 62, 20, s.group, s.pad);
  Put(r, 82, 8, s.date, s.pad);
  for (int i = 0; i < 4; ++i) r[90 + i] = static_cast<std::uint8_t>(s.file_size >> (8 * i));
  r[94] = s.data_type;
  r[95] = s.file_type;
  r[96] = 80;  // width
  r[104] = s.comments;
  r[105] = s.flags;
  Put(r, 106, 22, s.font, '\0');
  return r;
}

TEST(SauceTest, ASoundRecordGivesItsFields) {
  const Bytes tail = Record({});
  const auto r = ReadSauce(tail, 1000 + 1 + kSauceRecordSize);  // picture, Ctrl+Z, record
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->title, "Harbour at Dusk");
  EXPECT_EQ(r->author, "Mirel");
  EXPECT_EQ(r->group, "Lantern");
  EXPECT_EQ(r->date, "19960504");
  EXPECT_EQ(r->file_size, 1000u);
  EXPECT_EQ(r->data_type, 1);
  EXPECT_EQ(r->file_type, 1);
  EXPECT_EQ(r->flags, 0x01);
  EXPECT_TRUE(r->WantsIceColours());
}

TEST(SauceTest, OnlyTheLast128BytesAreTheRecord) {
  Bytes tail(300 + kSauceRecordSize, 'x');
  const Bytes rec = Record({});
  std::copy(rec.begin(), rec.end(), tail.begin() + 300);
  const auto r = ReadSauce(tail, 2000);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->title, "Harbour at Dusk");
  // A record followed by anything is not at the end of the file.
  tail.push_back(0x1A);
  EXPECT_FALSE(ReadSauce(tail, 2001).has_value());
}

TEST(SauceTest, FieldsAndTheirPadding) {
  struct Row {
    const char* name;
    RecordFields fields;
    std::string title, author, date;
  };
  const auto fields_with = [](auto change) {
    RecordFields s;
    change(s);
    return s;
  };
  // clang-format off
  const Row rows[] = {
    {"space padding", fields_with([](RecordFields&) {}), "Harbour at Dusk", "Mirel", "19960504"},
    {"NUL padding", fields_with([](RecordFields& s) { s.pad = '\0'; }), "Harbour at Dusk", "Mirel", "19960504"},
    {"blank fields", fields_with([](RecordFields& s) { s.title = ""; s.author = ""; s.date = ""; }), "", "", ""},
    {"a full-width title",
     fields_with([](RecordFields& s) { s.title = std::string(35, 'T'); }), std::string(35, 'T'), "Mirel", "19960504"},
    {"CP437 letters kept", fields_with([](RecordFields& s) { s.author = "M\x81ller \xB0\xDB"; }),
     "Harbour at Dusk", "M\x81ller \xB0\xDB", "19960504"},
    {"inner spaces kept, trailing taken off", fields_with([](RecordFields& s) { s.title = " a  b "; }),
     " a  b", "Mirel", "19960504"},
    {"a date not of digits is left out", fields_with([](RecordFields& s) { s.date = "May 1996"; }),
     "Harbour at Dusk", "Mirel", ""},
    {"a short date is left out", fields_with([](RecordFields& s) { s.date = "1996"; }),
     "Harbour at Dusk", "Mirel", ""},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto r = ReadSauce(Record(row.fields), 2000);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->title, row.title);
    EXPECT_EQ(r->author, row.author);
    EXPECT_EQ(r->date, row.date);
  }
}

TEST(SauceTest, MissingShortTruncatedAndHostileRecordsAreIgnored) {
  struct Row {
    const char* name;
    Bytes tail;
    std::uint64_t file_size;
  };
  const auto with = [](auto change) {
    RecordFields s;
    change(s);
    return Record(s);
  };
  const Bytes sound = Record({});
  const Bytes cut(sound.begin() + 1, sound.end());  // the file ends one byte early
  Bytes shifted(sound.size(), 'x');                 // the mark one byte late
  std::copy(sound.begin(), sound.end() - 1, shifted.begin() + 1);
  // clang-format off
  const Row rows[] = {
    {"no bytes", {}, 0},
    {"a picture without a record", Bytes(128, 'x'), 5000},
    {"a file shorter than a record", Bytes{'S', 'A', 'U', 'C', 'E', '0', '0'}, 7},
    {"a record cut short at its start", cut, 127},
    {"a record cut short in a longer file", cut, 5000},
    {"the mark not at the record's start", shifted, 5000},
    {"more bytes given than the file holds", sound, 100},
    {"another version", with([](RecordFields& s) { s.mark = "SAUCE01"; }), 2000},
    {"lower-case mark", with([](RecordFields& s) { s.mark = "sauce00"; }), 2000},
    {"comments before the file's start", with([](RecordFields& s) { s.comments = 255; }), 2000},
    {"comments one byte too many",
     with([](RecordFields& s) { s.file_size = 0; s.comments = 2; }), 128 + 5 + 2 * 64 - 1},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(ReadSauce(row.tail, row.file_size).has_value());
  }
}

TEST(SauceTest, SizesThatJustFitAreAccepted) {
  struct Row {
    const char* name;
    std::uint32_t file_size;
    std::uint8_t comments;
    std::uint64_t actual;
  };
  // clang-format off
  const Row rows[] = {
    {"a record alone", 0, 0, 128},
    {"size not given", 0, 0, 5000},
    {"the picture exactly", 1000, 0, 1128},
    {"the picture, a Ctrl+Z and the record", 1000, 0, 1129},
    {"comments exactly", 0, 2, 128 + 5 + 2 * 64},
    {"picture and comments exactly", 1000, 1, 1000 + 5 + 64 + 128},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordFields s;
    s.file_size = row.file_size;
    s.comments = row.comments;
    EXPECT_TRUE(ReadSauce(Record(s), row.actual).has_value());
  }
}

// Real files carry records their editors wrote before a later change: a picture size past
// the file, stray control bytes in a field. The record is kept (title, iCE flag); the size is
// used only when it fits, and the control bytes are dropped.
TEST(SauceTest, RecordsAsRealFilesHaveThemAreKept) {
  struct Row {
    const char* name;
    RecordFields fields;
    std::uint64_t actual;
    std::uint32_t file_size;
    std::string title, author, group, date;
  };
  const auto fields_with = [](auto change) {
    RecordFields s;
    change(s);
    return s;
  };
  // clang-format off
  const Row rows[] = {
    {"the picture one byte larger than what stands before the record",
     fields_with([](RecordFields& s) { s.file_size = 1873; }), 1872 + 128, 0, "Harbour at Dusk", "Mirel", "Lantern", "19960504"},
    {"the size counting the record as well",
     fields_with([](RecordFields& s) { s.file_size = 1000 + 1 + 128; }), 1000 + 1 + 128, 0, "Harbour at Dusk", "Mirel", "Lantern", "19960504"},
    {"the size at its largest",
     fields_with([](RecordFields& s) { s.file_size = 0xFFFFFFFF; }), 2000, 0, "Harbour at Dusk", "Mirel", "Lantern", "19960504"},
    {"picture and comments together too large",
     fields_with([](RecordFields& s) { s.file_size = 1000; s.comments = 1; }), 128 + 5 + 64 + 999, 0, "Harbour at Dusk", "Mirel", "Lantern", "19960504"},
    {"the size that fits is kept",
     fields_with([](RecordFields& s) { s.file_size = 1871; }), 1872 + 128, 1871, "Harbour at Dusk", "Mirel", "Lantern", "19960504"},
    {"ESC and BEL in the title", fields_with([](RecordFields& s) { s.title = "a\x1b]0;pwned\x07"; }),
     2000, 1000, "a]0;pwned", "Mirel", "Lantern", "19960504"},
    {"a line end in the author", fields_with([](RecordFields& s) { s.author = "a\r\nb"; }),
     2000, 1000, "Harbour at Dusk", "ab", "Lantern", "19960504"},
    {"DEL in the group", fields_with([](RecordFields& s) { s.group = "g\x7f"; }),
     2000, 1000, "Harbour at Dusk", "Mirel", "g", "19960504"},
    {"a control byte in the date: then not eight digits",
     fields_with([](RecordFields& s) { s.date = "1996\x01" "504"; }), 2000, 1000, "Harbour at Dusk", "Mirel", "Lantern", ""},
    {"text after a NUL is not read", fields_with([](RecordFields& s) { s.title = std::string("a\0b", 3); }),
     2000, 1000, "a", "Mirel", "Lantern", "19960504"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto r = ReadSauce(Record(row.fields), row.actual);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->file_size, row.file_size);
    EXPECT_EQ(r->title, row.title);
    EXPECT_EQ(r->author, row.author);
    EXPECT_EQ(r->group, row.group);
    EXPECT_EQ(r->date, row.date);
    EXPECT_TRUE(r->WantsIceColours());
  }
}

TEST(SauceTest, IceColoursOnlyForTextPicturesThatAskForThem) {
  struct Row {
    std::uint8_t data_type, flags;
    bool ice;
  };
  // clang-format off
  const Row rows[] = {
    {1, 0x01, true},   // character
    {5, 0x01, true},   // binary text
    {1, 0x00, false},
    {5, 0x00, false},
    {1, 0x1E, false},  // letter spacing and aspect bits, blink bit clear
    {1, 0x1F, true},
    {0, 0x01, false},  // no type
    {2, 0x01, false},  // bitmap
    {6, 0x01, false},  // XBin has flags of its own
    {200, 0x01, false},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int{row.data_type} << "/" << int{row.flags});
    RecordFields s;
    s.data_type = row.data_type;
    s.flags = row.flags;
    const auto r = ReadSauce(Record(s), 2000);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->WantsIceColours(), row.ice);
  }
}

// Whether the record keeps a picture that is valid UTF-8 in CP437: the fonts its format
// names are all of one-byte code pages; other names and other data types say nothing.
TEST(SauceTest, TheFontNameSaysWhetherTheCharactersAreOfACodePage) {
  struct Row {
    std::uint8_t data_type;
    std::string font;
    char pad;
    DeclaredCharacters said;
  };
  constexpr auto kCodePage = DeclaredCharacters::kCodePage;
  constexpr auto kUnsaid = DeclaredCharacters::kUnsaid;
  const Row rows[] = {
      {1, "IBM VGA", '\0', kCodePage},
      {1, "IBM VGA", ' ', kCodePage},  // padded with blanks
      {1, "IBM VGA50", '\0', kCodePage},
      {1, "IBM VGA25G", '\0', kCodePage},
      {1, "IBM EGA43", '\0', kCodePage},
      {1, "IBM VGA50 855", '\0', kCodePage},
      {1, "IBM VGA 437", '\0', kCodePage},
      {1, "Amiga Topaz 2+", '\0', kCodePage},
      {1, "Amiga P0T-NOoDLE", '\0', kCodePage},
      {1, "C64 PETSCII shifted", '\0', kCodePage},
      {1, "Atari ATASCII", '\0', kCodePage},
      {5, "IBM VGA", '\0', kCodePage},  // binary text
      {1, "", '\0', kUnsaid},           // no font named
      {1, "", ' ', kUnsaid},
      {1, "Terminus", '\0', kUnsaid},  // a font the format does not name
      {1, "ibm vga", '\0', kUnsaid},   // names are as the format spells them
      {1, "IBM", '\0', kUnsaid},
      {0, "IBM VGA", '\0', kUnsaid},  // no data type
      {2, "IBM VGA", '\0', kUnsaid},  // a bitmap has no font
      {6, "IBM VGA", '\0', kUnsaid},  // XBin carries its own font
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int{row.data_type} << " \"" << row.font << "\"");
    RecordFields s;
    s.data_type = row.data_type;
    s.font = row.font;
    Bytes record = Record(s);
    for (std::size_t i = 106 + row.font.size(); i < 128; ++i) {
      record[i] = static_cast<std::uint8_t>(row.pad);
    }
    const auto r = ReadSauce(record, 2000);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->font_name, row.font);
    EXPECT_EQ(r->Characters(), row.said);
  }
}

TEST(SauceTest, BrightBackgroundsFollowTheOptionsAndThePicture) {
  SauceRecord ice;
  ice.data_type = 1;
  ice.flags = 1;
  SauceRecord blink;
  blink.data_type = 1;
  struct Row {
    const char* name;
    bool ice_option, sauce_option;
    const SauceRecord* picture;
    bool bright;
  };
  // clang-format off
  const Row rows[] = {
    {"no options", false, false, &ice, false},
    {"--ice, any picture", true, false, nullptr, true},
    {"--ice over a blinking record", true, true, &blink, true},
    {"--sauce, iCE record", false, true, &ice, true},
    {"--sauce, blinking record", false, true, &blink, false},
    {"--sauce, no record", false, true, nullptr, false},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ViewOptions o;
    o.ice = row.ice_option;
    o.sauce = row.sauce_option;
    EXPECT_EQ(UseBrightBackgrounds(o, row.picture), row.bright);
  }
}

TEST(SauceTest, WindowTitleText) {
  struct Row {
    const char* name;
    std::string title, author, group, date;
    std::string want;
  };
  // clang-format off
  const Row rows[] = {
    {"all fields", "Harbour", "Mirel", "Lantern", "19960504", "Harbour - Mirel / Lantern - 1996-05-04"},
    {"no group", "Harbour", "Mirel", "", "19960504", "Harbour - Mirel - 1996-05-04"},
    {"only the group", "", "", "Lantern", "", "Lantern"},
    {"only a date", "", "", "", "20240101", "2024-01-01"},
    {"nothing", "", "", "", "", ""},
    {"CP437 as UTF-8", "Caf\x82 \xB1\xDB", "", "", "", "Caf\xC3\xA9 \xE2\x96\x92\xE2\x96\x88"},
    {"control bytes dropped", "a\x1b]0;x\x07" "b\x9b" "c", "\x7f" "d\r\n", "", "",
     "a]0;xb\xC2\xA2" "c - d"},
    {"NUL dropped", std::string("a\0b", 3), "", "", "", "ab"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SauceRecord r;
    r.title = row.title;
    r.author = row.author;
    r.group = row.group;
    r.date = row.date;
    EXPECT_EQ(SauceWindowTitle(r), row.want);
  }
}

std::size_t CodePoints(const std::string& utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

TEST(SauceTest, WindowTitleStopsAt100Characters) {
  SauceRecord r;
  r.title = std::string(35, '\xDB');  // three UTF-8 bytes each
  r.author = std::string(20, 'a');
  r.group = std::string(20, 'g');
  r.date = "19960504";
  // 35 + 3 + 20 + 3 + 20 + 3 + 10 = 94 characters: all of it.
  EXPECT_EQ(CodePoints(SauceWindowTitle(r)), 94u);
  r.title = std::string(35, '\xDB') + std::string(20, 'x');  // longer than a record holds
  const std::string t = SauceWindowTitle(r);
  EXPECT_EQ(CodePoints(t), kSauceTitleMaxChars);
  EXPECT_EQ(t.substr(0, 3), "\xE2\x96\x88");
  // 55 + 3 + 20 + 3 = 81 characters before the group: 19 of its 20 fit.
  EXPECT_EQ(t.substr(t.size() - 20), " " + std::string(19, 'g'));
}

TEST(SauceTest, TitleFromEveryByteHasNoControls) {
  SauceRecord r;
  for (int b = 0; b < 256; ++b) r.title += static_cast<char>(b);
  const std::string t = SauceWindowTitle(r);
  EXPECT_EQ(CodePoints(t), kSauceTitleMaxChars);
  for (const char c : t) {
    const auto u = static_cast<std::uint8_t>(c);
    EXPECT_FALSE(u < 0x20 || u == 0x7F) << int{u};
  }
  // C1 controls (U+0080-U+009F) are never produced: CP437's high half maps to letters.
  EXPECT_EQ(t.find("\xC2\x80"), std::string::npos);
  EXPECT_EQ(t.find("\xC2\x9B"), std::string::npos);
}

}  // namespace
}  // namespace korvelan

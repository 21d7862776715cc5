// Which files of a pack play, in what order, and what is passed over; the names shown; the
// order --shuffle makes.
#include "app/pack_show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/packs.h"
#include "app/playlist.h"
#include "app/script_check.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

std::vector<PackItem> Files(const std::vector<std::string>& paths) {
  std::vector<PackItem> items;
  for (const std::string& p : paths) items.push_back({p, PackItemType::kFile, false});
  return items;
}

std::vector<std::string> Played(const std::vector<PackItem>& items, bool from_archive) {
  std::vector<std::string> out;
  for (const std::size_t i : SelectPictures(items, from_archive).pictures) {
    out.push_back(items[i].path);
  }
  return out;
}

TEST(PackShowTest, AFoldersOwnFilesComeFirstThenItsSubfoldersDepthFirst) {
  const std::vector<PackItem> items =
      Files({"zeta/b.ans", "pic10.ans", "alpha/deep/x.ans", "pic9.ans", "info.nfo", "Pic2.ANS",
             "file_id.diz", "alpha/a.nfo", "alpha/z.ans", "ABOUT.NFO", "zeta/a.ans"});
  EXPECT_EQ(Played(items, false),
            (std::vector<std::string>{"file_id.diz", "ABOUT.NFO", "info.nfo", "Pic2.ANS",
                                      "pic9.ans", "pic10.ans", "alpha/a.nfo", "alpha/z.ans",
                                      "alpha/deep/x.ans", "zeta/a.ans", "zeta/b.ans"}));
}

TEST(PackShowTest, WhatIsPassedOverAndWhy) {
  struct Row {
    PackItem item;
    bool from_archive;
    bool plays;
    PassedOver why;
  } rows[] = {
      {{"a.ans", PackItemType::kFile, false}, true, true, {}},
      {{"DELAYED.ANS", PackItemType::kFile, false}, true, true, {}},
      {{"PIC.MXE.ANS", PackItemType::kFile, false}, true, true, {}},
      {{"art.ansi", PackItemType::kFile, false}, false, true, {}},
      {{"x.ice", PackItemType::kFile, false}, false, true, {}},
      {{"x.ams", PackItemType::kFile, false}, false, true, {}},
      {{"x.asc", PackItemType::kFile, false}, false, true, {}},
      {{"./dot/a.ans", PackItemType::kFile, false}, true, true, {}},
      {{"MUSIC.MXE", PackItemType::kFile, false}, true, false, PassedOver::kProgram},
      {{"sub/show.txt", PackItemType::kFile, false}, true, false, PassedOver::kScript},
      {{"pic.bin", PackItemType::kFile, false}, true, false, PassedOver::kOtherArt},
      {{"pic.xb", PackItemType::kFile, false}, true, false, PassedOver::kOtherArt},
      {{"logo.png", PackItemType::kFile, false}, true, false, PassedOver::kOtherArt},
      {{"readme.txt", PackItemType::kFile, false}, true, false, PassedOver::kNotArt},
      {{".ans", PackItemType::kFile, false}, true, false, PassedOver::kNotArt},
      {{"inner.zip", PackItemType::kFile, false}, true, false, PassedOver::kArchive},
      {{"../../etc/x.ans", PackItemType::kFile, false}, true, false, PassedOver::kUnsafeName},
      {{"a/../../x.ans", PackItemType::kFile, false}, true, false, PassedOver::kUnsafeName},
      {{"/tmp/x.ans", PackItemType::kFile, false}, true, false, PassedOver::kUnsafeName},
      {{"C:x.ans", PackItemType::kFile, false}, true, false, PassedOver::kUnsafeName},
      {{"dir\\x.ans", PackItemType::kFile, false}, true, false, PassedOver::kUnsafeName},
      {{"", PackItemType::kFile, false}, true, false, PassedOver::kUnsafeName},
      {{"link.ans", PackItemType::kLink, false}, true, false, PassedOver::kLink},
      {{"fifo.ans", PackItemType::kOther, false}, false, false, PassedOver::kSpecial},
      {{"secret.ans", PackItemType::kFile, true}, true, false, PassedOver::kEncrypted},
      {{"1/2/3/4/5/6/7/8/ok.ans", PackItemType::kFile, false}, true, true, {}},
      {{"1/2/3/4/5/6/7/8/9/no.ans", PackItemType::kFile, false}, true, false, PassedOver::kTooDeep},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item.path);
    const std::vector<PackItem> items{r.item};
    const PackSelection s = SelectPictures(items, r.from_archive);
    EXPECT_EQ(s.pictures.size(), r.plays ? 1u : 0u);
    if (!r.plays) {
      ASSERT_EQ(s.passed.size(), 1u);
      EXPECT_EQ(s.passed[0].second, r.why);
      EXPECT_EQ(s.counts[static_cast<std::size_t>(r.why)], 1u);
    }
  }
}

// A folder's own names are what the host found there: a backslash in one is a character.
TEST(PackShowTest, AFoldersNamesAreNotCheckedAsArchiveEntries) {
  EXPECT_EQ(Played(Files({"odd\\name.ans"}), false), std::vector<std::string>{"odd\\name.ans"});
  EXPECT_TRUE(Played(Files({"odd\\name.ans"}), true).empty());
}

// Past the most items, each listed one and each the host counted without listing it.
TEST(PackShowTest, PastTheMostItemsEverythingIsCountedAsTooMany) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kMaxPackItems + 5; ++i) names.push_back(std::to_string(i) + ".ans");
  const PackSelection s = SelectPictures(Files(names), true, 7);
  EXPECT_EQ(s.pictures.size(), kMaxPackItems);
  EXPECT_EQ(s.counts[static_cast<std::size_t>(PassedOver::kTooMany)], 12u);
}

// The host counts what it does not list up to kMaxPackItemsCounted items in all, then stops.
TEST(PackShowTest, CountingPastTheListStopsAtTheMostItemsCounted) {
  PackListing listing;
  listing.items.resize(kMaxPackItems);
  listing.past_limit = kMaxPackItemsCounted - kMaxPackItems - 2;
  EXPECT_TRUE(CountPastLimit(listing));
  EXPECT_TRUE(listing.more);
  EXPECT_FALSE(listing.uncounted);
  EXPECT_TRUE(CountPastLimit(listing));
  EXPECT_EQ(listing.past_limit, kMaxPackItemsCounted - kMaxPackItems);
  EXPECT_FALSE(CountPastLimit(listing));
  EXPECT_TRUE(listing.uncounted);
  EXPECT_EQ(listing.past_limit, kMaxPackItemsCounted - kMaxPackItems) << "not counted on";
}

// The key that sorts a big folder orders names exactly as `ls -v` order does.
TEST(PackShowTest, NameOrderKeysCompareAsTheNamesDo) {
  const std::string alphabet = "aZb009.1~_-x.";
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  std::vector<std::string> names = {"",        ".",        "..",     "a",      "a0",     "a00",
                                    "a0~",     "a~",       "x.ans",  "x.ANS",  "x1.ans", "x01.ans",
                                    "x10.ans", "x.tar.gz", "x~.ans", ".hidden"};
  for (int i = 0; i < 3000; ++i) {
    std::string n;
    for (std::size_t k = next() % 9; k > 0; --k) n += alphabet[next() % alphabet.size()];
    names.push_back(n);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i; j < names.size() && j < i + 40; ++j) {
      const std::string& a = names[i];
      const std::string& b = names[(j * 7919) % names.size()];
      ASSERT_EQ(NameOrderKey(a) < NameOrderKey(b), VersionLess(a, b)) << a << " | " << b;
      ASSERT_EQ(NameOrderKey(b) < NameOrderKey(a), VersionLess(b, a)) << b << " | " << a;
    }
  }
}

TEST(PackShowTest, PlainEntryPaths) {
  struct Row {
    std::string raw, plain;
  } rows[] = {
      {"a.ans", "a.ans"},
      {"./a.ans", "a.ans"},
      {"x//y/./a.ans", "x/y/a.ans"},
      {"..", ""},
      {"x/..", ""},
      {"..foo/a.ans", "..foo/a.ans"},
      {"/etc/passwd", ""},
      {"./c:x.ans", ""},
      {"c:/x.ans", ""},
      {"x\\y.ans", ""},
      {std::string("a\0b", 3), ""},
      {"./", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.raw);
    EXPECT_EQ(PlainEntryPath(r.raw), r.plain);
  }
}

// A script of pictures, DELAY lines and a music program, shuffled.
std::vector<std::string> ShuffledScript(std::uint64_t seed) {
  ClearPlaylist(ThePlaylist);
  for (const char* text : {"A.ANS", "DELAY 3", "B.ANS", "MUSIC.MXE", "C.ANS", "D.ANS", "E.ANS",
                           "F.ANS", "DELAY 1", "G.ANS", "H.ANS"}) {
    EXPECT_TRUE(AddToPlaylist(ThePlaylist, text, 0));
  }
  ShufflePictures(ThePlaylist, seed);
  std::vector<std::string> out;
  for (const SlideEntry* e = ThePlaylist.Head; e != nullptr; e = e->Next)
    out.push_back(e->Text.str());
  return out;
}

TEST(PackShowTest, AShuffleKeepsDelayLinesAndProgramsInPlaceAndIsTheSameForASeed) {
  testing::FakePlatform dos;
  const std::vector<std::string> once = ShuffledScript(42);
  EXPECT_EQ(once, ShuffledScript(42));
  EXPECT_EQ(once[1], "DELAY 3");
  EXPECT_EQ(once[3], "MUSIC.MXE");
  EXPECT_EQ(once[8], "DELAY 1");
  std::vector<std::string> pictures;
  for (const std::string& t : once) {
    if (t.ends_with(".ANS")) pictures.push_back(t);
  }
  std::vector<std::string> sorted = pictures;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"A.ANS", "B.ANS", "C.ANS", "D.ANS", "E.ANS", "F.ANS",
                                              "G.ANS", "H.ANS"}));
  // The generator is SplitMix64 with a Fisher-Yates shuffle from the last picture down: this
  // is the order that seed 42 gives on every machine (worked out apart from this code).
  EXPECT_EQ(once,
            (std::vector<std::string>{"D.ANS", "DELAY 3", "B.ANS", "MUSIC.MXE", "G.ANS", "C.ANS",
                                      "E.ANS", "A.ANS", "DELAY 1", "H.ANS", "F.ANS"}));
  std::set<std::vector<std::string>> orders;
  for (std::uint64_t seed = 0; seed < 20; ++seed) orders.insert(ShuffledScript(seed));
  EXPECT_GT(orders.size(), 15u);
}

}  // namespace
}  // namespace korvelan

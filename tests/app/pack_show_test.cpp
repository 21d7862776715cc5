// Which files of a pack play, in what order, and what is passed over; the names shown; the
// order --shuffle makes.
#include "app/pack_show.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/exit.h"
#include "app/packs.h"
#include "app/playlist.h"
#include "app/script_check.h"
#include "app/settings.h"
#include "support/archive_maker.h"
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
    // What the start prompt's early look at a folder asks says the same.
    EXPECT_EQ(PlaysInPack(r.item, 0, r.from_archive), r.plays);
    EXPECT_FALSE(PlaysInPack(r.item, kMaxPackItems, r.from_archive)) << "past the most items";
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

// A tree in which the show order is not the order of the names, whose pictures stand among
// and below hundreds of files passed over: more than the start prompt waits for.
void MakeBigTree(testing::TempDir& d, const std::string& base) {
  d.Write(base + "/pic10.ans", "10");
  d.Write(base + "/pic9.ans", "9");
  d.Write(base + "/FILE_ID.DIZ", "diz");
  d.Write(base + "/group.nfo", "nfo");
  d.Write(base + "/about.NFO", "nfo");
  d.Write(base + "/MUSIC.MXE", "program");
  d.Write(base + "/SHOW.TXT", "pic9.ans\r\n");
  for (int i = 0; i < 300; ++i) d.Write(base + "/junk" + std::to_string(i) + ".bin", "x");
  for (int i = 0; i < 300; ++i) d.Write(base + "/b-sub/" + std::to_string(i) + ".txt", "x");
  d.Write(base + "/b-sub/inner.ans", "inner");
  d.Write(base + "/a-sub/deeper/deep.ans", "deep");
  d.Write(base + "/a-sub/first.asc", "asc");
  std::string deep = base;
  for (int i = 1; i <= 10; ++i) deep += "/d" + std::to_string(i);
  d.Write(deep + "/too-deep.ans", "too deep");
  EXPECT_EQ(::symlink("../outside", (d.path() + "/" + base + "/dirlink").c_str()), 0);
  EXPECT_EQ(::symlink("pic9.ans", (d.path() + "/" + base + "/filelink.ans").c_str()), 0);
}

// The playlist as text: each entry's name, and the item of its pack it plays.
std::vector<std::string> PlaylistNow() {
  std::vector<std::string> out;
  const SlideEntry* e = ThePlaylist.Head;
  for (std::int32_t i = 0; i < ThePlaylist.Count && e != nullptr; ++i, e = e->Next) {
    out.push_back(e->Text.str() + " #" + std::to_string(e->Item));
  }
  return out;
}

// The names, a folder listed whole and listed while the prompt waits: the same show, in the
// same order, with the same items, and nothing in the playlist before FinishPackShow.
TEST(PackShowTest, AFolderListedWhileThePromptWaitsGivesTheShowOfItsWholeListing) {
  testing::TempDir d;
  MakeBigTree(d, "art");
  d.Write("outside/x.ans", "outside");
  d.Write("small/one.ans", "one");
  for (std::size_t i = 0; i < kMaxPackItems + 20; ++i) {
    d.Write("crowd/" + std::to_string(i) + ".ans", "");
  }
  ASSERT_TRUE(
      testing::MakeArchive(d.path() + "/pack.zip", testing::Form("zip"),
                           {testing::FileEntry("z/b.ans", "b"), testing::FileEntry("a.ans", "a"),
                            testing::FileEntry("skip.bin", "x")}));
  testing::FakePlatform dos(d.path());
  const std::vector<std::string> art_order = {
      "FILE_ID.DIZ",    "about.NFO", "group.nfo",       "filelink.ans",
      "pic9.ans",       "pic10.ans", "a-sub/first.asc", "a-sub/deeper/deep.ans",
      "b-sub/inner.ans"};
  const std::vector<std::vector<std::string>> cases = {
      {"ART"}, {"CROWD"}, {"PACK.ZIP", "ART"}, {"ART", "SMALL", "PACK.ZIP", "ART"}};
  for (const std::vector<std::string>& names : cases) {
    SCOPED_TRACE(names.front() + " and " + std::to_string(names.size() - 1) + " more");
    ASSERT_EQ(BuildPackShow(names, FolderListing::kWhole), PackStart::kShow);
    const std::vector<std::string> whole = PlaylistNow();
    ASSERT_EQ(BuildPackShow(names, FolderListing::kRestWhileThePromptWaits),
              PackStart::kShowListing);
    EXPECT_EQ(ThePlaylist.Count, 0) << "made once the listing is over";
    EXPECT_EQ(TheSettings.SlideFileName.str(), names.front());
    FinishPackShow();
    EXPECT_EQ(PlaylistNow(), whole);
    std::string file;
    ASSERT_NE(ThePlaylist.Head, nullptr);
    EXPECT_EQ(dos.TakeOutPicture(static_cast<std::size_t>(ThePlaylist.Head->Pack),
                                 ThePlaylist.Head->Item, file),
              TakeOutFault::kNone)
        << "the platform has the listing";
    FinishPackShow();  // once only
    EXPECT_EQ(PlaylistNow(), whole);
    if (names.front() == "ART") {
      std::vector<std::string> texts;
      for (const std::string& entry : whole) texts.push_back(entry.substr(0, entry.find(" #")));
      texts.resize(art_order.size());
      EXPECT_EQ(texts, art_order);
    }
    if (names.front() == "CROWD") {
      EXPECT_EQ(whole.size(), kMaxPackItems) << "the first 10,000 items";
    }
  }
  // A small folder is listed whole before the prompt, as at once.
  EXPECT_EQ(
      BuildPackShow(std::vector<std::string>{"SMALL"}, FolderListing::kRestWhileThePromptWaits),
      PackStart::kShow);
  EXPECT_EQ(PlaylistNow(), std::vector<std::string>{"one.ans #0"});
}

// Nothing to play is known only once all is listed: then nothing is left to list.
TEST(PackShowTest, AFolderWithoutPicturesIsListedWholeBeforeThePrompt) {
  testing::TempDir d;
  for (int i = 0; i < 500; ++i) d.Write("texts/" + std::to_string(i) + ".txt", "x");
  d.Write("texts/sub/MUSIC.MXE", "program");
  d.Write("texts/sub/art.bin", "x");
  testing::FakePlatform dos(d.path());
  EXPECT_EQ(
      BuildPackShow(std::vector<std::string>{"TEXTS"}, FolderListing::kRestWhileThePromptWaits),
      PackStart::kShow);
  EXPECT_EQ(ThePlaylist.Count, 0);
}

// The only picture deep in a subfolder, after many files that do not play: found, and the
// prompt shows for it.
TEST(PackShowTest, APictureDeepBelowManyOtherFilesIsFound) {
  testing::TempDir d;
  for (int i = 0; i < 700; ++i) d.Write("art/" + std::to_string(i) + ".txt", "x");
  for (int i = 0; i < 700; ++i) d.Write("art/z/" + std::to_string(i) + ".bin", "x");
  d.Write("art/z/1/2/3/4/5/6/7/only.ans", "only");
  testing::FakePlatform dos(d.path());
  const PackStart start =
      BuildPackShow(std::vector<std::string>{"ART"}, FolderListing::kRestWhileThePromptWaits);
  EXPECT_NE(start, PackStart::kNotFound);
  EXPECT_NE(start, PackStart::kScript);
  FinishPackShow();
  EXPECT_EQ(PlaylistNow(), std::vector<std::string>{"z/1/2/3/4/5/6/7/only.ans #1400"});
}

// Every way out stops the listing and waits for it; a stopped listing plays nothing.
TEST(PackShowTest, AListingStoppedOnTheWayOutLeavesNothingBehind) {
  testing::TempDir d;
  for (std::size_t i = 0; i < kMaxPackItems; ++i) d.Write("many/" + std::to_string(i) + ".ans", "");
  testing::FakePlatform dos(d.path());
  ASSERT_EQ(
      BuildPackShow(std::vector<std::string>{"MANY"}, FolderListing::kRestWhileThePromptWaits),
      PackStart::kShowListing);
  EXPECT_THROW(ExitProgram(), testing::ProgramEnded);
  FinishPackShow();
  EXPECT_EQ(ThePlaylist.Count, 0) << "the listing was dropped";
  // A new show after a stopped one is listed in full.
  ASSERT_EQ(
      BuildPackShow(std::vector<std::string>{"MANY"}, FolderListing::kRestWhileThePromptWaits),
      PackStart::kShowListing);
  StopPackListing();
  StopPackListing();
  ASSERT_EQ(
      BuildPackShow(std::vector<std::string>{"MANY"}, FolderListing::kRestWhileThePromptWaits),
      PackStart::kShowListing);
  FinishPackShow();
  EXPECT_EQ(ThePlaylist.Count, static_cast<std::int32_t>(kMaxPackItems));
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

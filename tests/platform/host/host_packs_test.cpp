// Packs on the host: which files the archive readers take, what a listing holds, how a
// picture is taken out (and what stops it), and the private folder's life.
#include "platform/host/host_packs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host/unique_fd.h"
#include "support/archive_maker.h"
#include "support/corpus.h"
#include "support/fake_platform.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveForm;
using testing::MadeEntry;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Nothing left in the private folders' parent but what the test put there.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

TEST(HostPacksTest, OnlyTheNamedReadersRecogniseAnArchive) {
  testing::TempDir d;
  const std::vector<MadeEntry> one = {testing::FileEntry("a.ans", "picture")};
  struct Row {
    std::string name;
    ArchiveForm form;
    bool archive;
  } rows[] = {
      {"pack.zip", testing::Form("zip"), true},
      {"pack.7z", testing::Form("7zip"), true},
      {"pack.tar", testing::Form("ustar"), true},
      {"pack.tgz", testing::Form("pax", "gzip"), true},
      {"pack.tbz", testing::Form("ustar", "bzip2"), true},
      {"pack.txz", testing::Form("ustar", "xz"), true},
      {"pack.cpio", testing::Form("cpio"), false},
      {"pack.a", testing::Form("ar"), false},
      {"pack.iso", testing::Form("iso9660"), false},
      {"pack.xar", testing::Form("shar"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string error;
    ASSERT_TRUE(testing::MakeArchive(d.path() + "/" + r.name, r.form, one, &error)) << error;
    EXPECT_EQ(HostPacks::IsArchive(d.path() + "/" + r.name), r.archive);
  }
  d.Write("mtree.ans", "#mtree\n./a.ans type=file size=7\n");
  d.Write("text.ans", "\x1b[2JHello\r\n");
  d.Write("empty.ans", "");
  d.Write("pk.ans", "PK this is not a zip\r\n");
  d.Write("nul.ans", std::string(4096, '\0'));
  for (const char* name : {"mtree.ans", "text.ans", "empty.ans", "pk.ans", "nul.ans"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(HostPacks::IsArchive(d.path() + "/" + name));
  }
}

// A TAR header of the old form (no "ustar" magic) for a file `name` of no bytes, its checksum
// the sum of its bytes taken as signed or as unsigned, written after `blanks` blanks, with a
// minus when negative, or in base 256: the forms of checksum that tar programs wrote.
std::string OldTarHeader(const std::string& name, bool signed_sum, int blanks = 0,
                         bool base256 = false) {
  std::string block(512, '\0');
  block.replace(0, name.size(), name);
  block.replace(100, 8, "0000644");
  block.replace(124, 12, "00000000000");
  block.replace(148, 8, "        ");
  block[156] = '0';
  int sum = 0;
  for (const char c : block)
    sum += signed_sum ? static_cast<signed char>(c) : static_cast<unsigned char>(c);
  std::ostringstream field;
  field << std::string(blanks, ' ') << (sum < 0 ? "-" : "") << std::oct << (sum < 0 ? -sum : sum);
  const std::string text = field.str();
  block.replace(148, 8, text + std::string(8 - text.size(), '\0'));
  if (base256) {
    const auto u = static_cast<std::uint32_t>(sum);
    block.replace(148, 8,
                  {'\x80', 0, 0, 0, static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                   static_cast<char>(u >> 8), static_cast<char>(u)});
  }
  return block + std::string(1024, '\0');
}

// libarchive is loaded only for a file that may be an archive: the quick look at a file's
// start and end must never turn away a file that an enabled reader takes. Every archive the
// tests can write, in pieces, behind other bytes and changed, the old TAR checksums and the
// corpus pictures: IsArchive says what the readers alone say; text is never shown to them.
TEST(HostPacksTest, TheQuickLookTurnsAwayNoFileThatAReaderTakes) {
  testing::TempDir d;
  const std::vector<MadeEntry> entries = {testing::FileEntry("a.ans", "picture"),
                                          testing::FileEntry("b.ans", std::string(3000, 'x'))};
  std::vector<std::string> files;
  const ArchiveForm forms[] = {
      testing::Form("zip"),
      testing::Form("zip", "", "zip:compression=store"),
      testing::Form("7zip"),
      testing::Form("ustar"),
      testing::Form("pax"),
      testing::Form("gnutar"),
      testing::Form("v7tar"),
      testing::Form("ustar", "gzip"),
      testing::Form("ustar", "bzip2"),
      testing::Form("ustar", "xz"),
      testing::Form("cpio"),
      testing::Form("ar"),
  };
  int n = 0;
  for (const ArchiveForm& form : forms) {
    for (const bool empty : {false, true}) {
      const std::string path = d.path() + "/made" + std::to_string(n++);
      std::string error;
      ASSERT_TRUE(
          testing::MakeArchive(path, form, empty ? std::vector<MadeEntry>{} : entries, &error))
          << form.format << " " << form.filter << ": " << error;
      files.push_back(path);
    }
  }
  // Each archive behind other bytes (a self-extracting archive's program, text), cut short,
  // only its end, with its first byte changed.
  const std::size_t made = files.size();
  for (std::size_t i = 0; i < made; ++i) {
    const std::string bytes = Read(files[i]);
    const std::string variants[] = {
        "MZ" + std::string(300, '\x90') + bytes,
        "\x7f"
        "ELF" +
            std::string(1000, '\0') + bytes,
        std::string(777, 'T') + bytes,
        bytes.substr(0, bytes.size() / 2),
        bytes.substr(bytes.size() > 100 ? bytes.size() - 100 : 0),
        static_cast<char>(bytes[0] ^ 0x20) + bytes.substr(1),
    };
    for (const std::string& v : variants) {
      if (!v.empty()) files.push_back(d.Write("variant" + std::to_string(n++), v));
    }
  }
  for (const bool signed_sum : {false, true}) {
    for (const int blanks : {0, 1}) {
      files.push_back(
          d.Write("old" + std::to_string(n++),
                  OldTarHeader(signed_sum ? "\xb0\xb1\xb2\xdb.ans" : "a.ans", signed_sum, blanks)));
    }
  }
  const std::filesystem::path corpus = KORVELAN_CORPUS;
  if (testing::CorpusPresent(corpus)) {
    for (const std::string& name : testing::CorpusNames(corpus)) files.push_back(corpus / name);
  }
  int taken = 0;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const bool readers = HostPacks::ReadersTake(f);
    taken += readers;
    EXPECT_EQ(HostPacks::IsArchive(f), readers);
  }
  EXPECT_GE(taken, 20) << "the readers took the archives the test wrote";

  // The old TAR headers pass the look by their checksum alone; text never does.
  for (const bool signed_sum : {false, true}) {
    for (const bool base256 : {false, true}) {
      const std::string old = OldTarHeader("\xb0\xb1.ans", signed_sum, 0, base256);
      EXPECT_TRUE(
          HostPacks::MayBeArchive({reinterpret_cast<const std::uint8_t*>(old.data()), 512},
                                  {reinterpret_cast<const std::uint8_t*>(old.data()), old.size()}));
    }
  }
  const std::string texts[] = {
      "BIG.ANS\r\nDELAY 100\r\nTUNE.MXE\r\n",
      "PICTURE.ANS\r\n" + std::string(600, 'x'),
      "\x1b[2J\x1b[1;33mHello\r\n",
      std::string(2000, '\xdb') + "SAUCE00",
  };
  for (const std::string& t : texts) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(t.data()),
                                              t.size());
    EXPECT_FALSE(HostPacks::MayBeArchive(bytes.first(std::min<std::size_t>(512, t.size())), bytes))
        << t.substr(0, 20);
  }
}

struct Packs {
  testing::TempDir d;
  HostFiles files{d.path()};
  std::string tmp = d.MakeDir("tmp");
  HostPacks packs{files, tmp};
};

TEST(HostPacksTest, AnEntryIsTakenOutUnderTheViewersOwnNameIntoAPrivateFolder) {
  Packs p;
  ASSERT_TRUE(testing::MakeArchive(
      p.d.path() + "/pack.zip", testing::Form("zip"),
      {testing::DirEntry("art/"), testing::FileEntry("art/My Picture \\ with blanks.ans", "first"),
       testing::FileEntry("art/second.ans", "second"),
       testing::LinkEntry(MadeEntry::Kind::kSymlink, "art/link.ans", "/etc/passwd")}));
  EXPECT_EQ(p.packs.WhatIsNamed("PACK.ZIP"), NamedThing::kArchive);
  PackListing listing;
  std::size_t pack = 99;
  ASSERT_EQ(p.packs.List("PACK.ZIP", listing, pack), DosError::kNone);
  ASSERT_EQ(listing.items.size(), 4u);
  EXPECT_EQ(listing.items[1].path, "art/My Picture \\ with blanks.ans");
  EXPECT_EQ(listing.items[0].type, PackItemType::kDirectory);
  EXPECT_EQ(listing.items[3].type, PackItemType::kLink);
  std::string host, dos;
  // Out of order: the second first, then back to the first.
  ASSERT_EQ(p.packs.TakeOut(pack, 2, host, dos), TakeOutFault::kNone);
  EXPECT_EQ(fs::path(host).filename(), "0001.ANS");
  EXPECT_EQ(Read(host), "second");
  const std::string folder = fs::path(host).parent_path().string();
  EXPECT_EQ(fs::path(folder).parent_path().string(), p.tmp);
  EXPECT_TRUE(fs::path(folder).filename().string().starts_with("korvelan-pack-"));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(dos.find(' '), std::string::npos) << dos;
  ASSERT_EQ(p.packs.TakeOut(pack, 1, host, dos), TakeOutFault::kNone);
  EXPECT_EQ(fs::path(host).filename(), "0002.ANS");
  EXPECT_EQ(Read(host), "first");
  // A link entry is never taken out, whatever the show asks.
  EXPECT_EQ(p.packs.TakeOut(pack, 3, host, dos), TakeOutFault::kGone);
  // Its folder holds nothing but the viewer's own files.
  EXPECT_EQ(Names(folder).size(), 2u);
  PrivateFolder::RemoveNow();
  EXPECT_TRUE(Names(p.tmp).empty());
}

// The archives the stopping tests read, in `dir`: BOMB.ZIP (30 MB of zeros at 1000:1 and more,
// a fine 3 MB picture, a small one), BIG.TAR (one entry past 64 MB), CRYPT.ZIP (encrypted).
bool MakeStoppingArchives(const std::string& dir, const std::string& fine) {
  return testing::MakeArchive(
             dir + "/bomb.zip", testing::Form("zip", "", "zip:compression=deflate"),
             {testing::ZerosEntry("zeros.ans", 30u << 20), testing::FileEntry("fine.ans", fine),
              testing::FileEntry("small.ans", "small")}) &&
         testing::MakeArchive(dir + "/big.tar", testing::Form("ustar"),
                              {testing::ZerosEntry("big.ans", (64u << 20) + 1)}) &&
         testing::MakeArchive(dir + "/crypt.zip",
                              testing::Form("zip", "", "zip:encryption=zipcrypt", "secret"),
                              {testing::FileEntry("hidden.ans", "you cannot see")});
}

TEST(HostPacksTest, WhatStopsAnEntry) {
  Packs p;
  ASSERT_TRUE(MakeStoppingArchives(p.d.path(), std::string(3u << 20, 'x') + "end"));
  struct Row {
    std::string archive;
    std::size_t item;
    TakeOutFault fault;
  } rows[] = {
      {"BOMB.ZIP", 0, TakeOutFault::kRatio},
      {"BOMB.ZIP", 1, TakeOutFault::kNone},
      {"BIG.TAR", 0, TakeOutFault::kTooLarge},
      {"CRYPT.ZIP", 0, TakeOutFault::kDamaged},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.archive + " " + std::to_string(r.item));
    PackListing listing;
    std::size_t pack = 0;
    ASSERT_EQ(p.packs.List(r.archive, listing, pack), DosError::kNone);
    std::string host, dos;
    EXPECT_EQ(p.packs.TakeOut(pack, r.item, host, dos), r.fault);
    if (r.archive == "CRYPT.ZIP") {
      EXPECT_TRUE(listing.items[0].encrypted);
    }
  }
  // The stopped entries left nothing behind: only the one picture that came out whole.
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(p.tmp)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// All a source gives, read as the built-in reads it.
std::string Drain(TypeSource& source) {
  std::string out;
  std::vector<std::uint8_t> buf(65536);
  for (std::size_t n; (n = source.Read(buf)) > 0;) out.append(buf.begin(), buf.begin() + n);
  return out;
}

// Typed in place: the same bytes as a picture taken out, the same limits, and no file made.
TEST(HostPacksTest, APictureTypedInPlaceGivesTheEntrysBytesWithinTheSameLimits) {
  Packs p;
  p.packs.SetTypeInPlace([] { return true; });
  const std::string fine = std::string(3u << 20, 'x') + "end";
  ASSERT_TRUE(MakeStoppingArchives(p.d.path(), fine));
  struct Row {
    std::string archive;
    std::size_t item;
    TakeOutFault fault;  // of taking it out
    std::string bytes;   // all it gives when typed
  } rows[] = {
      {"BOMB.ZIP", 2, TakeOutFault::kNone, "small"},  // before the others: read back again
      {"BOMB.ZIP", 1, TakeOutFault::kNone, fine},    {"BOMB.ZIP", 2, TakeOutFault::kNone, "small"},
      {"BOMB.ZIP", 0, TakeOutFault::kNone, ""},  // stopped as it grows: see below
      {"BIG.TAR", 0, TakeOutFault::kTooLarge, ""},   {"CRYPT.ZIP", 0, TakeOutFault::kDamaged, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.archive + " " + std::to_string(r.item));
    PackListing listing;
    std::size_t pack = 0;
    ASSERT_EQ(p.packs.List(r.archive, listing, pack), DosError::kNone);
    std::string host, dos;
    ASSERT_EQ(p.packs.TakeOut(pack, r.item, host, dos), r.fault);
    if (r.fault != TakeOutFault::kNone) continue;
    EXPECT_EQ(host, "");
    EXPECT_TRUE(dos.ends_with("\\" + PrivateFolder::FileName(r.item + 1))) << dos;
    ASSERT_NE(p.packs.HeadInPlace(dos), nullptr);
    EXPECT_EQ(p.packs.TypeInPlace("C:\\OTHER.ANS"), nullptr);
    std::unique_ptr<TypeSource> source = p.packs.TypeInPlace(dos);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(p.packs.TypeInPlace(dos), nullptr) << "read once";
    const std::string got = Drain(*source);
    if (r.item == 0) {  // the 30 MB of zeros stop, past 1 MB, once at more than 1000:1
      EXPECT_GT(got.size(), 1u << 20);
      EXPECT_LT(got.size(), 30u << 20);
      EXPECT_EQ(got.find_first_not_of('\0'), std::string::npos);
    } else {
      EXPECT_EQ(got, r.bytes);
    }
  }
  EXPECT_TRUE(Names(p.tmp).empty()) << "no private folder was made";
  const std::vector<std::string> notices = p.packs.UnreadableNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], p.d.path() + "/crypt.zip: 1 entry passed over, encrypted or damaged");
}

TEST(HostPacksTest, ADamagedArchiveListsWhatComesBeforeTheDamage) {
  Packs p;
  std::vector<MadeEntry> entries;
  for (int i = 0; i < 40; ++i) {
    entries.push_back(testing::FileEntry(std::to_string(i) + ".ans",
                                         std::string(5000, static_cast<char>('a' + i % 26))));
  }
  ASSERT_TRUE(
      testing::MakeArchive(p.d.path() + "/whole.tgz", testing::Form("ustar", "gzip"), entries));
  const std::string whole = Read(p.d.path() + "/whole.tgz");
  std::ofstream(p.d.path() + "/cut.tgz", std::ios::binary) << whole.substr(0, whole.size() / 2);
  PackListing listing;
  std::size_t pack = 0;
  ASSERT_EQ(p.packs.List("CUT.TGZ", listing, pack), DosError::kNone);
  EXPECT_TRUE(listing.damaged);
  EXPECT_GT(listing.items.size(), 0u);
  EXPECT_LT(listing.items.size(), 40u);
  std::string host, dos;
  EXPECT_EQ(p.packs.TakeOut(pack, 0, host, dos), TakeOutFault::kNone);
  EXPECT_EQ(Read(host), std::string(5000, 'a'));
}

// Names that are not ASCII, as the archives store them: a ZIP entry with the UTF-8 flag (as
// Python, 7-Zip and Windows write one), a 7z's UTF-16 names, a pax header's UTF-8. The
// viewer sets no locale, in which libarchive has no name of the locale's own for them.
TEST(HostPacksTest, AnEntryNamedInUtf8KeepsItsName) {
  const struct Row {
    const char* archive;
    ArchiveForm form;
  } rows[] = {
      {"flag.zip", testing::Form("zip", "", "zip:hdrcharset=UTF-8")},
      {"names.7z", testing::Form("7zip")},
      {"names.tar", testing::Form("pax")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.archive);
    Packs p;
    ArchiveForm form = r.form;
    form.utf8_names = true;
    std::string error;
    ASSERT_TRUE(testing::MakeArchive(p.d.path() + "/" + r.archive, form,
                                     {testing::FileEntry("Caf\xc3\xa9/\xd0\x9f.ans", "first"),
                                      testing::FileEntry("plain.ans", "second")},
                                     &error))
        << error;
    PackListing listing;
    std::size_t pack = 0;
    std::string dos_name(r.archive);
    for (char& c : dos_name) c = AsciiUpper(c);
    ASSERT_EQ(p.packs.List(dos_name, listing, pack), DosError::kNone);
    ASSERT_EQ(listing.items.size(), 2u);
    EXPECT_EQ(listing.items[0].path, "Caf\xc3\xa9/\xd0\x9f.ans");
    EXPECT_EQ(listing.items[1].path, "plain.ans");
    std::string host, dos;
    ASSERT_EQ(p.packs.TakeOut(pack, 0, host, dos), TakeOutFault::kNone);
    EXPECT_EQ(Read(host), "first");
  }
}

TEST(HostPacksTest, AFolderIsWalkedWithoutEnteringLinksToFolders) {
  Packs p;
  p.d.Write("art/a.ans", "a");
  p.d.Write("art/sub/b.ans", "b");
  p.d.Write("outside/c.ans", "c");
  ASSERT_EQ(::symlink((p.d.path() + "/outside").c_str(), (p.d.path() + "/art/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((p.d.path() + "/outside/c.ans").c_str(),
                      (p.d.path() + "/art/filelink.ans").c_str()),
            0);
  std::string deep = "art";
  for (int i = 1; i <= 10; ++i) deep += "/d" + std::to_string(i);
  p.d.Write(deep + "/deep.ans", "deep");
  PackListing listing;
  std::size_t pack = 0;
  ASSERT_EQ(p.packs.List("ART", listing, pack), DosError::kNone);
  std::map<std::string, PackItemType> seen;
  for (const PackItem& item : listing.items) seen[item.path] = item.type;
  EXPECT_EQ(seen["a.ans"], PackItemType::kFile);
  EXPECT_EQ(seen["sub/b.ans"], PackItemType::kFile);
  EXPECT_EQ(seen["dirlink"], PackItemType::kLink);
  EXPECT_EQ(seen["filelink.ans"], PackItemType::kFile);
  EXPECT_EQ(seen.count("dirlink/c.ans"), 0u);
  EXPECT_EQ(seen["d1/d2/d3/d4/d5/d6/d7/d8/d9"], PackItemType::kDirectory);  // not entered
  EXPECT_EQ(seen.count("d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/deep.ans"), 0u);
}

// A folder listed a few steps at a time is the folder listed at once, item for item, up to
// the most items a pack lists; its pictures can be taken out once the listing is handed back.
TEST(HostPacksTest, AFolderListedInStepsIsTheFolderListedAtOnce) {
  Packs p;
  p.d.Write("art/FILE_ID.DIZ", "diz");
  p.d.Write("art/a.nfo", "nfo");
  p.d.Write("art/sub/b.ans", "b");
  p.d.Write("art/sub/inner/c.ans", "c");
  p.d.Write("art/z/MUSIC.MXE", "program");
  p.d.MakeDir("art/empty");
  ASSERT_EQ(::symlink("../sub", (p.d.path() + "/art/z/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink("../a.nfo", (p.d.path() + "/art/z/filelink.nfo").c_str()), 0);
  ASSERT_EQ(::mkfifo((p.d.path() + "/art/fifo.ans").c_str(), 0644), 0);
  std::string deep = "art";
  for (int i = 1; i <= 10; ++i) deep += "/d" + std::to_string(i);
  p.d.Write(deep + "/deep.ans", "deep");
  for (int i = 0; i < 40; ++i) p.d.Write("art/sub/" + std::to_string(i) + ".txt", "x");
  for (std::size_t i = 0; i < kMaxPackItems + 3; ++i) {
    p.d.Write("crowd/" + std::to_string(i) + ".ans", "");
  }
  p.d.Write("crowd/sub/later.ans", "later");
  const auto text = [](const PackListing& l) {
    std::vector<std::string> out;
    for (const PackItem& item : l.items) {
      out.push_back(item.path + " " + std::to_string(static_cast<int>(item.type)));
    }
    out.push_back(l.more ? "more" : "all");
    return out;
  };
  for (const char* folder : {"ART", "CROWD"}) {
    SCOPED_TRACE(folder);
    PackListing whole;
    std::size_t pack = 0;
    ASSERT_EQ(p.packs.List(folder, whole, pack), DosError::kNone);
    EXPECT_EQ(whole.more, std::string(folder) == "CROWD");
    for (const std::size_t steps : {1u, 2u, 7u, 256u}) {
      SCOPED_TRACE(steps);
      std::unique_ptr<PackWalk> walk;
      std::size_t walked = 0;
      ASSERT_EQ(p.packs.StartFolder(folder, walk, walked), DosError::kNone);
      EXPECT_GT(walked, pack) << "numbered in turn";
      PackListing listing;
      std::size_t calls = 0;
      while (walk->ListMore(listing, steps)) ++calls;
      if (steps == 1u) {
        EXPECT_GE(calls, whole.items.size()) << "a step at a time";
      }
      EXPECT_FALSE(walk->ListMore(listing, steps)) << "stays complete";
      EXPECT_EQ(text(listing), text(whole));
      std::string host, dos;
      EXPECT_EQ(p.packs.TakeOut(walked, 0, host, dos), TakeOutFault::kGone)
          << "not yet handed back";
      p.packs.FinishFolder(walked, listing);
      const auto file =
          std::find_if(listing.items.begin(), listing.items.end(), [](const PackItem& i) {
            return i.path.ends_with(".ans") && i.type == PackItemType::kFile;
          });
      ASSERT_NE(file, listing.items.end());
      EXPECT_EQ(p.packs.TakeOut(walked, static_cast<std::size_t>(file - listing.items.begin()),
                                host, dos),
                TakeOutFault::kNone);
    }
  }
  // A folder that is not there, or is a file, is an error at the start.
  std::unique_ptr<PackWalk> walk;
  std::size_t pack = 0;
  EXPECT_NE(p.packs.StartFolder("NOSUCH", walk, pack), DosError::kNone);
  EXPECT_NE(p.packs.StartFolder("ART\\A.NFO", walk, pack), DosError::kNone);
  EXPECT_EQ(walk, nullptr);
}

TEST(HostPacksTest, AStaleFolderIsRemovedOnlyWhenItsLockCanBeTaken) {
  testing::TempDir d;
  const std::string parent = d.MakeDir("tmp");
  const std::string stale = d.MakeDir("tmp/korvelan-pack-stale1", 0700);
  d.Write("tmp/korvelan-pack-stale1/0001.ANS", "old picture");
  const std::string alive = d.MakeDir("tmp/korvelan-pack-alive1", 0700);
  d.Write("tmp/korvelan-pack-alive1/0001.ANS", "shown now");
  const std::string open_mode = d.MakeDir("tmp/korvelan-pack-open1", 0755);
  const std::string foreign = d.MakeDir("tmp/korvelan-pack-other1", 0700);
  d.Write("tmp/korvelan-pack-other1/notes.txt", "not the viewer's");
  UniqueFd lock(::open(alive.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
  EXPECT_EQ(PrivateFolder::RemoveStale(parent), 1u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(alive + "/0001.ANS"));
  EXPECT_TRUE(fs::exists(open_mode));
  EXPECT_TRUE(fs::exists(foreign + "/notes.txt"));
}

}  // namespace
}  // namespace korvelan

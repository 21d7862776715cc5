#include "app/playlist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_platform.h"

// Every allocation of this test program goes through here, so that a test can see how many
// bytes the program holds at most while it works. Counted atomically: a pack's folder is
// listed on a thread of its own while the start prompt waits.
namespace {
std::atomic<std::size_t> g_live_bytes = 0;
std::atomic<std::size_t> g_peak_bytes = 0;
struct alignas(std::max_align_t) AllocationHeader {
  std::size_t size;
};
}  // namespace

void* operator new(std::size_t size) {
  auto* header = static_cast<AllocationHeader*>(std::malloc(sizeof(AllocationHeader) + size));
  if (header == nullptr) throw std::bad_alloc();
  header->size = size;
  const std::size_t live = g_live_bytes += size;
  std::size_t peak = g_peak_bytes;
  while (peak < live && !g_peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return header + 1;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  AllocationHeader* header = static_cast<AllocationHeader*>(p) - 1;
  g_live_bytes -= header->size;
  std::free(header);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// The other forms, so that no allocation passes by the count (and none is freed by a form
// that did not make it).
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace korvelan {
namespace {

// The most bytes `work` held beyond what was held before it, the entries' own heap left out.
template <typename Work>
std::size_t PeakBytesOf(Work work) {
  const std::size_t before = g_live_bytes;
  const std::size_t heap_before = EntryHeapBytes();
  g_peak_bytes = before;
  work();
  return g_peak_bytes - before - (EntryHeapBytes() - heap_before);
}

// Loads `script` (written to a file in a temporary drive that also holds the pictures) and
// gives the entries' texts.
std::vector<std::string> Load(const std::string& script, std::size_t* peak_bytes = nullptr) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  dir.Write("TITLE.ANS", "x");
  dir.Write("MUSIC1.MXE", "x");
  dir.Write("late.ans", "x");
  dir.Write("DELAYED.ANS", "x");
  dir.MakeDir("FOLDER.ANS");
  dir.Write("show.txt", script);
  std::unique_ptr<TextFile> file;
  EXPECT_EQ(dos.OpenTextFile("show.txt", file), DosError::kNone);
  const std::size_t peak = PeakBytesOf([&] { LoadSlideScript(*file); });
  if (peak_bytes != nullptr) *peak_bytes = peak;
  std::vector<std::string> out;
  for (SlideEntry* e = ThePlaylist.Head; e != nullptr; e = e->Next) out.push_back(e->Text.str());
  EXPECT_EQ(static_cast<std::size_t>(ThePlaylist.Count), out.size());
  EXPECT_EQ(ThePlaylist.LastAdded, ThePlaylist.Tail);
  return out;
}

using Entries = std::vector<std::string>;

TEST(PlaylistTest, ScriptLinesGiveEntries) {
  struct Row {
    const char* name;
    std::string script;
    Entries entries;
  } rows[] = {
      {"the example",
       "Title.ans first picture\r\ndelay 5\r\nMUSIC1.MXE\r\n  late.ans\r\nno such words\r\n",
       {"TITLE.ANS", "DELAY 5", "MUSIC1.MXE"}},
      {"empty file", "", {}},
      {"DELAY after blanks keeps them", "  delay 5", {"  DELAY 5"}},
      {"a missing picture is skipped", "NOSUCH.ANS\r\nTITLE.ANS", {"TITLE.ANS"}},
      {"a directory is skipped", "folder.ans", {}},
      {"DELAYED.ANS is a DELAY line", "delayed.ans", {"DELAYED.ANS"}},
      {"the line only has to contain .ANS", "title.ans.txt x.ans\r\nTITLE.ANS", {"TITLE.ANS"}},
      {"a tab is not a blank", "TITLE.ANS\tremark", {}},
      {"LF alone reads as one line",
       "TITLE.ANS\nMUSIC1.MXE\ndelay 3\n",
       {"TITLE.ANS\nMUSIC1.MXE\nDELAY 3\n"}},
      {"Ctrl+Z ends the file",
       "TITLE.ANS\r\n\x1a"
       "MUSIC1.MXE\r\n",
       {"TITLE.ANS"}},
      {"Ctrl+Z in a line ends it and the file", "TITLE.ANS x\x1ay\r\nMUSIC1.MXE", {"TITLE.ANS"}},
      {"CR CR LF", "TITLE.ANS\r\r\nMUSIC1.MXE", {"TITLE.ANS", "MUSIC1.MXE"}},
      {"a last line without its line end", "delay 2", {"DELAY 2"}},
      {"blanks and tabs only", "   \r\n\t\t\r\n", {}},
      // A name holding a NUL names no file, not the one before the NUL.
      {"NUL bytes", std::string("TITLE.ANS\0\r\n\0\0\0", 15), {}},
      {"NUL before .MXE", std::string("TITLE.ANS\0.MXE\r\nTITLE.ANS", 25), {"TITLE.ANS"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Load(r.script), r.entries);
  }
}

TEST(PlaylistTest, OnlyTheFirst255CharactersOfALineCount) {
  EXPECT_EQ(Load(std::string(251, 'x') + ".ANS" + "delay").size(), 0u) << "DELAY is past 255";
  const Entries e = Load(std::string(250, 'x') + "DELAY" + std::string(45, 'y') + "\r\nTITLE.ANS");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], std::string(80, 'X')) << "a DELAY line is stored cut to 80";
  EXPECT_EQ(e[1], "TITLE.ANS") << "the rest of the long line is skipped";
}

TEST(PlaylistTest, ALongLineOrBinaryDataIsReadWithBoundedMemory) {
  constexpr std::size_t kLine = 10 << 20, kBound = 64 << 10;
  std::size_t peak = 0;
  EXPECT_EQ(Load(std::string(kLine, 'a') + "\r\nTITLE.ANS", &peak), Entries{"TITLE.ANS"});
  EXPECT_LT(peak, kBound) << "a line of " << kLine << " bytes";
  std::string binary;
  for (int i = 0; i < 4 << 20; ++i) binary += static_cast<char>((i * 131) % 256);
  Load(binary, &peak);  // whatever it holds
  EXPECT_LT(peak, kBound) << "binary data";
}

TEST(PlaylistTest, CloseRingLinksBothWays) {
  testing::FakePlatform dos;
  for (const char* t : {"A", "B", "C"}) ASSERT_TRUE(AddToPlaylist(ThePlaylist, t, 0));
  CloseRing(ThePlaylist);
  SlideEntry* a = ThePlaylist.Head;
  EXPECT_EQ(a->Next->Text.str(), "B");
  EXPECT_EQ(a->Prev->Text.str(), "C");
  EXPECT_EQ(ThePlaylist.Tail->Next, a);
  ClearPlaylist(ThePlaylist);
  ASSERT_TRUE(AddToPlaylist(ThePlaylist, "ONE", 0));
  CloseRing(ThePlaylist);
  EXPECT_EQ(ThePlaylist.Head->Next, ThePlaylist.Head);
  EXPECT_EQ(ThePlaylist.Head->Prev, ThePlaylist.Head);
}

TEST(PlaylistTest, AddToPlaylistFillsTheEntry) {
  testing::FakePlatform dos;
  ASSERT_TRUE(AddToPlaylist(ThePlaylist, std::string(200, 'q'), 7));
  const SlideEntry* e = ThePlaylist.Head;
  EXPECT_EQ(e->Text.size(), 80u);
  EXPECT_EQ(e->Tag, 7);
  EXPECT_FALSE(e->Flag);
  EXPECT_EQ(e->Prev, nullptr);
  EXPECT_EQ(e->Next, nullptr);
  EXPECT_EQ(ThePlaylist.Count, 1);
}

TEST(PlaylistTest, WhenMemoryRunsOutTheEntriesSoFarStand) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  std::string script;
  for (int i = 0; i < 10; ++i) script += "delay " + std::to_string(i + 1) + "\r\n";
  dir.Write("show.txt", script);
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(dos.OpenTextFile("show.txt", file), DosError::kNone);
  SetEntryHeapLimit(4);
  LoadSlideScript(*file);
  EXPECT_EQ(ThePlaylist.Count, 4);
  EXPECT_EQ(ThePlaylist.Tail->Text.str(), "DELAY 4");
  EXPECT_EQ(ThePlaylist.Tail->Next, nullptr);
}

// What the show does with each kind of entry, asked of the one reading that the player and
// the script check share.
TEST(PlaylistTest, EachEntrySaysWhatTheShowDoesWithIt) {
  testing::TempDir dir;
  testing::FakePlatform dos(dir.path());
  dir.Write("title.ans", "x");
  dir.Write("tune.mxe", "#!/bin/sh\n", 0755);
  dir.Write("song.mxe.bak", "#!/bin/sh\n", 0755);
  dir.Write("x.mxey", "#!/bin/sh\n", 0755);
  dir.Write("pic.mxe.ans", "x");
  dir.Write(std::string(85, 'p') + ".ans", "x");
  ASSERT_EQ(::symlink("tune.mxe", (dir.path() + "/link.mxe").c_str()), 0);
  dir.MakeDir("tunes.mxe");
  struct Row {
    std::string line;
    LineKind kind;
    LineResult result;
    EntryAction action;  // when the line became an entry
  } rows[] = {
      {"title.ans first", LineKind::kFile, LineResult::kAppended, EntryAction::kShowPicture},
      {"tune.mxe", LineKind::kFile, LineResult::kAppended, EntryAction::kRunProgram},
      {"song.mxe.bak", LineKind::kFile, LineResult::kAppended, EntryAction::kNotAProgram},
      {"x.mxey", LineKind::kFile, LineResult::kAppended, EntryAction::kNotAProgram},
      {"pic.mxe.ans", LineKind::kFile, LineResult::kAppended, EntryAction::kNotAProgram},
      {"link.mxe", LineKind::kFile, LineResult::kAppended, EntryAction::kNotAProgram},
      {std::string(85, 'p') + ".ans", LineKind::kFile, LineResult::kAppended,
       EntryAction::kShowPicture},
      {"delay 5", LineKind::kDelay, LineResult::kAppended, EntryAction::kApplyDelay},
      {"title.ans delay", LineKind::kDelay, LineResult::kAppended, EntryAction::kApplyDelay},
      {"tunes.mxe", LineKind::kFile, LineResult::kPassedOver, EntryAction::kMissing},
      {"lost.ans", LineKind::kFile, LineResult::kPassedOver, EntryAction::kMissing},
      {"  title.ans", LineKind::kFile, LineResult::kPassedOver, EntryAction::kMissing},
      {"title.asc", LineKind::kRemark, LineResult::kPassedOver, EntryAction::kMissing},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Playlist list;
    const ScriptLine line = ReadScriptLine(r.line);
    EXPECT_EQ(line.kind, r.kind);
    EXPECT_EQ(AddScriptLine(list, line), r.result);
    if (r.result != LineResult::kAppended) {
      EXPECT_EQ(list.Count, 0);
      continue;
    }
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(ActionOf(*list.Tail), r.action);
  }
  // A file that goes after the reading is passed over when its turn comes.
  Playlist list;
  ASSERT_EQ(AddScriptLine(list, ReadScriptLine("title.ans")), LineResult::kAppended);
  ASSERT_EQ(::unlink((dir.path() + "/title.ans").c_str()), 0);
  EXPECT_EQ(ActionOf(*list.Tail), EntryAction::kMissing);
}

TEST(PlaylistTest, TheDelayOfADelayEntry) {
  const std::pair<std::string, std::optional<std::uint32_t>> rows[] = {
      {"DELAY 5", 5000},         {"DELAY 5 SECONDS", 5000},   {"DELAY 255", 255000},
      {"DELAY 65537", 1000},     {"DELAY $1F", 31000},        {"DELAY  5", std::nullopt},
      {"DELAY5", std::nullopt},  {"DELAY 0", std::nullopt},   {"DELAY 256", std::nullopt},
      {"DELAY X", std::nullopt}, {"  DELAY 3", std::nullopt},
  };
  for (const auto& [text, ms] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DelayOf(text), ms);
  }
}

}  // namespace
}  // namespace korvelan

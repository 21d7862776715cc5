#include "app/playlist.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "platform/platform.h"
#include "text/strutil.h"

namespace korvelan {

Playlist ThePlaylist;

namespace {

// Entries are carved from blocks so that a million of them cost little more than their own
// size; the blocks live until the program ends, as the entries do.
class EntryHeap {
 public:
  SlideEntry* Allocate() {
    if (limit_ != 0 && handed_out_ >= limit_) return nullptr;
    if (used_in_block_ == block_entries_ || blocks_.empty()) {
      // The first blocks are small, so that a short show touches only the memory it uses
      // (a block is made and its entries set up at once: a full one is 121 pages).
      const std::size_t entries =
          blocks_.empty() ? kFirstBlockEntries : std::min(block_entries_ * 2, kBlockEntries);
      std::unique_ptr<SlideEntry[]> block(new (std::nothrow) SlideEntry[entries]);
      if (!block) return nullptr;
      blocks_.push_back(std::move(block));
      block_entries_ = entries;
      held_entries_ += entries;
      used_in_block_ = 0;
    }
    ++handed_out_;
    return &blocks_.back()[used_in_block_++];
  }
  // Room for a long name, kept as long as the entries are; empty when there is none.
  std::string_view Keep(std::string_view text) {
    std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size()]);
    if (!copy) return std::string_view();
    std::copy(text.begin(), text.end(), copy.get());
    names_.push_back(std::move(copy));
    return std::string_view(names_.back().get(), text.size());
  }
  void SetLimit(std::size_t entries) { limit_ = handed_out_ + entries; }
  void ClearLimit() { limit_ = 0; }
  std::size_t bytes() const { return held_entries_ * sizeof(SlideEntry); }

 private:
  static constexpr std::size_t kFirstBlockEntries = 64;
  static constexpr std::size_t kBlockEntries = 4096;
  std::vector<std::unique_ptr<SlideEntry[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> names_;
  std::size_t used_in_block_ = 0;
  std::size_t block_entries_ = 0;  // of the last block
  std::size_t held_entries_ = 0;   // of all blocks
  std::size_t handed_out_ = 0;
  std::size_t limit_ = 0;
};

EntryHeap& Heap() {
  static EntryHeap heap;
  return heap;
}

bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

}  // namespace

void SetEntryHeapLimit(std::size_t entries) {
  if (entries == 0) {
    Heap().ClearLimit();
  } else {
    Heap().SetLimit(entries);
  }
}

std::size_t EntryHeapBytes() { return Heap().bytes(); }

void ClearPlaylist(Playlist& list) {
  list.Head = nullptr;
  list.Tail = nullptr;
  list.LastAdded = nullptr;
  list.Count = 0;
}

bool AddToPlaylist(Playlist& list, std::string_view text, std::int16_t tag) {
  ++list.Count;
  SlideEntry* entry = Heap().Allocate();
  if (entry == nullptr) {
    --list.Count;
    return false;
  }
  list.LastAdded = entry;
  *entry = SlideEntry{EntryText(text), tag, false, nullptr, nullptr, {}};
  if (list.Head == nullptr) {
    list.Head = entry;
  } else {
    // The entry whose Next is none is Tail, by the list's invariant: no walk from Head, so
    // loading stays linear.
    list.Tail->Next = entry;
    entry->Prev = list.Tail;
  }
  list.Tail = entry;
  return true;
}

bool AddFileToPlaylist(Playlist& list, std::string_view name) {
  std::string_view whole;
  if (name.size() > EntryText::capacity()) {
    whole = Heap().Keep(name);
    if (whole.empty()) return false;
  }
  if (!AddToPlaylist(list, name, 0)) return false;
  list.LastAdded->WholeName = whole;
  return true;
}

ScriptLine ReadScriptLine(std::string_view line) {
  ScriptLine read;
  read.text = UpperString(line);
  const std::string_view text = read.text.view();
  if (Contains(text, "DELAY")) {
    read.kind = LineKind::kDelay;
  } else if (Contains(text, ".MXE") || Contains(text, ".ANS")) {
    read.kind = LineKind::kFile;
    LongString rest = read.text;
    read.word = TrimBoth(SplitFirstWord(rest, ' ').view());
  }
  return read;
}

LineResult AddScriptLine(Playlist& list, const ScriptLine& line) {
  switch (line.kind) {
    case LineKind::kRemark: return LineResult::kPassedOver;
    case LineKind::kDelay:
      return AddToPlaylist(list, line.text.view(), 0) ? LineResult::kAppended
                                                      : LineResult::kNoMemory;
    case LineKind::kFile: break;
  }
  if (!FileExists(line.word.view())) return LineResult::kPassedOver;
  return AddFileToPlaylist(list, line.word.view()) ? LineResult::kAppended : LineResult::kNoMemory;
}

void LoadSlideScript(TextFile& file) {
  LongString line;
  while (!file.Eof()) {
    file.ReadLine(line);
    if (AddScriptLine(ThePlaylist, ReadScriptLine(line.view())) == LineResult::kNoMemory) return;
  }
}

EntryAction ActionOf(const SlideEntry& entry) {
  if (Contains(entry.Text.view(), "DELAY")) return EntryAction::kApplyDelay;
  const std::string_view name = entry.Name();
  if (!FileExists(name)) return EntryAction::kMissing;
  if (!Contains(name, ".MXE")) return EntryAction::kShowPicture;
  // Only a program the show ships is run; anything else is passed over as missing.
  return Dos().IsShippedProgram(name) ? EntryAction::kRunProgram : EntryAction::kNotAProgram;
}

std::optional<std::uint32_t> DelayOf(std::string_view text) {
  LongString work(text);
  SplitFirstWord(work, ' ');
  const LongString word = TrimBoth(SplitFirstWord(work, ' ').view());
  std::int16_t n = 0;
  if (!StrToInteger(word.view(), n) || n < 1 || n > 255) return std::nullopt;
  return static_cast<std::uint32_t>(n) * 1000;
}

void CloseRing(Playlist& list) {
  list.Head->Prev = list.Tail;
  list.Tail->Next = list.Head;
}

}  // namespace korvelan

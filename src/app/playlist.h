// The slide script and the playlist: a doubly linked list of entries, filled line by line
// from the script and closed into a ring before the show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/short_string.h"

namespace korvelan {

class TextFile;  // the open script (platform/platform.h)

struct SlideEntry {
  EntryText Text;  // a whole DELAY line, or a file name in capitals
  std::int16_t Tag = 0;
  bool Flag = false;
  SlideEntry* Next = nullptr;
  SlideEntry* Prev = nullptr;
  // A file name longer than Text holds, whole (it names a real file, so it is never cut);
  // empty when Text holds it all.
  std::string_view WholeName;
  // A picture of a pack (a picture, folder or archive named on the command line): the pack's
  // number and the item's, as the platform listed them. Pack is -1 for a script's entry.
  std::int32_t Pack = -1;
  std::uint32_t Item = 0;
  // The name of the file an entry names, as it is opened and run.
  std::string_view Name() const { return WholeName.empty() ? Text.view() : WholeName; }
};

struct Playlist {
  SlideEntry* Head = nullptr;
  SlideEntry* Tail = nullptr;
  SlideEntry* LastAdded = nullptr;
  std::int32_t Count = 0;
};

extern Playlist ThePlaylist;  // the show's one playlist

void ClearPlaylist(Playlist& list);
// Appends one entry at the end. False when no memory is left for it: the list then stands
// as it was, Count included.
[[nodiscard]] bool AddToPlaylist(Playlist& list, std::string_view text, std::int16_t tag);
// The same for the name of a file, which is kept whole beside Text when it does not fit.
[[nodiscard]] bool AddFileToPlaylist(Playlist& list, std::string_view name);
// Reads the open script to its end into ThePlaylist. When memory runs out, the entries
// appended so far stand and the reading stops there.
void LoadSlideScript(TextFile& file);
void CloseRing(Playlist& list);

// --- What a line of a script means ---
// The one reading of a script line and of an entry: the show, its check (--check) and its
// writer (--make-script) all ask these, so that none of them can say another thing.

enum class LineKind {
  kRemark,  // holds none of DELAY, ".MXE" and ".ANS": passed over
  kDelay,   // holds DELAY: stored whole as an entry
  kFile,    // names a file by its first word
};
struct ScriptLine {
  LineKind kind = LineKind::kRemark;
  LongString text;  // the line in capitals, as the reading looks at it
  LongString word;  // its first word, trimmed; empty when the line starts with a blank
};
// How the reading takes one line (as the file gives it, at most 255 characters).
ScriptLine ReadScriptLine(std::string_view line);

enum class LineResult {
  kPassedOver,  // a remark, or a file that is not there (or is a directory)
  kAppended,    // the line is now the list's last entry
  kNoMemory,    // no memory left for the entry: the reading ends here
};
LineResult AddScriptLine(Playlist& list, const ScriptLine& line);

// What the show does with an entry when it comes to it.
enum class EntryAction {
  kApplyDelay,   // a DELAY line: the pause may change; nothing is shown, no pause follows
  kShowPicture,  // typed through the command interpreter, then the pause
  kRunProgram,   // a music program the show ships, run as it is, no pause after it
  kNotAProgram,  // named like a music program (it holds ".MXE"), but not one the show ships
  kMissing,      // its file is not there (any more): passed over
};
EntryAction ActionOf(const SlideEntry& entry);

// The pause in milliseconds that a DELAY entry sets: the word after the first word and one
// blank, as a number of seconds from 1 to 255; none when the entry leaves the pause as it is.
std::optional<std::uint32_t> DelayOf(std::string_view text);

// Entries come from a heap of their own: each is handed out singly and none is given back
// before the program ends. Tests limit it to show what happens when memory runs out.
void SetEntryHeapLimit(std::size_t entries);  // 0: no limit but the machine's
std::size_t EntryHeapBytes();                 // bytes the heap holds for entries so far

}  // namespace korvelan

// What a folder or an archive named on the command line holds, as the host lists it: the
// raw material of a pack's show, before the viewer picks its pictures (app/pack_show.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvelan {

// The most items a pack lists; the rest is passed over and counted, up to kMaxPackItemsCounted
// items in all (a hostile archive of millions of empty entries is not read through).
inline constexpr std::size_t kMaxPackItems = 10000;
inline constexpr std::size_t kMaxPackItemsCounted = 1000000;
// The deepest folder a pack's show enters below the one named.
inline constexpr int kMaxPackDepth = 8;

enum class PackItemType : std::uint8_t {
  kFile,        // a regular file (in a folder, a link to one counts as one)
  kDirectory,   // a folder; only archives list them, and they hold nothing to show
  kLink,        // a symbolic or hard link entry, or a link to a folder
  kOther,       // a device, FIFO, socket
  kUnreadable,  // in a folder: a subfolder (or an entry) the user may not read
};

struct PackItem {
  std::string path;  // as the folder or archive spells it, "/" between the components
  PackItemType type = PackItemType::kFile;
  bool encrypted = false;
};

struct PackListing {
  std::vector<PackItem> items;  // at most kMaxPackItems
  bool more = false;            // the pack held more items than that
  std::size_t past_limit = 0;   // how many more, as far as they were counted
  bool uncounted = false;       // counting stopped at kMaxPackItemsCounted: there are more
  bool damaged = false;         // the listing stopped at damaged data
};

// Counts an item past kMaxPackItems into `listing`; false once counting is to stop.
inline bool CountPastLimit(PackListing& listing) {
  listing.more = true;
  if (listing.items.size() + listing.past_limit >= kMaxPackItemsCounted) {
    listing.uncounted = true;
    return false;
  }
  ++listing.past_limit;
  return true;
}

// A folder's listing made a little at a time: each call lists on from where the last one
// stopped, so that the listing comes out exactly as made at once. Used from one thread at a
// time.
class PackWalk {
 public:
  virtual ~PackWalk() = default;
  // Lists on into `listing` for at most `steps` steps (an entry read from a folder, or one
  // looked at once its folder is read). False once the listing is complete.
  virtual bool ListMore(PackListing& listing, std::size_t steps) = 0;
};

// What the host says of a name given on the command line, taken as it stands (no search).
enum class NamedThing : std::uint8_t {
  kNothing,    // not there, or not a file or folder
  kFile,       // a regular file that no enabled archive reader recognises
  kDirectory,  // a folder (a link to one counts as one: the user named it)
  kArchive,    // a regular file that an archive reader recognises by its signature
};

// Why taking a picture out of a pack failed.
enum class TakeOutFault : std::uint8_t {
  kNone,
  kGone,      // the file or entry is no longer there, or cannot be read
  kTooLarge,  // past the most a picture may hold
  kRatio,     // it grows past the most compression that a picture can have
  kAllUsed,   // the show has taken out as much as it may in all
  kDamaged,   // the archive's data is damaged or encrypted
  kNoFolder,  // no private folder could be made to hold it
};

inline constexpr std::uint64_t kMaxPictureBytes = 64ull << 20;
inline constexpr std::uint64_t kMaxPackBytes = 1ull << 30;
inline constexpr std::uint64_t kMaxCompressionRatio = 1000;

}  // namespace korvelan

// The show of a pack: which of the files a folder or an archive holds are played, in what
// order, and why each other one is passed over. Pure: the host lists, this decides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "art/pack_item.h"

namespace korvelan {

enum class PassedOver : std::uint8_t {
  kProgram,     // a .MXE: a pack's show never runs a program
  kScript,      // a slide script (SHOW.TXT) is not read in a pack
  kOtherArt,    // art of a format the viewer cannot show
  kNotArt,      // a file of no art format at all
  kArchive,     // an archive inside the pack is not opened
  kUnsafeName,  // "..", an absolute name, a drive letter or a backslash
  kLink,        // a link entry, or a link to a folder
  kSpecial,     // a device, FIFO or socket
  kUnreadable,  // a folder's subfolder (or entry) that the user may not read
  kEncrypted,   // an encrypted entry
  kTooDeep,     // below the deepest folder a show enters
  kTooMany,     // past the most items a pack lists
  kCount,
};

inline constexpr std::size_t kPassedOverKinds = static_cast<std::size_t>(PassedOver::kCount);

// In words, for --check ("a music program: a pack's show runs no program").
std::string_view WhyPassedOver(PassedOver why);

// True when a name (any case) ends in one of the picture extensions a pack's show plays:
// .ANS, .ICE, .ASC, .NFO, .DIZ, .AMS, .ANSI.
bool HasPictureExtension(std::string_view name);

// An archive entry's name made plain: "./" and empty components dropped. Empty when the name
// may not be used at all: ".." anywhere, an absolute name, a drive letter, a backslash.
std::string PlainEntryPath(std::string_view raw);

struct PackSelection {
  std::vector<std::size_t> pictures;  // indexes of items, in the order they play
  std::vector<std::pair<std::size_t, PassedOver>> passed;  // in the items' order
  std::array<std::size_t, kPassedOverKinds> counts{};
};

// The pictures among `items` in show order: a folder's own files first (FILE_ID.DIZ, then
// the .NFO files, then the rest in `ls -v` order), then each subfolder in that order, depth
// first, to kMaxPackDepth folders down. `from_archive`: entry names are checked as PlainEntryPath
// says. `past_listed`: the items past kMaxPackItems that the host counted but did not list;
// counted as too many.
PackSelection SelectPictures(std::span<const PackItem> items, bool from_archive,
                             std::size_t past_listed = 0);

// True when SelectPictures would play item `index` of a listing: a show that holds it has
// something to play, whatever the rest of the listing holds.
bool PlaysInPack(const PackItem& item, std::size_t index, bool from_archive);

// A key of a name whose comparison gives `ls -v` order, as VersionLess (script_check.h) does.
std::string NameOrderKey(std::string_view name);

}  // namespace korvelan

// Pictures, folders and archives named on the command line, played as a show through the
// same playlist and player as a script's pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvelan {

struct Playlist;

enum class PackStart : std::uint8_t {
  kScript,       // not a pack's show: the last name is the slide script, as always
  kShow,         // the playlist holds the pictures, SlideFileName the title
  kShowListing,  // a picture is known to play: the playlist is made by FinishPackShow
  kNotFound,     // a folder or archive could not be read; GivenFileName names it
};

// When a folder is listed: whole before BuildPackShow returns (--check, --export, anything
// that does not wait at the start prompt), or up to its first picture, with the rest listed
// on a thread of its own while the start prompt waits.
enum class FolderListing : std::uint8_t { kWhole, kRestWhileThePromptWaits };

// The show of `names` when every one of them is a folder, an archive, or a file with a
// picture's extension that gives no entry to play when read as a slide script. Otherwise
// nothing changes and the names are left to the slide script's rule. A folder that cannot
// be read is found before it returns, however it lists.
PackStart BuildPackShow(std::span<const std::string> names,
                        FolderListing when = FolderListing::kWhole);

// After kShowListing: waits for the listing to end and puts the show's pictures into
// ThePlaylist, in the order and with the counts of a listing made whole at once. Nothing
// otherwise.
void FinishPackShow();

// Stops a listing that goes on and waits for its thread: on every way out.
void StopPackListing();

// True when the script `name` (a DOS name from the current directory) read as a slide
// script gives an entry that names a picture or a music program. The current directory is
// the same afterwards; the playlist is left empty.
bool ReadsAsScript(std::string_view name);

// Plays a pack's picture: taken out when it is about to be shown, typed, then the pause.
void PlayPackPicture(std::int32_t pack, std::uint32_t item);

// One order of the pictures, made from `seed` (SplitMix64, so that a seed gives the same
// order on every machine); DELAY lines and music programs keep their places.
void ShufflePictures(Playlist& list, std::uint64_t seed);

// --shuffle as --check is given it: the pictures are listed in the order the show plays.
struct CheckShuffle {
  bool on = false;
  std::optional<std::uint64_t> seed;  // none: a seed of the moment, so no one order
};

// For --check: what a folder or archive's show would play, in its order, and what it passes
// over, and why. 0 when it would play something, 1 otherwise.
int CheckPack(std::string_view argument, std::string& out, const CheckShuffle& shuffle = {});

// The command-line names that --check reads as a pack: a folder or an archive.
bool NamesPack(std::string_view argument);

// For --check: a file with a picture's extension that gives no entry read as a slide script,
// which the show plays as a picture of its own, and what --check says of it (0).
bool NamesPicture(std::string_view argument);
int CheckPicture(std::string_view argument, std::string& out);

}  // namespace korvelan

#include "app/packs.h"

#include <algorithm>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "app/pack_show.h"
#include "app/player.h"
#include "app/playlist.h"
#include "app/script_file.h"
#include "app/settings.h"
#include "base/safe_text.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "runner/runner.h"
#include "text/locator.h"
#include "text/strutil.h"

namespace korvelan {

namespace {

bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A number below `bound`, each as likely as the next (rejection, not a modulo's bias).
std::uint64_t Below(std::uint64_t bound, std::uint64_t& state) {
  const std::uint64_t limit = ~std::uint64_t{0} - ~std::uint64_t{0} % bound;
  std::uint64_t r = SplitMix64(state);
  while (r >= limit) r = SplitMix64(state);
  return r % bound;
}

// One Fisher-Yates pass over `count` places from `seed`: `swap(a, b)` exchanges two of them.
// The show's order and --check's list of it are made by this one pass.
template <typename Swap>
void ShuffleSwaps(std::size_t count, std::uint64_t seed, Swap swap) {
  std::uint64_t state = seed;
  for (std::size_t i = count; i > 1; --i) swap(i - 1, static_cast<std::size_t>(Below(i, state)));
}

bool IsPictureEntry(const SlideEntry& entry) {
  if (entry.Pack >= 0) return true;
  return !Contains(entry.Text.view(), "DELAY") && !Contains(entry.Name(), ".MXE");
}

struct Listed {
  NamedThing thing = NamedThing::kNothing;
  PackListing listing;
  std::size_t pack = 0;
  PackSelection selection;
  std::unique_ptr<PackWalk> walk;  // a folder's, while it is still being listed
  bool walked = false;             // listed by a walk: the platform is told of the listing
};

DosError ListAndSelect(std::string_view name, Listed& out) {
  const DosError e = Dos().ListPack(name, out.listing, out.pack);
  Dos().IoResult();
  if (e != DosError::kNone) return e;
  out.selection =
      SelectPictures(out.listing.items, out.thing == NamedThing::kArchive, out.listing.past_limit);
  return DosError::kNone;
}

// A folder's walk lists this many steps between two looks at whether it is to stop.
constexpr std::size_t kStepsBetweenStops = 256;
// Once a folder is known to hold a picture, the start prompt waits for no more than this
// many steps of its listing: a folder as most are is listed whole by then, as if at once.
constexpr std::size_t kStepsBeforeThePrompt = 256;

// The walk's end: the folder's pictures are picked.
void SelectListed(Listed& listed) {
  listed.walk.reset();
  listed.selection = SelectPictures(listed.listing.items, false, listed.listing.past_limit);
}

// Lists the folder on, a step at a time, until it is known to hold a picture (true) or is
// listed whole (false; then selected).
bool ListUntilAPicture(Listed& listed) {
  PackListing& listing = listed.listing;
  std::size_t looked_at = listing.items.size();
  for (;;) {
    const bool more = listed.walk->ListMore(listing, 1);
    for (; looked_at < listing.items.size(); ++looked_at) {
      if (PlaysInPack(listing.items[looked_at], looked_at, false)) return true;
    }
    if (!more) {
      SelectListed(listed);
      return false;
    }
  }
}

// The names of a pack's show, listed or being listed; the listing that the start prompt
// does not wait for goes on on a thread of its own, stopped at every way out.
struct ShowInTheMaking {
  std::vector<Listed> names;
  // Lists the folders left (on the worker: only their listings, and the pure choice of
  // their pictures; the platform hears of them once the worker is joined).
  std::jthread worker;
  bool listed_here = false;  // the worker could not be made: listed at the join instead
};
std::unique_ptr<ShowInTheMaking> TheShowInTheMaking;

// The rest of every folder still being listed, unless told to stop first.
void ListTheRest(std::vector<Listed>& names, const std::stop_token& stop) {
  for (Listed& listed : names) {
    if (!listed.walk) continue;
    while (listed.walk->ListMore(listed.listing, kStepsBetweenStops)) {
      if (stop.stop_requested()) return;
    }
    SelectListed(listed);
  }
}

// The pictures of every name into ThePlaylist, in the order of the names, each folder's
// listing handed to the platform first.
void FillPlaylist(std::vector<Listed>& names) {
  Platform& dos = Dos();
  for (Listed& listed : names) {
    if (listed.walked) dos.FinishFolderListing(listed.pack, listed.listing);
  }
  for (Listed& listed : names) {
    for (const auto& [item, why] : listed.selection.passed) {
      if (why == PassedOver::kEncrypted || why == PassedOver::kUnreadable) {
        dos.PassedOverUnreadable(listed.pack, item);
      }
    }
    for (const std::size_t item : listed.selection.pictures) {
      if (!AddToPlaylist(ThePlaylist, SafeText(listed.listing.items[item].path), 0)) break;
      ThePlaylist.LastAdded->Pack = static_cast<std::int32_t>(listed.pack);
      ThePlaylist.LastAdded->Item = static_cast<std::uint32_t>(item);
    }
  }
}

// The first picture is taken out before the show starts, so that the key shows it at once;
// each other one when it is about to be shown.
void PrepareFirstPicture() {
  if (ThePlaylist.Head == nullptr || TheSettings.ShuffleSeed) return;
  std::string file;
  Dos().TakeOutPicture(static_cast<std::size_t>(ThePlaylist.Head->Pack), ThePlaylist.Head->Item,
                       file);
}

}  // namespace

bool ReadsAsScript(std::string_view name) {
  // Read as the show reads a script: opened as named, its entries looked up where it is.
  const ScriptPlace place{ScriptFound::kWholeName, std::string(name)};
  std::unique_ptr<TextFile> script;
  if (OpenSlideScript(place, script) != DosError::kNone) return false;
  const std::string start = Dos().WholeCurrentDirectory();
  bool plays = false;
  if (ChangeToScriptDirectory(place)) {
    ClearPlaylist(ThePlaylist);
    LoadSlideScript(*script);
    for (const SlideEntry* e = ThePlaylist.Head; e != nullptr && !plays; e = e->Next) {
      const EntryAction action = ActionOf(*e);
      plays = action == EntryAction::kShowPicture || action == EntryAction::kRunProgram;
    }
    ClearPlaylist(ThePlaylist);
  }
  ChangeIntoDirectory(start);
  return plays;
}

PackStart BuildPackShow(std::span<const std::string> names, FolderListing when) {
  StopPackListing();
  if (names.empty()) return PackStart::kScript;
  Platform& dos = Dos();
  std::vector<NamedThing> things;
  for (const std::string& name : names) {
    const NamedThing thing = dos.WhatIsNamed(name);
    if (thing == NamedThing::kNothing) return PackStart::kScript;
    if (thing == NamedThing::kFile && (!HasPictureExtension(name) || ReadsAsScript(name))) {
      return PackStart::kScript;
    }
    things.push_back(thing);
  }
  ClearPlaylist(ThePlaylist);
  const bool early = when == FolderListing::kRestWhileThePromptWaits;
  // Every name is opened first, so that one that cannot be read is found before the prompt.
  std::vector<Listed> listed(names.size());
  for (std::size_t n = 0; n < names.size(); ++n) {
    listed[n].thing = things[n];
    DosError e = DosError::kNone;
    if (early && things[n] == NamedThing::kDirectory) {
      e = dos.StartFolderListing(names[n], listed[n].walk, listed[n].pack);
      dos.IoResult();
      listed[n].walked = true;
    } else {
      e = ListAndSelect(names[n], listed[n]);
    }
    if (e != DosError::kNone) {
      TheSettings.GivenFileName = std::string_view(Upper(names[n]));
      return PackStart::kNotFound;
    }
  }
  TheSettings.SlideFileName = std::string_view(SafeText(Upper(names.front())));
  TheSettings.GivenFileName = TheSettings.SlideFileName;
  // The start prompt shows as soon as the show is known to have a picture: the folders are
  // listed up to their first one (or whole, when they hold none).
  bool plays = std::any_of(listed.begin(), listed.end(), [](const Listed& l) {
    return !l.walk && !l.selection.pictures.empty();
  });
  for (std::size_t n = 0; n < listed.size() && !plays; ++n) {
    if (listed[n].walk) plays = ListUntilAPicture(listed[n]);
  }
  // What is left of a folder as most are is listed at once.
  bool left = false;
  for (Listed& l : listed) {
    if (l.walk && !l.walk->ListMore(l.listing, kStepsBeforeThePrompt)) SelectListed(l);
    left = left || l.walk != nullptr;
  }
  if (!left) {
    FillPlaylist(listed);
    PrepareFirstPicture();
    return PackStart::kShow;
  }
  auto show = std::make_unique<ShowInTheMaking>();
  show->names = std::move(listed);
  std::vector<Listed>& worked = show->names;
  show->listed_here = !dos.StartQuietThread(
      show->worker, [&worked](const std::stop_token& stop) { ListTheRest(worked, stop); });
  TheShowInTheMaking = std::move(show);
  return PackStart::kShowListing;
}

void FinishPackShow() {
  if (!TheShowInTheMaking) return;
  const std::unique_ptr<ShowInTheMaking> show = std::move(TheShowInTheMaking);
  if (show->worker.joinable()) show->worker.join();
  if (show->listed_here) ListTheRest(show->names, std::stop_token());
  FillPlaylist(show->names);
  PrepareFirstPicture();
}

void StopPackListing() {
  if (!TheShowInTheMaking) return;
  // The jthread is asked to stop and joined as it goes.
  TheShowInTheMaking.reset();
}

void PlayPackPicture(std::int32_t pack, std::uint32_t item) {
  std::string file;
  // A picture that cannot be taken out is passed over, as a missing picture of a script is.
  if (Dos().TakeOutPicture(static_cast<std::size_t>(pack), item, file) != TakeOutFault::kNone) {
    return;
  }
  Dos().PictureStarts(file);
  RunProgram("TYPE " + file, true, nullptr);
  Dos().PauseAfterPicture(TheSettings.SlideDelayMs);
  WaitPause(TheSettings.SlideDelayMs);
}

void ShufflePictures(Playlist& list, std::uint64_t seed) {
  std::vector<SlideEntry*> pictures;
  SlideEntry* entry = list.Head;
  for (std::int32_t i = 0; i < list.Count && entry != nullptr; ++i, entry = entry->Next) {
    if (IsPictureEntry(*entry)) pictures.push_back(entry);
  }
  ShuffleSwaps(pictures.size(), seed, [&](std::size_t i, std::size_t j) {
    SlideEntry& a = *pictures[i];
    SlideEntry& b = *pictures[j];
    std::swap(a.Text, b.Text);
    std::swap(a.WholeName, b.WholeName);
    std::swap(a.Pack, b.Pack);
    std::swap(a.Item, b.Item);
  });
}

bool NamesPack(std::string_view argument) {
  const NamedThing thing = Dos().WhatIsNamed(ArgumentToDos(argument));
  return thing == NamedThing::kDirectory || thing == NamedThing::kArchive;
}

bool NamesPicture(std::string_view argument) {
  const std::string name = ArgumentToDos(argument);
  return Dos().WhatIsNamed(name) == NamedThing::kFile && HasPictureExtension(name) &&
         !ReadsAsScript(name);
}

int CheckPicture(std::string_view argument, std::string& out) {
  out += "Picture " + SafeText(argument) +
         "\n  read as a slide script, no line names a picture or a music program that is "
         "there,\n  so the viewer plays it as a show of this one picture\n1 picture(s) play\n";
  return 0;
}

int CheckPack(std::string_view argument, std::string& out, const CheckShuffle& shuffle) {
  const std::string name = ArgumentToDos(argument);
  Listed listed;
  listed.thing = Dos().WhatIsNamed(name);
  const bool archive = listed.thing == NamedThing::kArchive;
  out += (archive ? "Archive " : "Folder ") + SafeText(argument) + "\n";
  if (ListAndSelect(name, listed) != DosError::kNone) {
    out += "  cannot be read: the viewer would stop with \"ERROR : Can Not Find The File - " +
           SafeText(Upper(name)) + "\"\n";
    return 1;
  }
  const std::vector<PackItem>& items = listed.listing.items;
  const PackSelection& s = listed.selection;
  std::vector<std::size_t> order = s.pictures;
  if (order.empty()) {
    out += "  plays no picture\n";
  } else if (!shuffle.on) {
    out += "  plays " + std::to_string(order.size()) + " picture(s), in this order:\n";
  } else if (shuffle.seed) {
    ShuffleSwaps(order.size(), *shuffle.seed,
                 [&](std::size_t i, std::size_t j) { std::swap(order[i], order[j]); });
    out += "  plays " + std::to_string(order.size()) +
           " picture(s), in this order (--shuffle=" + std::to_string(*shuffle.seed) + "):\n";
  } else {
    out += "  plays " + std::to_string(order.size()) +
           " picture(s), shuffled anew at each start (--shuffle=SEED gives one order); "
           "unshuffled:\n";
  }
  std::size_t closed = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    out += "  " + std::to_string(i + 1) + ". " + SafeText(items[order[i]].path);
    // The show types it all the same, and shows what the interpreter says of it.
    if (!Dos().PackItemOpens(listed.pack, order[i])) {
      out += ": cannot be read; the show shows what TYPE says of it (\"Access denied\")";
      ++closed;
    }
    out += "\n";
  }
  if (!s.passed.empty()) {
    out += "  passes over " + std::to_string(s.passed.size()) + ":\n";
    for (const auto& [item, why] : s.passed) {
      out += "  - " + SafeText(items[item].path) + ": " + std::string(WhyPassedOver(why)) + "\n";
    }
  }
  if (listed.listing.uncounted) {
    out +=
        "  note: only the first 10,000 items are read, and the rest counted up to 1,000,000 "
        "items; all of the rest is passed over\n";
  } else if (listed.listing.more) {
    out += "  note: only the first 10,000 items are read; the rest is passed over\n";
  }
  if (listed.listing.damaged) {
    out += "  warning: the archive is damaged; what follows the damage is passed over\n";
  }
  if (closed > 0) {
    out += "warning: " + std::to_string(closed) + " of the pictures cannot be read now\n";
  }
  if (s.pictures.empty()) {
    out +=
        "warning: no picture: the viewer would stop with \"ERROR : Can Not Find Any \".ANS\" "
        "Files\"\n";
  }
  std::string counts;
  for (std::size_t k = 0; k < kPassedOverKinds; ++k) {
    if (s.counts[k] == 0) continue;
    const bool at_least =
        k == static_cast<std::size_t>(PassedOver::kTooMany) && listed.listing.uncounted;
    counts += (counts.empty() ? "" : ", ") + std::string(at_least ? "at least " : "") +
              std::to_string(s.counts[k]) + " " +
              std::string(WhyPassedOver(static_cast<PassedOver>(k)));
  }
  out += std::to_string(s.pictures.size()) + " picture(s) play" +
         (counts.empty() ? std::string() : "; passed over: " + counts) + "\n";
  return s.pictures.empty() ? 1 : 0;
}

}  // namespace korvelan

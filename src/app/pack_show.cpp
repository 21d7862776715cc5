#include "app/pack_show.h"

#include <algorithm>

#include "app/script_check.h"
#include "platform/dos_path.h"

namespace korvelan {

namespace {

struct ExtensionRow {
  std::string_view extension;  // in capitals, with its dot
  bool picture;
  PassedOver otherwise;  // for a file that is not a picture
};

// clang-format off
constexpr ExtensionRow kExtensions[] = {
    {".ANS",  true,  PassedOver::kNotArt},
    {".ICE",  true,  PassedOver::kNotArt},
    {".ASC",  true,  PassedOver::kNotArt},
    {".NFO",  true,  PassedOver::kNotArt},
    {".DIZ",  true,  PassedOver::kNotArt},
    {".AMS",  true,  PassedOver::kNotArt},
    {".ANSI", true,  PassedOver::kNotArt},
    {".MXE",  false, PassedOver::kProgram},
    {".BIN",  false, PassedOver::kOtherArt},
    {".XB",   false, PassedOver::kOtherArt},
    {".PCB",  false, PassedOver::kOtherArt},
    {".ADF",  false, PassedOver::kOtherArt},
    {".IDF",  false, PassedOver::kOtherArt},
    {".TND",  false, PassedOver::kOtherArt},
    {".RIP",  false, PassedOver::kOtherArt},
    {".PNG",  false, PassedOver::kOtherArt},
    {".GIF",  false, PassedOver::kOtherArt},
    {".JPG",  false, PassedOver::kOtherArt},
    {".JPEG", false, PassedOver::kOtherArt},
    {".BMP",  false, PassedOver::kOtherArt},
    {".PCX",  false, PassedOver::kOtherArt},
    {".ZIP",  false, PassedOver::kArchive},
    {".7Z",   false, PassedOver::kArchive},
    {".RAR",  false, PassedOver::kArchive},
    {".LZH",  false, PassedOver::kArchive},
    {".LHA",  false, PassedOver::kArchive},
    {".TAR",  false, PassedOver::kArchive},
    {".GZ",   false, PassedOver::kArchive},
    {".TGZ",  false, PassedOver::kArchive},
    {".BZ2",  false, PassedOver::kArchive},
    {".XZ",   false, PassedOver::kArchive},
};

constexpr std::string_view kWhy[kPassedOverKinds] = {
    "a music program: a pack's show runs no program",
    "a slide script: a pack's show does not read one",
    "art of a format the viewer cannot show",
    "not a picture",
    "an archive inside the pack: not opened",
    "an unsafe name (\"..\", absolute, a drive letter or a backslash)",
    "a link",
    "not a regular file",
    "cannot be read (no permission)",
    "encrypted",
    "deeper than 8 folders",
    "past the first 10,000 items",
};
// clang-format on

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// True when `name` ends in `upper_end` (capitals), in either case.
bool EndsWithUpper(std::string_view name, std::string_view upper_end) {
  if (name.size() < upper_end.size()) return false;
  const std::string_view end = name.substr(name.size() - upper_end.size());
  return std::equal(end.begin(), end.end(), upper_end.begin(),
                    [](char a, char b) { return AsciiUpper(a) == b; });
}

const ExtensionRow* ExtensionOf(std::string_view name) {
  const std::string_view own = LastComponent(name);
  for (const ExtensionRow& row : kExtensions) {
    if (own.size() > row.extension.size() && EndsWithUpper(own, row.extension)) return &row;
  }
  return nullptr;
}

// The non-empty components of `path` into `out` (emptied first; its storage is kept, so that a
// listing's paths are split without an allocation each).
void SplitComponents(std::string_view path, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> out;
  SplitComponents(path, out);
  return out;
}

// --- `ls -v` order as a key: a name's key compares as VersionLess compares the names, so
// that a folder of 10,000 pictures is sorted by plain comparisons of keys made once.

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsAlphaChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A character's weight in a run of non-digits: letters by their code, '~' before the end of
// the run, anything else after the letters.
int CharOrder(unsigned char c) {
  if (IsAlphaChar(static_cast<char>(c))) return c;
  if (c == '~') return -1;
  return c + 256;
}

constexpr unsigned kRunEnd = 2;             // where a run of non-digits ends (a digit, or the end)
constexpr unsigned kDigitsLength = 0x4000;  // + the length of a run of digits, without zeros

// Writes a key's units, two bytes each, high first, so that keys compare as byte strings,
// into storage made big enough beforehand (KeyBound): no check and no allocation per unit.
class KeyWriter {
 public:
  explicit KeyWriter(char* at) : at_(at) {}
  void Put(unsigned unit) {
    at_[0] = static_cast<char>(unit >> 8);
    at_[1] = static_cast<char>(unit & 0xFF);
    at_ += 2;
  }
  char* at() const { return at_; }

 private:
  char* at_;
};

// The most bytes AppendNameOrderKey writes for a name of `size` bytes (its two runs keys, of
// at most 3 * size + 3 units each, its bytes, and three units more), with room for the unit
// that ShowKey puts before it.
constexpr std::size_t KeyBound(std::size_t size) { return 14 * size + 24; }

// Runs of non-digits by CharOrder, each closed by kRunEnd; runs of digits by their length
// without leading zeros, then their digits; a last kRunEnd stands for the end of the name.
void AppendRunsKey(std::string_view s, KeyWriter& out) {
  std::size_t i = 0;
  do {
    for (; i < s.size() && !IsDigitChar(s[i]); ++i) {
      out.Put(static_cast<unsigned>(CharOrder(static_cast<unsigned char>(s[i])) + 2));
    }
    out.Put(kRunEnd);
    while (i < s.size() && s[i] == '0') ++i;
    std::size_t j = i;
    while (j < s.size() && IsDigitChar(s[j])) ++j;
    // Past 0x3FFF digits the length would pass into the next unit's range: kept at that.
    out.Put(kDigitsLength + static_cast<unsigned>(std::min<std::size_t>(j - i, 0x3FFF)));
    for (; i < j; ++i) out.Put(static_cast<unsigned char>(s[i]));
  } while (i < s.size());
  out.Put(kRunEnd);
}

// The length of a name without its extensions (".ext" runs of a letter, then letters and
// digits, at the end).
std::size_t StemLength(std::string_view s) {
  std::size_t stem = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    stem = ++i;
    while (i + 1 < s.size() && s[i] == '.' && (IsAlphaChar(s[i + 1]) || s[i + 1] == '~')) {
      for (i += 2; i < s.size() && (IsAlphaChar(s[i]) || IsDigitChar(s[i]) || s[i] == '~'); ++i) {
      }
    }
  }
  return stem;
}

// Within one folder: FILE_ID.DIZ, then the .NFO files, then everything else.
int FileRank(std::string_view name) {
  if (name.size() == 11 && EndsWithUpper(name, "FILE_ID.DIZ")) return 0;
  if (EndsWithUpper(name, ".NFO")) return 1;
  return 2;
}

// A file's place in the show as one key: for each folder on its path a 1 and the folder's
// NameOrderKey, then a 0, its rank and its own name's key. Where two paths part, a file of
// that folder (0) comes before anything in a subfolder (1); two files go by rank, then name;
// two subfolders by name, depth first. The keys of all the candidates stand one after the
// other in one string, each found by where it begins and its length.
struct Candidate {
  std::size_t item;
  std::size_t key_at;
  std::size_t key_size;
};

void AppendNameOrderKey(std::string_view name, KeyWriter& key) {
  // The empty name first, then names starting with a dot, then the rest; within those, the
  // stems, then the whole names, then the bytes; a last 0 ends the key.
  key.Put(name.empty() ? 0 : name.front() == '.' ? 1 : 2);
  AppendRunsKey(name.substr(0, StemLength(name)), key);
  AppendRunsKey(name, key);
  for (const char c : name) key.Put(static_cast<unsigned char>(c) + 1u);
  key.Put(0);
}

// Appends the show key of the file at `parts` to `keys`; its length.
std::size_t AppendShowKey(std::span<const std::string_view> parts, int rank, std::string& keys) {
  std::size_t bound = 8;
  for (const std::string_view part : parts) bound += KeyBound(part.size());
  const std::size_t start = keys.size();
  keys.resize(start + bound);
  KeyWriter key(keys.data() + start);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    key.Put(1);
    AppendNameOrderKey(parts[i], key);
  }
  key.Put(0);
  key.Put(static_cast<unsigned>(rank));
  AppendNameOrderKey(parts.back(), key);
  const auto size = static_cast<std::size_t>(key.at() - (keys.data() + start));
  keys.resize(start + size);
  return size;
}

}  // namespace

std::string_view WhyPassedOver(PassedOver why) { return kWhy[static_cast<std::size_t>(why)]; }

bool HasPictureExtension(std::string_view name) {
  const ExtensionRow* row = ExtensionOf(name);
  return row != nullptr && row->picture;
}

std::string PlainEntryPath(std::string_view raw) {
  if (raw.empty() || raw.front() == '/') return {};
  if (raw.find('\\') != std::string_view::npos) return {};
  if (raw.find('\0') != std::string_view::npos) return {};
  if (raw.size() >= 2 && raw[1] == ':' && AsciiUpper(raw[0]) >= 'A' && AsciiUpper(raw[0]) <= 'Z')
    return {};
  std::string out;
  for (const std::string_view part : Components(raw)) {
    if (part == "..") return {};
    if (part == ".") continue;
    if (!out.empty()) out += '/';
    out += part;
  }
  // "./C:X.ANS" is a drive letter once its "./" is gone.
  if (out.size() >= 2 && out[1] == ':' && AsciiUpper(out[0]) >= 'A' && AsciiUpper(out[0]) <= 'Z') {
    return {};
  }
  return out;
}

namespace {

enum class ItemFate : std::uint8_t { kPlays, kPassedOver, kNothing };
struct Fate {
  ItemFate fate = ItemFate::kNothing;
  PassedOver why = PassedOver::kCount;  // of an item passed over
};

// What the show does with item `index`, whose path is `path` (made plain, for an archive):
// plays it (then its path's components are in `parts`), passes it over, or neither (a
// folder, which holds nothing to show).
Fate FateOf(const PackItem& item, std::size_t index, std::string_view path,
            std::vector<std::string_view>& parts) {
  const auto passed = [](PassedOver why) { return Fate{ItemFate::kPassedOver, why}; };
  if (index >= kMaxPackItems) return passed(PassedOver::kTooMany);
  if (path.empty()) {
    // A folder entry of nothing but "./" holds nothing to show and nothing to fear.
    if (item.type != PackItemType::kDirectory || item.path.find("..") != std::string::npos) {
      return passed(PassedOver::kUnsafeName);
    }
    return {};
  }
  SplitComponents(path, parts);
  if (parts.empty()) {  // nothing but slashes: no name at all
    return item.type != PackItemType::kDirectory ? passed(PassedOver::kUnsafeName) : Fate{};
  }
  if (item.type == PackItemType::kDirectory) {
    return static_cast<int>(parts.size()) > kMaxPackDepth ? passed(PassedOver::kTooDeep) : Fate{};
  }
  if (item.type == PackItemType::kLink) return passed(PassedOver::kLink);
  if (item.type == PackItemType::kOther) return passed(PassedOver::kSpecial);
  if (item.type == PackItemType::kUnreadable) return passed(PassedOver::kUnreadable);
  if (static_cast<int>(parts.size()) - 1 > kMaxPackDepth) return passed(PassedOver::kTooDeep);
  const std::string_view own = parts.back();
  const ExtensionRow* row = ExtensionOf(own);
  if (row == nullptr || !row->picture) {
    const bool script = Upper(own) == "SHOW.TXT";
    return passed(script           ? PassedOver::kScript
                  : row == nullptr ? PassedOver::kNotArt
                                   : row->otherwise);
  }
  if (item.encrypted) return passed(PassedOver::kEncrypted);
  return {ItemFate::kPlays};
}

}  // namespace

bool PlaysInPack(const PackItem& item, std::size_t index, bool from_archive) {
  const std::string plain =
      from_archive && index < kMaxPackItems ? PlainEntryPath(item.path) : std::string();
  std::vector<std::string_view> parts;
  return FateOf(item, index, from_archive ? std::string_view(plain) : item.path, parts).fate ==
         ItemFate::kPlays;
}

PackSelection SelectPictures(std::span<const PackItem> items, bool from_archive,
                             std::size_t past_listed) {
  PackSelection selection;
  std::vector<std::string> plain(from_archive ? items.size() : 0);
  std::vector<Candidate> candidates;
  candidates.reserve(std::min(items.size(), kMaxPackItems));
  // Room for the keys of as many names of a few letters, as most are: the buffer is seldom
  // moved as it grows.
  std::string keys;
  keys.reserve(candidates.capacity() * KeyBound(16));
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PackItem& item = items[i];
    std::string_view path = item.path;
    if (from_archive && i < kMaxPackItems) path = plain[i] = PlainEntryPath(item.path);
    const Fate fate = FateOf(item, i, path, parts);
    if (fate.fate == ItemFate::kPassedOver) {
      selection.passed.emplace_back(i, fate.why);
      ++selection.counts[static_cast<std::size_t>(fate.why)];
    }
    if (fate.fate != ItemFate::kPlays) continue;
    const std::size_t key_at = keys.size();
    candidates.push_back({i, key_at, AppendShowKey(parts, FileRank(parts.back()), keys)});
  }
  selection.counts[static_cast<std::size_t>(PassedOver::kTooMany)] += past_listed;
  const auto key_of = [&keys](const Candidate& c) {
    return std::string_view(keys).substr(c.key_at, c.key_size);
  };
  // The same path twice (an archive may hold it) plays as listed.
  std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    const int c = key_of(a).compare(key_of(b));
    return c != 0 ? c < 0 : a.item < b.item;
  });
  selection.pictures.reserve(candidates.size());
  for (const Candidate& c : candidates) selection.pictures.push_back(c.item);
  return selection;
}

std::string NameOrderKey(std::string_view name) {
  std::string key(KeyBound(name.size()), '\0');
  KeyWriter writer(key.data());
  AppendNameOrderKey(name, writer);
  key.resize(static_cast<std::size_t>(writer.at() - key.data()));
  return key;
}

}  // namespace korvelan

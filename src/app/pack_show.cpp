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

const ExtensionRow* ExtensionOf(std::string_view name) {
  const std::string upper = Upper(LastComponent(name));
  for (const ExtensionRow& row : kExtensions) {
    if (upper.size() > row.extension.size() && upper.ends_with(row.extension)) return &row;
  }
  return nullptr;
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// Within one folder: FILE_ID.DIZ, then the .NFO files, then everything else.
int FileRank(std::string_view name) {
  const std::string upper = Upper(name);
  if (upper == "FILE_ID.DIZ") return 0;
  if (upper.ends_with(".NFO")) return 1;
  return 2;
}

struct Candidate {
  std::size_t item;
  std::vector<std::string_view> parts;  // folders, then the file's own name
};

// Show order between two files: at the first folder where their paths part, a file of that
// folder comes before anything in a subfolder; two files by rank, then in `ls -v` order; two
// subfolders in `ls -v` order.
bool ShowsBefore(const Candidate& a, const Candidate& b) {
  const std::size_t common = std::min(a.parts.size(), b.parts.size());
  for (std::size_t i = 0; i < common; ++i) {
    const bool a_file = i + 1 == a.parts.size();
    const bool b_file = i + 1 == b.parts.size();
    if (a.parts[i] == b.parts[i] && a_file == b_file) continue;
    if (a_file != b_file) return a_file;
    if (a_file) {
      const int ra = FileRank(a.parts[i]);
      const int rb = FileRank(b.parts[i]);
      if (ra != rb) return ra < rb;
    }
    if (a.parts[i] != b.parts[i]) return VersionLess(a.parts[i], b.parts[i]);
  }
  return a.item < b.item;  // the same path twice (an archive may hold it): as listed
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

PackSelection SelectPictures(std::span<const PackItem> items, bool from_archive,
                             bool more_than_listed) {
  PackSelection selection;
  auto pass = [&](std::size_t index, PassedOver why) {
    selection.passed.emplace_back(index, why);
    ++selection.counts[static_cast<std::size_t>(why)];
  };
  std::vector<std::string> plain(items.size());
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PackItem& item = items[i];
    if (i >= kMaxPackItems) {
      pass(i, PassedOver::kTooMany);
      continue;
    }
    plain[i] = from_archive ? PlainEntryPath(item.path) : item.path;
    if (plain[i].empty()) {
      // A folder entry of nothing but "./" holds nothing to show and nothing to fear.
      if (item.type != PackItemType::kDirectory || item.path.find("..") != std::string::npos) {
        pass(i, PassedOver::kUnsafeName);
      }
      continue;
    }
    std::vector<std::string_view> parts = Components(plain[i]);
    if (parts.empty()) {  // nothing but slashes: no name at all
      if (item.type != PackItemType::kDirectory) pass(i, PassedOver::kUnsafeName);
      continue;
    }
    if (item.type == PackItemType::kDirectory) {
      if (static_cast<int>(parts.size()) > kMaxPackDepth) pass(i, PassedOver::kTooDeep);
      continue;
    }
    if (item.type == PackItemType::kLink) {
      pass(i, PassedOver::kLink);
      continue;
    }
    if (item.type == PackItemType::kOther) {
      pass(i, PassedOver::kSpecial);
      continue;
    }
    if (static_cast<int>(parts.size()) - 1 > kMaxPackDepth) {
      pass(i, PassedOver::kTooDeep);
      continue;
    }
    const std::string_view own = parts.back();
    const ExtensionRow* row = ExtensionOf(own);
    if (row == nullptr || !row->picture) {
      const bool script = Upper(own) == "SHOW.TXT";
      pass(i, script ? PassedOver::kScript : row == nullptr ? PassedOver::kNotArt : row->otherwise);
      continue;
    }
    if (item.encrypted) {
      pass(i, PassedOver::kEncrypted);
      continue;
    }
    candidates.push_back({i, std::move(parts)});
  }
  if (more_than_listed) ++selection.counts[static_cast<std::size_t>(PassedOver::kTooMany)];
  std::stable_sort(candidates.begin(), candidates.end(), ShowsBefore);
  for (const Candidate& c : candidates) selection.pictures.push_back(c.item);
  return selection;
}

std::string ShownName(std::string_view name) {
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length from the lead byte, each following byte 10xxxxxx, no
    // overlong form, no surrogate, nothing past U+10FFFF, no C1 control.
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    bool valid = length != 0 && b <= 0xF4 && i + length <= name.size();
    std::uint32_t code = valid ? (b & (0x7F >> length)) : 0;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto c = static_cast<unsigned char>(name[i + k]);
      valid = (c & 0xC0) == 0x80;
      code = (code << 6) | (c & 0x3F);
    }
    if (valid) {
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    const bool control = code >= 0x80 && code <= 0x9F;
    if (control) {
      out += '?';
    } else {
      out.append(name.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace korvelan

// Any list of entry names as a pack: the names a show takes are safe and plain, every item
// is either played or passed over (once), the order does not hang on the listing's order,
// and a name as shown holds no control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/pack_show.h"
#include "app/script_check.h"
#include "base/safe_text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Unsafe(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (path.substr(start, slash - start) == "..") return true;
    start = slash + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One item a line: its first byte picks the type and whether it is encrypted.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<korvelan::PackItem> items;
  std::size_t start = 0;
  while (start < text.size() && items.size() < 2000) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    korvelan::PackItem item;
    if (!line.empty()) {
      const auto code = static_cast<unsigned char>(line.front());
      item.type = static_cast<korvelan::PackItemType>(code % 5);
      item.encrypted = (code & 0x10) != 0;
      item.path = std::string(line.substr(1));
    }
    items.push_back(item);
    start = end + 1;
  }
  for (const bool from_archive : {true, false}) {
    // Two listings of one name (as an archive may hold, or as slashes spell) tie.
    auto named = [&](const korvelan::PackItem& item) {
      if (from_archive) return korvelan::PlainEntryPath(item.path);
      std::string joined;
      for (const char c : item.path) {
        if (c != '/' || (!joined.empty() && joined.back() != '/')) joined += c;
      }
      if (!joined.empty() && joined.back() == '/') joined.pop_back();
      return joined;
    };
    const korvelan::PackSelection s = korvelan::SelectPictures(items, from_archive);
    std::set<std::size_t> seen;
    for (const std::size_t i : s.pictures) {
      Check(i < items.size() && seen.insert(i).second);
      Check(items[i].type == korvelan::PackItemType::kFile && !items[i].encrypted);
      Check(korvelan::HasPictureExtension(named(items[i])));
      if (from_archive) {
        const std::string plain = korvelan::PlainEntryPath(items[i].path);
        Check(!plain.empty() && !Unsafe(plain));
      }
    }
    for (const auto& [i, why] : s.passed) {
      Check(i < items.size() && seen.insert(i).second);
      Check(why < korvelan::PassedOver::kCount);
    }
    // The same items listed backwards play in the same order (names that tie keep theirs).
    std::vector<korvelan::PackItem> reversed(items.rbegin(), items.rend());
    const korvelan::PackSelection r = korvelan::SelectPictures(reversed, from_archive);
    Check(r.pictures.size() == s.pictures.size());
    for (std::size_t k = 0; k < s.pictures.size(); ++k) {
      Check(named(reversed[r.pictures[k]]) == named(items[s.pictures[k]]));
    }
  }
  // The sort key orders names as `ls -v` order does.
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::string& a = items[i - 1].path;
    const std::string& b = items[i].path;
    Check((korvelan::NameOrderKey(a) < korvelan::NameOrderKey(b)) == korvelan::VersionLess(a, b));
  }
  for (const korvelan::PackItem& item : items) {
    const std::string plain = korvelan::PlainEntryPath(item.path);
    Check(plain.empty() || (!Unsafe(plain) && korvelan::PlainEntryPath(plain) == plain));
    const std::string shown = korvelan::SafeText(item.path);
    for (const char c : shown) {
      const auto b = static_cast<unsigned char>(c);
      Check(b >= 0x20 && b != 0x7F);
    }
    Check(korvelan::SafeText(shown) == shown);
  }
  return 0;
}

#include "terminal/sauce.h"

#include <algorithm>
#include <string_view>

#include "vga/cp437.h"

namespace korvelan {
namespace {

struct Field {
  std::size_t offset, size;
};
constexpr Field kMark{0, 7};  // "SAUCE" and version "00" together
constexpr Field kTitle{7, 35};
constexpr Field kAuthor{42, 20};
constexpr Field kGroup{62, 20};
constexpr Field kDate{82, 8};
constexpr std::size_t kFileSizeAt = 90;
constexpr std::size_t kDataTypeAt = 94;
constexpr std::size_t kFileTypeAt = 95;
constexpr std::size_t kCommentsAt = 104;
constexpr std::size_t kFlagsAt = 105;

bool IsControl(std::uint8_t b) { return b < 0x20 || b == 0x7F; }

// A text field's characters: up to its first NUL (NUL padding), control bytes dropped, the
// trailing blanks taken off. Editors leave stray bytes in these fields, and a title is worth
// more than a record thrown away over one of them.
std::string ReadText(std::span<const std::uint8_t> record, Field f) {
  const auto bytes = record.subspan(f.offset, f.size);
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (b == 0) break;
    if (!IsControl(b)) text += static_cast<char>(b);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::uint32_t ReadLittle32(std::span<const std::uint8_t> record, std::size_t at) {
  return static_cast<std::uint32_t>(record[at]) | static_cast<std::uint32_t>(record[at + 1]) << 8 |
         static_cast<std::uint32_t>(record[at + 2]) << 16 |
         static_cast<std::uint32_t>(record[at + 3]) << 24;
}

void AppendPart(std::string& out, std::string_view separator, std::string_view part) {
  if (part.empty()) return;
  if (!out.empty()) out += separator;
  out += part;
}

}  // namespace

bool SauceRecord::WantsIceColours() const {
  const bool text_mode = data_type == static_cast<std::uint8_t>(SauceDataType::kCharacter) ||
                         data_type == static_cast<std::uint8_t>(SauceDataType::kBinaryText);
  return text_mode && (flags & kSauceFlagNonBlink) != 0;
}

std::optional<SauceRecord> ReadSauce(std::span<const std::uint8_t> tail, std::uint64_t file_size) {
  if (tail.size() < kSauceRecordSize || tail.size() > file_size) return std::nullopt;
  const auto record = tail.last(kSauceRecordSize);
  constexpr std::string_view kMarkText = "SAUCE00";
  if (!std::equal(kMarkText.begin(), kMarkText.end(), record.begin() + kMark.offset)) {
    return std::nullopt;
  }
  SauceRecord r;
  r.title = ReadText(record, kTitle);
  r.author = ReadText(record, kAuthor);
  r.group = ReadText(record, kGroup);
  const std::string date = ReadText(record, kDate);
  if (date.size() == kDate.size &&
      std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    r.date = date;
  }
  r.file_size = ReadLittle32(record, kFileSizeAt);
  r.data_type = record[kDataTypeAt];
  r.file_type = record[kFileTypeAt];
  r.comment_lines = record[kCommentsAt];
  r.flags = record[kFlagsAt];

  // The comment block must fit in the file. The picture's size is advisory: editors write
  // the size before a later edit, or count the Ctrl+Z and the record too, so a size larger
  // than what stands before the record is taken as not given (0), the record kept.
  const std::uint64_t comments =
      r.comment_lines == 0
          ? 0
          : kSauceCommentMarkSize + std::uint64_t{r.comment_lines} * kSauceCommentLineSize;
  const std::uint64_t before_record = file_size - kSauceRecordSize;
  if (comments > before_record) return std::nullopt;
  if (r.file_size > before_record - comments) r.file_size = 0;
  return r;
}

std::string SauceWindowTitle(const SauceRecord& record) {
  std::string date;
  if (record.date.size() == 8) {
    const std::string_view d = record.date;
    date = std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" +
           std::string(d.substr(6, 2));
  }
  std::string people;
  AppendPart(people, " / ", record.author);
  AppendPart(people, " / ", record.group);
  std::string cp437;
  AppendPart(cp437, " - ", record.title);
  AppendPart(cp437, " - ", people);
  AppendPart(cp437, " - ", date);

  std::string out;
  std::size_t chars = 0;
  for (const char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    if (IsControl(code)) continue;
    if (chars == kSauceTitleMaxChars) break;
    out += Cp437Utf8(code);
    ++chars;
  }
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

}  // namespace korvelan

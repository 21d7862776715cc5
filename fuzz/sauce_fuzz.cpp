// Any file tail through the credits reader: a record it accepts fits the file, and the
// window title made from it holds no control byte and at most 100 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "terminal/sauce.h"

namespace {
bool HasControl(const std::string& s) {
  for (const char c : s) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes say how much of the file lies before the bytes given.
  const std::uint64_t before = data[0] | (std::uint64_t{data[1]} << 8);
  const std::span<const std::uint8_t> tail(data + 2, size - 2);
  const std::uint64_t file_size = before + tail.size();
  const auto record = korvelan::ReadSauce(tail, file_size);
  if (!record) return 0;
  if (tail.size() < korvelan::kSauceRecordSize) std::abort();
  const std::uint64_t comments =
      record->comment_lines == 0 ? 0 : 5 + std::uint64_t{record->comment_lines} * 64;
  if (record->file_size + comments + korvelan::kSauceRecordSize > file_size) std::abort();
  for (const std::string* f : {&record->title, &record->author, &record->group, &record->date}) {
    if (HasControl(*f)) std::abort();
  }
  const std::string title = korvelan::SauceWindowTitle(*record);
  if (HasControl(title)) std::abort();
  std::size_t chars = 0;
  for (const char c : title) chars += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  if (chars > korvelan::kSauceTitleMaxChars) std::abort();
  return 0;
}

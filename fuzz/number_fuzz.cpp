// Any text through the number syntax: the program's readings agree with a second reading
// written here on its own terms (digit strings compared by length and value, not a running
// total with an overflow test), so that a fault in the shared parser shows as a mismatch.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "text/strutil.h"

namespace {

bool AllOf(std::string_view s, bool (*is)(char)) {
  for (const char c : s) {
    if (!is(c)) return false;
  }
  return true;
}
bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDecimal(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

std::string_view WithoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// The 32 bits a valid text stands for, or nothing when the text is invalid.
std::optional<std::uint32_t> ReferenceReading(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  if (text.empty() || !AllOf(text, hex ? IsHex : IsDecimal)) return std::nullopt;

  const std::string_view digits = WithoutLeadingZeros(text);
  std::uint64_t magnitude = 0;
  if (hex) {
    if (digits.size() > 8) return std::nullopt;  // more than 32 bits
  } else {
    constexpr std::string_view kLargest = "2147483647";
    if (digits.size() > kLargest.size() || (digits.size() == kLargest.size() && digits > kLargest))
      return std::nullopt;
  }
  std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, hex ? 16 : 10);
  const auto bits = static_cast<std::uint32_t>(magnitude);
  return negative ? 0u - bits : bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::uint32_t> expected = ReferenceReading(text);
  const auto expected_value = static_cast<std::int32_t>(expected.value_or(0));

  std::int32_t value = 123;
  if (korvelan::ParseNumber(text, value) != expected.has_value()) std::abort();
  if (value != expected_value) std::abort();

  std::int16_t low = 7;
  if (korvelan::StrToInteger(text, low) != expected.has_value()) std::abort();
  if (low != static_cast<std::int16_t>(expected.value_or(0) & 0xFFFFu)) std::abort();

  if (korvelan::IsPositiveNumber(text) != (expected.has_value() && expected_value > 0))
    std::abort();
  return 0;
}

// Any text through the number syntax: the three readings agree with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/strutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t value = 123;
  const bool valid = korvelan::ParseNumber(text, value);
  std::int16_t low = 7;
  if (korvelan::StrToInteger(text, low) != valid) std::abort();
  if (!valid && (value != 0 || low != 0)) std::abort();
  if (valid && low != static_cast<std::int16_t>(
                          static_cast<std::uint16_t>(static_cast<std::uint32_t>(value))))
    std::abort();
  if (korvelan::IsPositiveNumber(text) != (valid && value > 0)) std::abort();
  return 0;
}

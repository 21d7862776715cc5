#include "platform/view_options.h"

#include <charconv>

namespace korvelan {
namespace {

// clang-format off
struct Flag {
  std::string_view name;
  bool ViewOptions::*field;
};
constexpr Flag kFlags[] = {
    {"--ice", &ViewOptions::ice},
    {"--sauce", &ViewOptions::sauce},
    {"--scrollback", &ViewOptions::scrollback},
    {"--pan", &ViewOptions::pan},
    {"--lf", &ViewOptions::lf_new_line},
    {"--force", &ViewOptions::force},
};
// clang-format on
constexpr std::string_view kBaud = "--baud=";

}  // namespace

bool ApplyViewOption(std::string_view arg, ViewOptions& options) {
  for (const Flag& f : kFlags) {
    if (arg == f.name) {
      options.*f.field = true;
      return true;
    }
  }
  if (!arg.starts_with(kBaud)) return false;
  const std::string_view digits = arg.substr(kBaud.size());
  std::uint32_t baud = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), baud);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      baud < kMinBaud || baud > kMaxBaud) {
    return false;
  }
  options.baud = baud;
  return true;
}

}  // namespace korvelan

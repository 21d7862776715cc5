#include "platform/platform.h"

#include <cstdlib>

#include "platform/dos_path.h"
#include "platform/env_block.h"
#include "platform/view_options.h"

namespace korvelan {

ViewOptions TheViewOptions;
namespace {
Platform* g_platform = nullptr;
}  // namespace

Platform& Dos() {
  if (g_platform == nullptr) std::abort();  // the program always installs one first
  return *g_platform;
}

void InstallPlatform(Platform* platform) { g_platform = platform; }

LongString Platform::ExpandPath(std::string_view path) {
  return LongString(ExpandDosPath(path, CurrentDirectory().view()));
}

std::string Platform::WholeExpandPath(std::string_view path) {
  return ExpandDosPath(path, WholeCurrentDirectory());
}

LongString Platform::SearchPathList(std::string_view name, std::string_view list) {
  return LongString(WholeSearchPathList(name, list));
}

std::string Platform::WholeSearchPathList(std::string_view name, std::string_view list) {
  auto counts = [this](std::string_view candidate) {
    std::uint8_t attributes = 0;
    const bool found = GetAttributes(candidate, attributes) == DosError::kNone &&
                       (attributes & (kAttrDirectory | kAttrVolume)) == 0;
    IoResult();
    return found;
  };
  if (counts(name)) return std::string(name);
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    std::string candidate(dir);
    if (candidate.back() != ':' && candidate.back() != '\\') candidate += '\\';
    candidate += name;
    if (counts(candidate)) return candidate;
  }
  return std::string();
}

LongString Platform::EnvValue(std::string_view name) {
  for (const std::string_view entry : ReadEnvironmentBlock(env_block_).entries) {
    const std::size_t eq = entry.find('=');
    if (eq == name.size()) {
      bool same = true;
      for (std::size_t k = 0; k < eq && same; ++k)
        same = AsciiUpper(entry[k]) == AsciiUpper(name[k]);
      if (same) return LongString(entry.substr(eq + 1));
    }
  }
  return LongString();
}

bool Platform::ResizeProgramBlockTo(std::uint16_t paragraphs) {
  const bool shrinking = paragraphs <= memory_.block_paragraphs;
  if (shrinking ? memory_.refuse_shrink : memory_.refuse_grow) return false;
  memory_.block_paragraphs = paragraphs;
  return true;
}

void Platform::Hangup() {
  if (hangup_handler_ != nullptr) hangup_handler_();
  Exit(0);
}

}  // namespace korvelan

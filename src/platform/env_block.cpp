#include "platform/env_block.h"

#include <algorithm>

#include "platform/dos_path.h"

namespace korvelan {

std::vector<std::uint8_t> BuildEnvironmentBlock(const std::vector<std::string>& entries,
                                                std::string_view program_path) {
  std::vector<std::uint8_t> block;
  for (const std::string& e : entries) {
    if (e.empty()) continue;  // an empty entry would end the list early
    block.insert(block.end(), e.begin(), e.end());
    block.push_back(0);
  }
  block.push_back(0);  // ends the list (with no entries, the block begins with it)
  block.push_back(1);  // the count word: one string follows
  block.push_back(0);
  block.insert(block.end(), program_path.begin(), program_path.end());
  block.push_back(0);
  return block;
}

std::vector<std::uint8_t> StartupEnvironmentBlock(const std::vector<std::string>& host_entries,
                                                  std::string_view own_executable) {
  std::vector<std::string> entries = host_entries;
  const bool have_comspec = std::any_of(entries.begin(), entries.end(), [](const std::string& e) {
    return std::string_view(e).substr(0, 8) == "COMSPEC=";
  });
  if (!have_comspec && !own_executable.empty()) {
    const std::string_view dir = own_executable.substr(0, own_executable.find_last_of('/'));
    entries.push_back("COMSPEC=" + HostToDos(std::string(dir) + "/korvelan-cmd", false));
  }
  return BuildEnvironmentBlock(entries, HostToDos(own_executable, false));
}

EnvironmentLayout ReadEnvironmentBlock(const std::vector<std::uint8_t>& block) {
  const std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
  EnvironmentLayout layout;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    const std::size_t end = std::min(text.find('\0', i), text.size());
    layout.entries.push_back(text.substr(i, end - i));
    layout.last_entry_cut = end == text.size();
    i = end + 1;
  }
  // `i` is at the NUL that ends the list; the count word takes the next two bytes.
  const std::size_t path = i + 3;
  if (path < text.size()) {
    layout.program_path = text.substr(path, text.find('\0', path) - path);
  }
  return layout;
}

std::vector<std::string> EnvironmentEntries(const std::vector<std::uint8_t>& block) {
  const EnvironmentLayout layout = ReadEnvironmentBlock(block);
  return {layout.entries.begin(), layout.entries.end()};
}

}  // namespace korvelan

#include "platform/env_block.h"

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

std::vector<std::string> EnvironmentEntries(const std::vector<std::uint8_t>& block) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < block.size() && block[i] != 0) {
    std::size_t end = i;
    while (end < block.size() && block[end] != 0) ++end;
    out.emplace_back(block.begin() + static_cast<long>(i), block.begin() + static_cast<long>(end));
    i = end + 1;
  }
  return out;
}

}  // namespace korvelan

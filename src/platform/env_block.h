// The DOS environment block: NAME=value NUL ... NUL NUL, a count word, the program's path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvelan {

std::vector<std::uint8_t> BuildEnvironmentBlock(const std::vector<std::string>& entries,
                                                std::string_view program_path);
// The entries of a block, for a child's environment.
std::vector<std::string> EnvironmentEntries(const std::vector<std::uint8_t>& block);

}  // namespace korvelan

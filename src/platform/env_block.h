// The DOS environment block: NAME=value NUL ... NUL NUL, a count word, the program's path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvelan {

std::vector<std::uint8_t> BuildEnvironmentBlock(const std::vector<std::string>& entries,
                                                std::string_view program_path);

// The viewer's own block at start-up: the host's entries (NAME=value), with COMSPEC naming the
// command interpreter beside the viewer when the host names none, then the viewer's path, all
// in DOS form. `own_executable` is the viewer's host path; empty when it is not known (then
// no COMSPEC is made up).
std::vector<std::uint8_t> StartupEnvironmentBlock(const std::vector<std::string>& host_entries,
                                                  std::string_view own_executable);

// A block taken apart; every reader of a block goes through this, so that none reads past its
// end or disagrees with another about where the list stops.
struct EnvironmentLayout {
  std::vector<std::string_view> entries;  // in order, each without its NUL
  bool last_entry_cut = false;            // the block ends inside the last entry: no NUL follows it
  std::string_view program_path;          // after the list and the count word; empty when missing
};
// The views point into `block`, which must outlive them (so no temporary).
EnvironmentLayout ReadEnvironmentBlock(const std::vector<std::uint8_t>& block);
EnvironmentLayout ReadEnvironmentBlock(const std::vector<std::uint8_t>&& block) = delete;

// The entries of a block, for a child's environment.
std::vector<std::string> EnvironmentEntries(const std::vector<std::uint8_t>& block);

}  // namespace korvelan

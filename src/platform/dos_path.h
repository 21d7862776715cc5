// DOS path rules, pure: the forms the viewer's code sees and how host names become them.
// Drive C: is the host's root; `\` and `/` both separate components.
#pragma once

#include <string>
#include <string_view>

namespace korvelan {

inline constexpr char kDrive = 'C';

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The drive letter a path names ('\0' when none), and the rest of it.
struct DrivePart {
  char drive = '\0';
  std::string_view rest;
};
DrivePart SplitDrive(std::string_view path);

// Full path as DOS's expansion gives it: capitals, the drive, "." and ".." resolved (never
// above the root), a final backslash kept. `current` is the current directory ("C:\X\Y").
std::string ExpandDosPath(std::string_view path, std::string_view current);

// A host directory ("/home/me") in DOS form ("C:\HOME\ME").
std::string HostToDos(std::string_view host_path, bool upper_case = true);

// A command-line argument as DOS would have it: one with a `/` after its first character is
// a host path, so its slashes become backslashes and it is a name, not a switch.
std::string ArgumentToDos(std::string_view arg);

// The host's PATH (":"-separated) as a DOS list (";"-separated DOS paths).
std::string HostPathListToDos(std::string_view host_list);

// DOS wildcard matching, without regard to case: `?` one character, `*` any run, and a
// pattern ending in "." (such as "*.") matches only names without an extension, and
// one ending in ".*" matches names without an extension too.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

}  // namespace korvelan

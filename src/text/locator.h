// Finding a file the user named without saying where it lies: the current directory, then
// PATH, then the directories of the current drive in depth-first pre-order, as many as the
// list text holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_string.h"

namespace korvelan {

// The directories still to be tried, as one text of at most 1024 characters, each entry a
// directory path followed by ";".
struct DirectoryListText {
  static constexpr std::size_t kCapacity = 1024;
  std::array<char, kCapacity + 1> data{};  // with its terminating zero, as DOS keeps it
  std::uint16_t size = 0;
  std::string_view view() const { return {data.data(), size}; }
  bool full() const { return size >= kCapacity; }
  void Assign(std::string_view s);
};

struct DirectoryList {
  DirectoryListText ListText;
  PathString CurrentDir;
  std::uint16_t SeparatorIndex = 65535;
};

// The full path of the file found, never cut (a host directory can be deeper than a path
// string holds); empty when there is none.
std::string LocateFile(std::string_view name);
bool CanOpenFile(std::string_view path);
void BuildDirectoryList(DirectoryList& list);
void WalkDirectories(std::string_view directory, DirectoryListText& list);
void AppendEntry(DirectoryListText& list, std::string_view entry);
void NextDirectory(DirectoryList& list);
ShortString<67> DirectoryOf(std::string_view path);
PathString StripTrailingBackslash(std::string_view path);
// The same three, never cut: for a directory that is changed into or searched.
std::string_view WholeDirectoryOf(std::string_view path);
std::string_view WithoutTrailingBackslash(std::string_view path);
std::string WholeDirectoryWithBackslash(std::string_view path);
PathString DirectoryWithBackslash(std::string_view path);

}  // namespace korvelan

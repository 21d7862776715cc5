#include "tools/cmd_line.h"

#include <vector>

#include "platform/dos_path.h"

namespace korvelan {
namespace {

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

}  // namespace

std::optional<std::string_view> RunOnceCommand(std::string_view tail) {
  if (tail.size() >= 2 && tail[0] == '/' && AsciiUpper(tail[1]) == 'C') return tail.substr(2);
  return std::nullopt;
}

CommandLine ParseCommandLine(std::string_view line) {
  const std::vector<std::string> words = Words(line);
  CommandLine command;
  if (words.empty()) return command;
  command.verb = Upper(words[0]);
  if (words.size() > 1) {
    command.argument = words[1];
    command.rest = std::string(line.substr(line.find(words[1])));
  }
  return command;
}

}  // namespace korvelan

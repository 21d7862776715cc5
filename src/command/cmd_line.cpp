#include "command/cmd_line.h"

#include "platform/dos_path.h"

namespace korvelan {
namespace {

// Words are separated by spaces only: a host name may hold a TAB, and the viewer separates a
// command's words with spaces.
bool IsBlank(char c) { return c == ' '; }

// The word that starts at or after `from`, and where it starts in `text`.
std::string_view WordAt(std::string_view text, std::size_t& from) {
  while (from < text.size() && IsBlank(text[from])) ++from;
  std::size_t end = from;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(from, end - from);
}

std::string Upper(std::string s) {
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

// What makes a command more than the typing of one named file, to a DOS interpreter.
constexpr std::string_view kNotOneFile = "<>|*?";

}  // namespace

std::optional<std::string_view> RunOnceCommand(std::string_view tail) {
  if (tail.size() >= 2 && tail[0] == '/' && AsciiUpper(tail[1]) == 'C') return tail.substr(2);
  return std::nullopt;
}

CommandLine ParseCommandLine(std::string_view line) {
  CommandLine command;
  std::size_t at = 0;
  const std::string_view verb = WordAt(line, at);
  command.verb = Upper(std::string(verb));
  at += verb.size();
  command.argument = WordAt(line, at);
  // The rest is taken from where the second word stands, not searched for: the same text
  // can stand inside the verb ("ECHO ECHO").
  command.rest = line.substr(at);
  return command;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    const std::string_view word = WordAt(text, at);
    if (word.empty()) return words;
    words.emplace_back(word);
    at += word.size();
  }
}

std::string JoinedTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  return tail;
}

std::optional<std::string> TypeOfOneFile(std::string_view parameters) {
  const std::string tail = JoinedTail(SplitAtBlanks(parameters));
  const std::optional<std::string_view> once = RunOnceCommand(tail);
  if (!once) return std::nullopt;
  const CommandLine command = ParseCommandLine(*once);
  const std::string& name = command.argument;
  if (command.verb != "TYPE" || name.empty() || command.rest != name) return std::nullopt;
  if (name.front() == '/' || name.find_first_of(kNotOneFile) != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

}  // namespace korvelan

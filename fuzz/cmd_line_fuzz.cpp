// Any command tail and command line through the command interpreter's reading of them. The
// line is checked against what it must be made of: the verb is the first word in capitals,
// only blanks stand before it and between it and the rest, the rest is the line's own end
// and starts with the argument, and the argument is one word. A command that the viewer
// would type itself names one file and nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "command/cmd_line.h"

namespace {

// Words are separated by spaces only: a host name may hold a TAB, and the viewer separates a
// command's words with spaces.
bool IsBlank(char c) { return c == ' '; }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view FirstWord(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && !IsBlank(s[n])) ++n;
  return s.substr(0, n);
}

bool SameInCapitals(std::string_view capitals, std::string_view word) {
  if (capitals.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (capitals[i] != upper) return false;
  }
  return true;
}

void CheckLine(std::string_view line) {
  const korvelan::CommandLine command = korvelan::ParseCommandLine(line);
  const std::string_view from_verb = SkipBlanks(line);
  const std::string_view verb = FirstWord(from_verb);
  if (!SameInCapitals(command.verb, verb)) std::abort();

  const std::string_view after_verb = SkipBlanks(from_verb.substr(verb.size()));
  if (command.rest != after_verb) std::abort();
  if (command.argument != FirstWord(after_verb)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string_view> once = korvelan::RunOnceCommand(text);
  const bool has_switch = size >= 2 && text[0] == '/' && (text[1] == 'C' || text[1] == 'c');
  if (once.has_value() != has_switch) std::abort();
  if (once && (once->data() != text.data() + 2 || once->size() != size - 2)) std::abort();
  CheckLine(once.value_or(text));
  // A file the viewer types itself is one word, the second of a "/C TYPE" command, with
  // nothing that would make it more than the typing of that file.
  if (const std::optional<std::string> file = korvelan::TypeOfOneFile(text)) {
    if (file->empty() || file->front() == '/' ||
        file->find_first_of(" <>|*?") != std::string::npos) {
      std::abort();
    }
    const std::string tail = korvelan::JoinedTail(korvelan::SplitAtBlanks(text));
    const korvelan::CommandLine command =
        korvelan::ParseCommandLine(korvelan::RunOnceCommand(tail).value());
    if (command.verb != "TYPE" || command.argument != *file || command.rest != *file) {
      std::abort();
    }
  }
  return 0;
}

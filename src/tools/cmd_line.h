// How the command interpreter reads what it is given: the command tail of its own command
// line, and each command line it is to carry out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvelan {

// A tail starting with the switch "/C" (either case) asks for one command, the rest of the
// tail, to be run; without it the interpreter reads commands from its input.
std::optional<std::string_view> RunOnceCommand(std::string_view tail);

// A command line taken apart at blanks (spaces and tabs).
struct CommandLine {
  std::string verb;      // the first word in capitals; empty for a blank line
  std::string argument;  // the second word as written; empty when there is none
  std::string rest;      // the line from the second word on, as written
};
CommandLine ParseCommandLine(std::string_view line);

}  // namespace korvelan

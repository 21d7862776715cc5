// How the command interpreter reads what it is given: the command tail of its own command
// line, and each command line it is to carry out. The viewer reads a command the same way
// to know when it may type a picture itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The parameter text of load-and-execute as a program receives it: its words, split at
// spaces (runs of spaces separate, none is kept).
std::vector<std::string> SplitAtBlanks(std::string_view text);
// The interpreter's command tail: its arguments joined with one space.
std::string JoinedTail(const std::vector<std::string>& arguments);

// The name of the one file that the interpreter, given `parameters`, would type: "/C TYPE
// name", with nothing after the name and no redirection or pipe (< > |), wildcard (* ?) or
// switch (a word starting with /) in it. Nothing for any other command.
std::optional<std::string> TypeOfOneFile(std::string_view parameters);

}  // namespace korvelan

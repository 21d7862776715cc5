// Tools around the slide script, for people who write one: a check that says line by line
// how the viewer reads a script, and a writer of a script for the pictures of a directory.
// Both go through the viewer's own script reading, file test and DELAY rule on the installed
// platform, so what they say is what a show does. Plain text out; no screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvelan {

// The host file a DOS path names (shown beside the DOS names, for the user to recognise).
using HostPathFn = std::function<std::string(std::string_view dos_path)>;

// Reads the script that `argument` names (a command-line word, located as the viewer locates
// it) and appends the report to `out`. The exit code: 0 when the show would play at least
// one picture or music program, 1 otherwise. Changes into the script's directory.
int CheckScript(std::string_view argument, const HostPathFn& host_path, std::string& out);

// Writes a slide script of the pictures in directory `dir_argument` to `out` (CR LF line
// ends, a DELAY line first when `seconds` is given, remark lines for the art files left
// out). The exit code: 0, or 1 with a one-line message in `error`.
int MakeScript(std::string_view dir_argument, std::optional<std::uint8_t> seconds, std::string& out,
               std::string& error);

// Name order as `ls -v` gives it: runs of digits compare by value; a name's extension counts
// only when the rest is equal.
bool VersionLess(std::string_view a, std::string_view b);

}  // namespace korvelan

// The port's options: every argument that starts with "--" is one of them, never a script
// name or a number, and KORVELAN_OPTIONS holds options that apply before the command line's.
// The parser is pure: it sorts the words into the view options, an action of its own and
// the arguments that reach the viewer's command line unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/view_options.h"

namespace korvelan {

enum class OptionAction : std::uint8_t {
  kShow,        // play the show the remaining arguments name (or show the usage screen)
  kHelp,        // --help, -h alone
  kVersion,     // --version, -V alone
  kCheck,       // --check SCRIPT
  kMakeScript,  // --make-script DIR [SECONDS]
  kExport,      // --export=DIR: the show's pictures as images, without a terminal
  kPlayTune,    // --play-tune TUNE: plays a music string and ends
  kError,       // `error` says why, in one line
};

struct ParsedCommandLine {
  OptionAction action = OptionAction::kShow;
  ViewOptions view;
  std::vector<std::string> arguments;  // the words that are not options, in their order
  std::string check_script;
  std::string make_script_dir;
  std::optional<std::uint8_t> make_script_seconds;
  std::string export_dir;
  bool overwrite = false;  // --overwrite: an export replaces files that exist
  std::string play_tune;
  bool shuffle = false;                       // --shuffle[=SEED]
  std::optional<std::uint64_t> shuffle_seed;  // none: a seed of the moment
  std::string error;
};

// The options as the error message lists them.
std::string_view OptionList();

// `environment` is the value of KORVELAN_OPTIONS (words separated by blanks or tabs; only
// options that change the view belong there), `args` the command line without the program.
ParsedCommandLine ParseCommandLine(std::string_view environment,
                                   std::span<const std::string_view> args);

}  // namespace korvelan

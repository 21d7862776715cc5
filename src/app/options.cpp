#include "app/options.h"

#include <charconv>

#include "base/safe_text.h"

namespace korvelan {

namespace {

enum class Kind : std::uint8_t {
  kFlag,
  kBaud,
  kLf,
  kNoLf,
  kShuffle,
  kPixels,
  kFontWidth,
  kHelp,
  kVersion,
  kCheck,
  kMakeScript,
  kExport,
  kOverwrite,
  kMusic,
  kMusicWav,
  kPlayTune,
};

struct OptionRow {
  std::string_view name;
  Kind kind;
  bool ViewOptions::*flag;  // for kFlag
};

// clang-format off
constexpr OptionRow kOptions[] = {
    {"--help",        Kind::kHelp,       nullptr},
    {"--version",     Kind::kVersion,    nullptr},
    {"--check",       Kind::kCheck,      nullptr},
    {"--make-script", Kind::kMakeScript, nullptr},
    {"--ice",         Kind::kFlag,       &ViewOptions::ice},
    {"--sauce",       Kind::kFlag,       &ViewOptions::sauce},
    {"--baud",        Kind::kBaud,       nullptr},
    {"--scrollback",  Kind::kFlag,       &ViewOptions::scrollback},
    {"--pan",         Kind::kFlag,       &ViewOptions::pan},
    {"--lf",          Kind::kLf,         nullptr},
    {"--no-lf",       Kind::kNoLf,       nullptr},
    {"--shuffle",     Kind::kShuffle,    nullptr},
    {"--force",       Kind::kFlag,       &ViewOptions::force},
    {"--export",      Kind::kExport,     nullptr},
    {"--overwrite",   Kind::kOverwrite,  nullptr},
    {"--pixels",      Kind::kPixels,     nullptr},
    {"--font-width",  Kind::kFontWidth,  nullptr},
    {"--music",       Kind::kMusic,      nullptr},
    {"--music-wav",   Kind::kMusicWav,   nullptr},
    {"--play-tune",   Kind::kPlayTune,   nullptr},
    {"--modern",      Kind::kFlag,       &ViewOptions::modern},
};
// clang-format on

constexpr std::string_view kOptionList =
    "--help, --version, --check SCRIPT, --make-script DIR [SECONDS], --ice, --sauce, "
    "--baud=N, --scrollback, --pan, --lf, --no-lf, --shuffle[=SEED], --force, "
    "--music[=play|silent], --music-wav=FILE, --play-tune TUNE, --modern, --export=DIR, "
    "--overwrite, --pixels[=kitty|sixel|auto], --font-width=8|9";

bool IsOption(std::string_view word) { return word.starts_with("--"); }

// Decimal digits only, into `value`; false for anything else or a value past 32 bits.
bool ReadDecimal(std::string_view text, std::uint32_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && text.front() != '+';
}

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

class Parser {
 public:
  explicit Parser(ParsedCommandLine& out) : out_(out) {}

  // One source of words: the environment (`from_environment`) or the command line.
  void Parse(std::span<const std::string_view> words, bool from_environment) {
    for (std::size_t i = 0; i < words.size() && out_.error.empty(); ++i) {
      const std::string_view word = words[i];
      if (!IsOption(word)) {
        if (from_environment) {
          Fail("KORVELAN_OPTIONS holds \"" + SafeText(word) + "\", which is not an option");
        } else {
          out_.arguments.emplace_back(word);
        }
        continue;
      }
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(0, equals);
      const bool has_value = equals != std::string_view::npos;
      const std::string_view value = has_value ? word.substr(equals + 1) : std::string_view();
      const OptionRow* row = Find(name);
      if (row == nullptr) {
        Fail("unknown option " + SafeText(name) + (from_environment ? " in KORVELAN_OPTIONS" : "") +
             " (options: " + std::string(kOptionList) + ")");
        continue;
      }
      if (from_environment && row->kind != Kind::kFlag && row->kind != Kind::kBaud &&
          row->kind != Kind::kMusic && row->kind != Kind::kPixels &&
          row->kind != Kind::kFontWidth && row->kind != Kind::kLf && row->kind != Kind::kNoLf &&
          row->kind != Kind::kShuffle) {
        Fail(std::string(name) + " belongs on the command line, not in KORVELAN_OPTIONS");
        continue;
      }
      if ((row->kind == Kind::kFlag || row->kind == Kind::kOverwrite || row->kind == Kind::kLf ||
           row->kind == Kind::kNoLf) &&
          has_value) {
        Fail(std::string(name) + " takes no value");
        continue;
      }
      switch (row->kind) {
        case Kind::kFlag: out_.view.*(row->flag) = true; break;
        case Kind::kBaud:
          if (!has_value && i + 1 < words.size() && !IsOption(words[i + 1])) {
            Fail("--baud takes its value after \"=\", as in --baud=" + SafeText(words[i + 1]));
          } else {
            Baud(value);
          }
          break;
        case Kind::kPixels: Pixels(has_value, value); break;
        case Kind::kFontWidth:
          if (!has_value && i + 1 < words.size() && !IsOption(words[i + 1])) {
            Fail("--font-width takes its value after \"=\", as in --font-width=" +
                 SafeText(words[i + 1]));
          } else if (value == "8" || value == "9") {
            out_.view.font_width = static_cast<std::uint8_t>(value[0] - '0');
            if (!from_environment) font_width_given_ = true;
          } else {
            Fail("--font-width=N needs N of 8 or 9 pixels, not \"" + SafeText(value) + "\"");
          }
          break;
        case Kind::kMusic: Music(has_value, value); break;
        case Kind::kMusicWav:
          if (value.empty()) {
            Fail("--music-wav=FILE needs the name of the file to write");
            break;
          }
          out_.view.music_wav = value;
          // The strings' sound goes to the file instead of a player.
          if (out_.view.music == MusicMode::kOff || out_.view.music == MusicMode::kPlay) {
            out_.view.music = MusicMode::kSilent;
          }
          wav_ = true;
          break;
        case Kind::kPlayTune:
          SetTool(OptionAction::kPlayTune);
          if (!TakeValue(words, i, has_value, value, out_.play_tune)) {
            Fail("--play-tune needs a music string: --play-tune 'MF T160 L8 O2 CDEC'");
          }
          break;
        case Kind::kLf:
        case Kind::kNoLf:
          out_.view.lf_new_line = row->kind == Kind::kLf;
          out_.view.lf_chosen = true;
          break;
        case Kind::kShuffle: Shuffle(has_value, value); break;
        case Kind::kHelp:
        case Kind::kVersion:
          if (has_value) Fail(std::string(name) + " takes no value");
          (row->kind == Kind::kHelp ? help_ : version_) = true;
          break;
        case Kind::kCheck:
          SetTool(OptionAction::kCheck);
          if (!TakeValue(words, i, has_value, value, out_.check_script)) {
            Fail("--check needs the name of a slide script: --check SCRIPT");
          }
          break;
        case Kind::kExport:
          SetTool(OptionAction::kExport);
          if (!has_value && i + 1 < words.size() && !IsOption(words[i + 1])) {
            Fail("--export takes its folder after \"=\": --export=" + std::string(words[i + 1]));
          } else if (value.empty()) {
            Fail("--export needs a folder for the images: --export=DIR");
          }
          out_.export_dir = value;
          break;
        case Kind::kOverwrite: out_.overwrite = true; break;
        case Kind::kMakeScript:
          SetTool(OptionAction::kMakeScript);
          if (!TakeValue(words, i, has_value, value, out_.make_script_dir)) {
            Fail("--make-script needs a directory: --make-script DIR [SECONDS]");
          } else if (i + 1 < words.size() && !IsOption(words[i + 1])) {
            Seconds(words[++i]);
          }
          break;
      }
    }
  }

  void Finish() {
    if (out_.error.empty() && font_width_given_ && out_.view.pixels == PixelMode::kOff &&
        tool_ != OptionAction::kExport) {
      Fail("--font-width is an option of --export=DIR and --pixels");
    }
    if (!out_.error.empty()) {
      out_.action = OptionAction::kError;
    } else if (help_) {
      out_.action = OptionAction::kHelp;
    } else if (version_) {
      out_.action = OptionAction::kVersion;
    } else if (tool_ == OptionAction::kExport) {
      out_.action = tool_;
      if (wav_) {
        Fail(
            "--music-wav=FILE writes the sound of a show played on the terminal; --export=DIR "
            "plays no sound");
        out_.action = OptionAction::kError;
      } else if (out_.arguments.empty()) {
        Fail("--export=DIR needs the show to export: a SLIDEFILE");
        out_.action = OptionAction::kError;
      }
    } else if (out_.overwrite) {
      Fail("--overwrite is an option of --export=DIR");
      out_.action = OptionAction::kError;
    } else if (tool_ != OptionAction::kShow) {
      out_.action = tool_;
      if (!out_.arguments.empty()) {
        const char* tool = tool_ == OptionAction::kCheck        ? "--check"
                           : tool_ == OptionAction::kMakeScript ? "--make-script"
                                                                : "--play-tune";
        Fail(std::string(tool) + " takes no other arguments; \"" +
             SafeText(out_.arguments.front()) + "\" is left over");
        out_.action = OptionAction::kError;
      }
    }
  }

 private:
  static const OptionRow* Find(std::string_view name) {
    for (const OptionRow& row : kOptions) {
      if (row.name == name) return &row;
    }
    return nullptr;
  }

  void Fail(std::string message) {
    if (out_.error.empty()) out_.error = std::move(message);
  }

  void SetTool(OptionAction tool) {
    if (tool_ != OptionAction::kShow) {
      Fail("--check, --make-script, --play-tune and --export are given one at a time");
    }
    tool_ = tool;
  }

  // The option's value: after "=", else the next word, which must not be an option.
  static bool TakeValue(std::span<const std::string_view> words, std::size_t& i, bool has_value,
                        std::string_view value, std::string& into) {
    if (has_value) {
      into = value;
      return !value.empty();
    }
    if (i + 1 >= words.size() || IsOption(words[i + 1])) return false;
    into = words[++i];
    return true;
  }

  void Baud(std::string_view value) {
    std::uint32_t n = 0;
    if (!ReadDecimal(value, n) || n < kMinBaud || n > kMaxBaud) {
      Fail("--baud=N needs N from 300 to 1000000 bits per second, not \"" + SafeText(value) + "\"");
      return;
    }
    out_.view.baud = n;
  }

  void Shuffle(bool has_value, std::string_view value) {
    std::uint64_t seed = 0;
    if (has_value) {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
        Fail("--shuffle=SEED needs SEED as a decimal number up to 18446744073709551615, not \"" +
             std::string(value) + "\"");
        return;
      }
    }
    out_.shuffle = true;
    out_.shuffle_seed = has_value ? std::optional<std::uint64_t>(seed) : std::nullopt;
  }

  void Pixels(bool has_value, std::string_view value) {
    constexpr std::pair<std::string_view, PixelMode> kModes[] = {
        {"auto", PixelMode::kAuto}, {"kitty", PixelMode::kKitty}, {"sixel", PixelMode::kSixel}};
    if (!has_value) {
      out_.view.pixels = PixelMode::kAuto;
      return;
    }
    for (const auto& [name, mode] : kModes) {
      if (value == name) {
        out_.view.pixels = mode;
        return;
      }
    }
    Fail("--pixels takes kitty, sixel or auto, not \"" + SafeText(value) + "\"");
  }

  void Music(bool has_value, std::string_view value) {
    if (!has_value || value == "play") {
      // --music-wav writes the sound instead of playing it, whatever the order.
      if (!wav_) out_.view.music = MusicMode::kPlay;
    } else if (value == "silent") {
      out_.view.music = MusicMode::kSilent;
    } else {
      Fail("--music takes play or silent (--music=play, --music=silent), not \"" + SafeText(value) +
           "\"");
    }
  }

  void Seconds(std::string_view word) {
    std::uint32_t n = 0;
    if (!ReadDecimal(word, n) || n < 1 || n > 255) {
      Fail("--make-script DIR SECONDS needs SECONDS from 1 to 255, not \"" + SafeText(word) + "\"");
      return;
    }
    out_.make_script_seconds = static_cast<std::uint8_t>(n);
  }

  ParsedCommandLine& out_;
  bool help_ = false;
  bool version_ = false;
  bool font_width_given_ = false;  // on the command line
  bool wav_ = false;
  OptionAction tool_ = OptionAction::kShow;
};

}  // namespace

std::string_view OptionList() { return kOptionList; }

namespace {

ParsedCommandLine ParseWords(std::string_view environment, std::span<const std::string_view> args) {
  ParsedCommandLine out;
  Parser parser(out);
  const std::vector<std::string_view> env_words = SplitWords(environment);
  parser.Parse(env_words, true);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "-V")) {
    const std::string_view long_form[] = {args[0] == "-h" ? "--help" : "--version"};
    parser.Parse(long_form, false);
  } else {
    parser.Parse(args, false);
  }
  parser.Finish();
  return out;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::string_view environment,
                                   std::span<const std::string_view> args) {
  ParsedCommandLine out = ParseWords(environment, args);
  // A fault in the variable must not keep the help from the user who wants to mend it.
  if (out.action == OptionAction::kError && !environment.empty()) {
    ParsedCommandLine alone = ParseWords("", args);
    if (alone.action == OptionAction::kHelp || alone.action == OptionAction::kVersion) return alone;
  }
  return out;
}

}  // namespace korvelan

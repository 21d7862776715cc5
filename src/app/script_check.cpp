#include "app/script_check.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "app/playlist.h"
#include "app/script_file.h"
#include "app/settings.h"
#include "base/safe_text.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "text/strutil.h"

namespace korvelan {

namespace {

constexpr std::size_t kLineLimit = LongString::capacity();  // what a script line keeps
constexpr std::size_t kEntryLimit = EntryText::capacity();  // what a playlist entry keeps

bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// A script line in the report: at most its first 60 characters.
std::string Shown(std::string_view text) {
  return SafeText(text.substr(0, 60)) + (text.size() > 60 ? "..." : "");
}

std::string Seconds(std::uint32_t ms) {
  std::string out = std::to_string(ms / 1000);
  if (ms % 1000 != 0) out += "." + std::to_string(ms % 1000 + 1000).substr(1);
  return out + " s";
}

bool IsDirectory(std::string_view name) {
  std::uint8_t attributes = 0;
  const bool found = Dos().GetAttributes(name, attributes) == DosError::kNone;
  Dos().IoResult();
  return found && (attributes & kAttrDirectory) != 0;
}

// Why ApplyDelayLine left the pause as it was, by the same steps it takes.
std::string WhyDelayIgnored(std::string_view entry) {
  LongString work(entry);
  SplitFirstWord(work, ' ');
  const LongString word = TrimBoth(SplitFirstWord(work, ' ').view());
  if (word.empty()) return "no number after the first word and one blank";
  std::int16_t n = 0;
  if (!StrToInteger(word.view(), n)) return "\"" + SafeText(word.view()) + "\" is not a number";
  std::int32_t full = 0;
  ParseNumber(word.view(), full);
  std::string why = std::to_string(n) + " is outside 1-255";
  if (full != n) why = SafeText(word.view()) + " is read as its low 16 bits, " + why;
  return why;
}

class Checker {
 public:
  Checker(const HostPathFn& host_path, std::string& out) : host_path_(host_path), out_(out) {}

  int Run(std::string_view argument) {
    const ScriptName name = ScriptNameOf(ArgumentToDos(argument));
    const std::string stop = "the viewer would stop with \"ERROR : Can Not Find The File - " +
                             SafeText(name.dos.view()) + "\"";
    out_ += "Slide script " + SafeText(argument) + "\n";
    const ScriptPlace place = FindSlideScript(name);
    switch (place.how) {
      case ScriptFound::kNowhere: out_ += "  not found: " + stop + "\n"; return 1;
      case ScriptFound::kWholeName: break;
      case ScriptFound::kCutName:
        out_ += "  the whole name names nothing; the viewer takes its first 79 characters, " +
                SafeText(place.path) + "\n";
        break;
      case ScriptFound::kLocated:
        out_ +=
            "  not where its name says; found by searching the current directory, PATH "
            "and the drive\n";
        break;
    }
    std::unique_ptr<TextFile> script;
    if (OpenSlideScript(place, script) != DosError::kNone) {
      out_ += "  " + HostPath(place.path) + " cannot be opened: " + stop + "\n";
      return 1;
    }
    out_ += "  reads " + HostPath(place.path) + "\n";
    const bool regular = script->tally().regular_file;
    if (!regular) {
      out_ += "  not a regular file: read as it comes, at most " + Megabytes() +
              ", as the viewer reads it\n";
    }
    if (!ChangeToScriptDirectory(place)) {
      out_ += "  its directory cannot be entered: " + stop + "\n";
      return 1;
    }
    out_ += "  entries are looked up in " + HostPath(".") + "\n";

    ClearPlaylist(list_);
    LongString line;
    std::size_t number = 0;
    while (!script->Eof()) {
      script->ReadLine(line);
      ++number;
      if (!Line(number, line, script->tally().line_length)) break;
    }
    if (script->tally().byte_order_mark) {
      out_ += "  note: the script starts with a UTF-8 byte-order mark, which the viewer skips\n";
    }
    if (number == 0) out_ += "  the script is empty\n";
    Summary(*script);
    if (!regular) {
      out_ += "error: " + SafeText(argument) +
              " is not a regular file: what the show reads from it is what comes when it "
              "reads, so the check cannot vouch for it; give the show a regular file\n";
      return 1;
    }
    return pictures_ + programs_ > 0 ? 0 : 1;
  }

 private:
  static std::string Megabytes() {
    return std::to_string(TextFile::kStreamLimit >> 20) + " MB (" +
           std::to_string(TextFile::kStreamLimit) + " bytes)";
  }

  std::string HostPath(std::string_view dos_path) { return SafeText(host_path_(dos_path)); }

  void Say(std::size_t number, const LongString& text, const std::string& what) {
    out_ += "line " + std::to_string(number) + " \"" + Shown(text.view()) + "\": " + what + "\n";
  }

  // False when the reading ends at this line.
  bool Line(std::size_t number, const LongString& raw, std::uint64_t length) {
    if (length > kLineLimit) {
      out_ += "line " + std::to_string(number) + ": only the first 255 of its " +
              std::to_string(length) + " characters are read\n";
    }
    const ScriptLine line = ReadScriptLine(raw.view());
    const LineResult result = AddScriptLine(list_, line);
    if (result == LineResult::kNoMemory) {
      Say(number, line.text, "no memory is left for another entry: the reading ends here");
      return false;
    }
    switch (line.kind) {
      case LineKind::kRemark: Remark(number, line.text); break;
      case LineKind::kDelay: Delay(number, line.text); break;
      case LineKind::kFile:
        if (result == LineResult::kAppended) {
          Entry(number, line.text, *list_.LastAdded);
        } else {
          NotAnEntry(number, line);
        }
        break;
    }
    return true;
  }

  void NotAnEntry(std::size_t number, const ScriptLine& line) {
    const std::string_view word = line.word.view();
    if (word.empty()) {
      return Say(number, line.text, "not used: it starts with a blank, so its first word is empty");
    }
    const std::string kind = Contains(word, ".MXE") ? "music program " : "picture ";
    const std::string why = IsDirectory(word) ? "is a directory" : "missing";
    Say(number, line.text,
        kind + SafeText(word) + " " + why + " (" + HostPath(word) + "): not used");
  }

  void Entry(std::size_t number, const LongString& text, const SlideEntry& entry) {
    ++entries_;
    const std::string_view name = entry.Name();
    switch (ActionOf(entry)) {
      case EntryAction::kShowPicture:
        ++pictures_;
        return Say(number, text, "picture found: " + HostPath(name));
      case EntryAction::kRunProgram:
        ++programs_;
        return Say(number, text, "music program found: " + HostPath(name));
      case EntryAction::kNotAProgram:
        return Say(number, text,
                   "it holds \".MXE\", so the show takes " + HostPath(name) +
                       " for a music program, but runs only a regular file (not a link) whose "
                       "own name ends in \".MXE\": the show passes over it");
      case EntryAction::kMissing:
        return Say(number, text, SafeText(name) + " has gone: the show passes over it");
      case EntryAction::kApplyDelay: return Delay(number, text);
    }
  }

  void Delay(std::size_t number, const LongString& text) {
    ++entries_;
    ++delays_;
    const EntryText entry(text.view());
    std::string what = "DELAY line";
    LongString rest = text;
    const LongString word = TrimBoth(SplitFirstWord(rest, ' ').view());
    if (Contains(text.view(), ".ANS") || Contains(text.view(), ".MXE")) {
      what += " (it holds DELAY, so " +
              (word.empty() ? std::string("the file it names") : SafeText(word.view())) +
              " is never shown as a file)";
    }
    if (text.size() > kEntryLimit) what += ", kept to its first 80 characters";
    if (const std::optional<std::uint32_t> set = DelayOf(entry.view())) {
      pause_ms_ = *set;
      what += ": the pause after each picture becomes " + std::to_string(*set) + " ms (" +
              Seconds(*set) + ")";
    } else {
      what += ": ignored, " + WhyDelayIgnored(entry.view()) + "; the pause stays " +
              std::to_string(pause_ms_) + " ms";
    }
    Say(number, text, what);
  }

  void Remark(std::size_t number, const LongString& text) {
    if (text.empty()) return Say(number, text, "empty");
    LongString rest = text;
    const LongString word = TrimBoth(SplitFirstWord(rest, ' ').view());
    if (!word.empty() && FileExists(word.view())) {
      unused_files_.push_back(SafeText(word.view()));
      return Say(number, text,
                 "names the file " + HostPath(word.view()) +
                     ", but the line holds no \".ANS\" or \".MXE\", so the viewer does not use it");
    }
    Say(number, text, "remark (no DELAY, \".ANS\" or \".MXE\"): not used");
  }

  void Summary(TextFile& script) {
    const TextFile::Tally tally = script.tally();
    if (tally.stopped_at_limit) {
      out_ += "note: the reading stopped after " + Megabytes() +
              "; the viewer reads no more of a script that is not a regular file\n";
    } else if (script.Eof()) {
      const std::uint64_t rest = script.SkipRest();
      if (rest > 1) {
        out_ += "note: a Ctrl+Z ends the script; the " + std::to_string(rest - 1) +
                " bytes after it are not read\n";
      }
    }
    if (tally.bare_line_feeds > 0) {
      out_ += "warning: " + std::to_string(tally.bare_line_feeds) +
              " line ends are LF without CR. The viewer ends a line only at CR, so lines "
              "ended by LF alone run together into one. Give the script CR LF line ends, for "
              "example: sed -i 's/\\r*$/\\r/' SCRIPT\n";
    }
    if (!unused_files_.empty()) {
      std::string names;
      for (const std::string& n : unused_files_) names += (names.empty() ? "" : ", ") + n;
      out_ += "warning: not used, because their lines hold no \".ANS\" or \".MXE\": " + names +
              ". The viewer shows pictures named .ANS (plain text art shows as it is: rename "
              "it to .ANS) and runs programs named .MXE.\n";
    }
    if (entries_ == 0) {
      out_ +=
          "warning: no usable entry: the viewer would stop with \"ERROR : Can Not Find "
          "Any \".ANS\" Files\"\n";
    } else if (pictures_ + programs_ == 0) {
      out_ +=
          "warning: no picture or music program that plays: the show would start, but "
          "show nothing\n";
    }
    out_ += std::to_string(pictures_) + " picture(s), " + std::to_string(programs_) +
            " music program(s), " + std::to_string(delays_) + " DELAY line(s): " +
            (pictures_ + programs_ > 0 ? "the show plays\n" : "the show would show nothing\n");
  }

  const HostPathFn& host_path_;
  std::string& out_;
  Playlist list_;  // the script as the show would hold it
  std::uint32_t pause_ms_ = Settings{}.SlideDelayMs;
  int entries_ = 0;
  int pictures_ = 0;
  int programs_ = 0;
  int delays_ = 0;
  std::vector<std::string> unused_files_;
};

// --- Writing a script ---

// Art that the viewer does not show, named in the script's remarks so the user knows why.
// (Not .TXT: beside pictures that is mostly a slide script, the one being written included.)
constexpr std::string_view kOtherArt[] = {".ASC", ".NFO", ".DIZ", ".BIN", ".XB", ".PCB",
                                          ".ICE", ".ADF", ".IDF", ".TND", ".LIT"};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A remark must hold none of the words that would make its line an entry: their letters are
// broken with "?" (the line is upper-cased before it is looked at, so case does not help).
// The names in it are shown as messages show them (SafeText), so that no name can end the
// line early or send a control to the terminal the script is written to.
std::string Neutral(std::string text) {
  const std::string upper = Upper(text);
  for (const std::string_view word : {".ANS", ".MXE", "DELAY"}) {
    for (std::size_t at = upper.find(word); at != std::string::npos;
         at = upper.find(word, at + 1)) {
      text[at + (word == "DELAY" ? 1 : 0)] = '?';
    }
  }
  return text;
}

// Why a name that holds ".ANS" cannot be an entry of its own; empty when it can.
std::string_view WhyNotAnEntry(std::string_view name) {
  if (Contains(name, "DELAY")) return "the name would make the line a pause line";
  if (Contains(name, ".MXE")) return "the name would make the line a music program";
  if (Contains(name, " ")) return "the name holds a blank, and a line's first word is the file";
  if (!IsSafeText(name)) {
    return "the name holds a control character or a byte the terminal cannot show";
  }
  if (name.find('\\') != std::string_view::npos) {
    return "the name holds a backslash, which the viewer reads as a directory";
  }
  return {};
}

void Remarks(std::string_view heading, const std::vector<std::string>& names, std::string& out) {
  if (names.empty()) return;
  std::string line = "REM " + std::string(heading) + ":";
  for (const std::string& name : names) {
    if (line.size() + SafeText(name).size() > 76 && line.back() != ':') {
      out += Neutral(line) + "\r\n";
      line = "REM  ";
    }
    line += " " + SafeText(name);
  }
  out += Neutral(line) + "\r\n";
}

// --- ls -v order ---

int Order(unsigned char c) {
  if (c >= '0' && c <= '9') return 0;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return c;
  if (c == '~') return -1;
  return c + 256;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Version comparison: non-digit runs by Order, digit runs by value.
int CompareVersions(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    while ((i < a.size() && !IsDigit(a[i])) || (j < b.size() && !IsDigit(b[j]))) {
      const int ca = i >= a.size() ? 0 : Order(static_cast<unsigned char>(a[i]));
      const int cb = j >= b.size() ? 0 : Order(static_cast<unsigned char>(b[j]));
      if (ca != cb) return ca - cb;
      ++i;
      ++j;
    }
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    int first_diff = 0;
    while (i < a.size() && j < b.size() && IsDigit(a[i]) && IsDigit(b[j])) {
      if (first_diff == 0) first_diff = a[i] - b[j];
      ++i;
      ++j;
    }
    if (i < a.size() && IsDigit(a[i])) return 1;
    if (j < b.size() && IsDigit(b[j])) return -1;
    if (first_diff != 0) return first_diff;
  }
  return 0;
}

// The length of a name without its extensions (".ext" runs of a letter then letters and
// digits, at the end).
std::size_t PrefixLength(std::string_view s) {
  std::size_t prefix = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    prefix = ++i;
    while (i + 1 < s.size() && s[i] == '.' && (IsAlpha(s[i + 1]) || s[i + 1] == '~')) {
      for (i += 2; i < s.size() && (IsAlpha(s[i]) || IsDigit(s[i]) || s[i] == '~'); ++i) {
      }
    }
  }
  return prefix;
}

int CompareNames(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  if (a.empty() || b.empty()) return a.empty() ? -1 : 1;
  const bool a_dot = a.front() == '.';
  const bool b_dot = b.front() == '.';
  if (a_dot != b_dot) return a_dot ? -1 : 1;
  const std::size_t pa = PrefixLength(a);
  const std::size_t pb = PrefixLength(b);
  const int result = CompareVersions(a.substr(0, pa), b.substr(0, pb));
  if (result != 0 || (pa == a.size() && pb == b.size())) return result;
  return CompareVersions(a, b);
}

}  // namespace

bool VersionLess(std::string_view a, std::string_view b) {
  const int c = CompareNames(a, b);
  return c != 0 ? c < 0 : a < b;
}

int CheckScript(std::string_view argument, const HostPathFn& host_path, std::string& out) {
  return Checker(host_path, out).Run(argument);
}

int MakeScript(std::string_view dir_argument, std::optional<std::uint8_t> seconds, std::string& out,
               std::string& error) {
  Platform& dos = Dos();
  std::string dir = ArgumentToDos(dir_argument);
  if (!dir.empty() && !IsSeparator(dir.back()) && dir.back() != ':') dir += '\\';
  DirSearch search;
  DosError e = dos.FindFirst(dir + "*.*", kAttrHidden, search);
  dos.IoResult();
  if (e != DosError::kNone && e != DosError::kNoMoreFiles && e != DosError::kFileNotFound) {
    error = "no directory " + SafeText(dir_argument);
    return 1;
  }
  std::vector<std::string> pictures;
  std::vector<std::string> other_art;
  std::vector<std::string> hidden;
  std::vector<std::pair<std::string_view, std::string>> not_entries;
  for (; e == DosError::kNone; e = dos.FindNext(search), dos.IoResult()) {
    const std::string name = search.found.name.str();
    if ((search.found.attributes & kAttrHidden) != 0) {
      if (Contains(name, ".ANS")) hidden.push_back(name);
    } else if (Contains(name, ".ANS")) {
      const std::string_view why = WhyNotAnEntry(name);
      if (!why.empty()) {
        not_entries.emplace_back(why, name);
      } else if (FileExists(dir + name)) {
        pictures.push_back(name);
      }
    } else if (std::any_of(std::begin(kOtherArt), std::end(kOtherArt),
                           [&](std::string_view ext) { return EndsWith(name, ext); })) {
      other_art.push_back(name);
    }
  }
  if (pictures.empty()) {
    error = "no picture (a name with .ANS) in " + SafeText(dir_argument);
    return 1;
  }
  std::sort(pictures.begin(), pictures.end(), VersionLess);
  std::sort(other_art.begin(), other_art.end(), VersionLess);
  std::sort(hidden.begin(), hidden.end(), VersionLess);
  std::sort(not_entries.begin(), not_entries.end());
  // Names that differ only in case are one name to the viewer, which opens one file by it:
  // the name is listed once, and a remark says how many files it stands for.
  std::vector<std::string> twins;
  for (auto at = pictures.begin(); at != pictures.end();) {
    const auto last =
        std::find_if(at, pictures.end(), [&](const std::string& n) { return n != *at; });
    if (last - at > 1) twins.push_back(*at + " (" + std::to_string(last - at) + " files)");
    at = pictures.erase(at + 1, last);
  }
  if (seconds) out += "DELAY " + std::to_string(*seconds) + "\r\n";
  for (const std::string& name : pictures) out += name + "\r\n";
  Remarks(
      "one line for files whose names differ only in case, as the viewer opens one file by a name",
      twins, out);
  Remarks("left out, hidden (the name starts with a dot)", hidden, out);
  Remarks("left out, the viewer shows only ANSI pictures by name", other_art, out);
  for (std::size_t i = 0; i < not_entries.size();) {
    std::vector<std::string> names;
    const std::string_view why = not_entries[i].first;
    for (; i < not_entries.size() && not_entries[i].first == why; ++i) {
      names.push_back(not_entries[i].second);
    }
    Remarks("left out, " + std::string(why), names, out);
  }
  return 0;
}

}  // namespace korvelan

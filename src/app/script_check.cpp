#include "app/script_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/player.h"
#include "app/startup.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "text/locator.h"
#include "text/strutil.h"

namespace korvelan {

namespace {

constexpr std::size_t kLineLimit = LongString::capacity();  // what a script line keeps
constexpr std::size_t kEntryLimit = EntryText::capacity();  // what a playlist entry keeps
constexpr std::uint32_t kNoDelaySet = 1;  // a pause no DELAY line can give (n x 1000)

bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Text as the user sees it in the report: control bytes as ^X.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      out += '^';
      out += static_cast<char>(byte == 127 ? '?' : byte + 64);
    } else {
      out += c;
    }
  }
  return out;
}

// A script line in the report: at most its first 60 characters.
std::string Shown(std::string_view text) {
  return Printable(text.substr(0, 60)) + (text.size() > 60 ? "..." : "");
}

std::string Seconds(std::uint32_t ms) {
  std::string out = std::to_string(ms / 1000);
  if (ms % 1000 != 0) out += "." + std::to_string(ms % 1000 + 1000).substr(1);
  return out + " s";
}

// The script's bytes as the viewer's text reading splits them: CR ends a line, CR LF is
// one end, Ctrl+Z ends the file. Gives each line's full length and what the reading skips.
struct RawScript {
  std::vector<std::size_t> line_lengths;
  std::size_t bare_line_feeds = 0;
  std::size_t bytes_after_end = 0;  // after a Ctrl+Z
};

RawScript Split(std::string_view bytes) {
  RawScript raw;
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  raw.bytes_after_end = bytes.size() - end;
  std::size_t length = 0;
  bool open = false;
  for (std::size_t i = 0; i < end; ++i) {
    if (bytes[i] == '\r') {
      raw.line_lengths.push_back(length);
      length = 0;
      open = false;
      if (i + 1 < end && bytes[i + 1] == '\n') ++i;
      continue;
    }
    if (bytes[i] == '\n') ++raw.bare_line_feeds;
    ++length;
    open = true;
  }
  if (open) raw.line_lengths.push_back(length);
  return raw;
}

std::string ReadBytes(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  if (!StrToInteger(word.view(), n)) return "\"" + Printable(word.view()) + "\" is not a number";
  std::int32_t full = 0;
  ParseNumber(word.view(), full);
  std::string why = std::to_string(n) + " is outside 1-255";
  if (full != n) why = Printable(word.view()) + " is read as its low 16 bits, " + why;
  return why;
}

class Checker {
 public:
  Checker(const HostPathFn& host_path, std::string& out) : host_path_(host_path), out_(out) {}

  int Run(std::string_view argument) {
    const std::string name = Upper(ArgumentToDos(argument));
    out_ += "Slide script " + std::string(argument) + "\n";
    std::string located = name;
    if (!FileExists(name)) {
      located = LocateFile(name);
      if (located.empty()) {
        out_ += "  not found: the viewer would stop with \"ERROR : Can Not Find The File - " +
                name + "\"\n";
        return 1;
      }
      out_ +=
          "  not where its name says; found by searching the current directory, PATH "
          "and the drive\n";
    }
    Platform& dos = Dos();
    out_ += "  reads " + HostPath(located) + "\n";
    std::unique_ptr<TextFile> script;
    if (dos.OpenTextFile(located, script) != DosError::kNone) {
      dos.IoResult();
      out_ += "  cannot be opened: the viewer would stop with \"ERROR : Can Not Find The File - " +
              name + "\"\n";
      return 1;
    }
    std::string bytes = ReadBytes(HostPath(located));
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      out_ += "  starts with a UTF-8 byte-order mark, which the viewer skips\n";
      bytes.erase(0, 3);
    }
    const RawScript raw = Split(bytes);
    const PathString dir = StripTrailingBackslash(DirectoryOf(located).view());
    if (!dir.empty()) {
      const DrivePart part = SplitDrive(dir.view());
      if (part.drive != '\0') dos.ChangeDrive(part.drive);
      if (!part.rest.empty()) dos.ChangeDirectory(dir.view());
      dos.IoResult();
    }
    out_ += "  entries are looked up in " + HostPath(dos.CurrentDirectory().view()) + "\n";

    LongString line;
    std::size_t number = 0;
    while (!script->Eof()) {
      script->ReadLine(line);
      ++number;
      const std::size_t length =
          number <= raw.line_lengths.size() ? raw.line_lengths[number - 1] : line.size();
      Line(number, UpperString(line.view()), length);
    }
    if (number == 0) out_ += "  the script is empty\n";
    Summary(raw);
    return pictures_ + programs_ > 0 ? 0 : 1;
  }

 private:
  std::string HostPath(std::string_view dos_path) {
    return Printable(host_path_(Dos().ExpandPath(dos_path).view()));
  }

  void Say(std::size_t number, const LongString& text, const std::string& what) {
    out_ += "line " + std::to_string(number) + " \"" + Shown(text.view()) + "\": " + what + "\n";
  }

  void Line(std::size_t number, const LongString& text, std::size_t length) {
    const std::string_view view = text.view();
    if (length > kLineLimit) {
      out_ += "line " + std::to_string(number) + ": only the first 255 of its " +
              std::to_string(length) + " characters are read\n";
    }
    const bool is_delay = Contains(view, "DELAY");
    if (is_delay) return Delay(number, text);
    if (!Contains(view, ".MXE") && !Contains(view, ".ANS")) return Remark(number, text);
    LongString rest = text;
    const LongString word = TrimBoth(SplitFirstWord(rest, ' ').view());
    if (word.empty()) {
      return Say(number, text, "not used: it starts with a blank, so its first word is empty");
    }
    const bool music = Contains(word.view(), ".MXE");
    const std::string kind = music ? "music program " : "picture ";
    if (!FileExists(word.view())) {
      const std::string why = IsDirectory(word.view()) ? "is a directory" : "missing";
      return Say(
          number, text,
          kind + Printable(word.view()) + " " + why + " (" + HostPath(word.view()) + "): not used");
    }
    ++entries_;  // the playlist takes it, even when the show cannot play it
    if (word.size() > kEntryLimit && !FileExists(EntryText(word.view()).view())) {
      return Say(number, text,
                 kind + Printable(word.view()) +
                     " found, but the playlist keeps the first 80 characters "
                     "of a name, so the show passes over it");
    }
    (music ? programs_ : pictures_) += 1;
    Say(number, text, kind + "found: " + HostPath(word.view()));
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
              (word.empty() ? std::string("the file it names") : Printable(word.view())) +
              " is never shown as a file)";
    }
    if (text.size() > kEntryLimit) what += ", kept to its first 80 characters";
    const std::uint32_t before = TheSettings.SlideDelayMs;
    TheSettings.SlideDelayMs = kNoDelaySet;
    ApplyDelayLine(entry.view());
    const std::uint32_t set = TheSettings.SlideDelayMs;
    TheSettings.SlideDelayMs = before;
    if (set != kNoDelaySet) {
      pause_ms_ = set;
      what += ": the pause after each picture becomes " + std::to_string(set) + " ms (" +
              Seconds(set) + ")";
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
      unused_files_.push_back(Printable(word.view()));
      return Say(number, text,
                 "names the file " + HostPath(word.view()) +
                     ", but the line holds no \".ANS\" or \".MXE\", so the viewer does not use it");
    }
    Say(number, text, "remark (no DELAY, \".ANS\" or \".MXE\"): not used");
  }

  void Summary(const RawScript& raw) {
    if (raw.bytes_after_end > 1) {
      out_ += "note: a Ctrl+Z ends the script; the " + std::to_string(raw.bytes_after_end - 1) +
              " bytes after it are not read\n";
    }
    if (raw.bare_line_feeds > 0) {
      out_ += "warning: " + std::to_string(raw.bare_line_feeds) +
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
// A control byte in a name becomes "?" too, so that no name can end the line early.
std::string Neutral(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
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
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 32; })) {
    return "the name holds a control character";
  }
  if (name.size() > kEntryLimit) return "the name is longer than 80 characters";
  return {};
}

void Remarks(std::string_view heading, const std::vector<std::string>& names, std::string& out) {
  if (names.empty()) return;
  std::string line = "REM " + std::string(heading) + ":";
  for (const std::string& name : names) {
    if (line.size() + name.size() > 76 && line.back() != ':') {
      out += Neutral(line) + "\r\n";
      line = "REM  ";
    }
    line += " " + name;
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
  DosError e = dos.FindFirst(dir + "*.*", 0, search);
  dos.IoResult();
  if (e != DosError::kNone && e != DosError::kNoMoreFiles && e != DosError::kFileNotFound) {
    error = "no directory " + std::string(dir_argument);
    return 1;
  }
  std::vector<std::string> pictures;
  std::vector<std::string> other_art;
  std::vector<std::pair<std::string_view, std::string>> not_entries;
  for (; e == DosError::kNone; e = dos.FindNext(search), dos.IoResult()) {
    const std::string name = search.found.name.str();
    if (Contains(name, ".ANS")) {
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
    error = "no picture (a name with .ANS) in " + std::string(dir_argument);
    return 1;
  }
  std::sort(pictures.begin(), pictures.end(), VersionLess);
  std::sort(other_art.begin(), other_art.end(), VersionLess);
  std::sort(not_entries.begin(), not_entries.end());
  if (seconds) out += "DELAY " + std::to_string(*seconds) + "\r\n";
  for (const std::string& name : pictures) out += name + "\r\n";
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

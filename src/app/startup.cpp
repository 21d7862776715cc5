#include "app/startup.h"

#include <memory>
#include <string>
#include <vector>

#include "app/packs.h"
#include "app/player.h"
#include "app/playlist.h"
#include "app/prompts.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "text/locator.h"
#include "text/strutil.h"

namespace korvelan {

Settings TheSettings;

namespace {

constexpr std::string_view kUsageLines[] = {
    "KORVELAN " KORVELAN_VERSION " - ANSI Slide Show Viewer - (c) 2026 The KORVELAN Developers",
    "Usage   : KORVELAN slidefilename [Delay (1-255) /C ]\x07",
    "",
    "\"slidefilename\" is a TEXT file with the ANSI filenames you want to",
    "display, one file to a line.  This file can be created with any word",
    "processor  or text editor. OPTIONAL : Delay 1 -  255   /C = Continuous ",
    "",
    "EXAMPLE slidefile  :  ( Can be named anything you wish ) ",
    "",
    "#1FILE.ANS",
    "DELAY 1",
    "#2FILE.ANS",
    "MUSIC1.MXE",
    "#3FILE.ANS",
    "DELAY 4",
    "#4FILE.ANS",
    "#5FILE.ANS",
    "MUSIC2.MXE",
    "#6FILE.ANS",
    "DELAY 1",
    "etc.....",
};

[[noreturn]] void NotFound() {
  LongString message(kNotFoundMessage);
  message.Append(TheSettings.GivenFileName.view());
  AnyKeyPrompt(message.view(), true);
  ExitProgram();
}

// The directory the viewer started in, whole.
std::string StartDirectoryPath() {
  return TheSettings.StartDirectoryPath.empty() ? TheSettings.StartDirectory.str()
                                                : TheSettings.StartDirectoryPath;
}

// A relative name is opened relative to the directory the viewer started in, so that the
// change into the script's directory does not change which file is opened.
std::string OpenName(std::string_view name) {
  const DrivePart part = SplitDrive(name);
  if (!part.rest.empty() && IsSeparator(part.rest.front())) return std::string(name);
  std::string joined = StartDirectoryPath();
  if (joined.empty() || joined.back() != '\\') joined += '\\';
  joined += part.rest;
  return joined;
}

// The script's name as given, or where the search found it. The whole name is tried first;
// when it names nothing, its path-string form is looked for as it always is.
void FindScript() {
  if (FileExists(TheSettings.SlideFilePath)) {
    TheSettings.SlideFileName = std::string_view(TheSettings.SlideFilePath);
    return;
  }
  TheSettings.SlideFilePath = TheSettings.SlideFileName.str();
  if (!FileExists(TheSettings.SlideFileName.view())) {
    TheSettings.SlideFilePath = LocateFile(TheSettings.SlideFileName.view());
    TheSettings.SlideFileName = std::string_view(TheSettings.SlideFilePath);
  }
}

// Into the script's directory, so that the names in it are found from there. False when
// the change fails.
bool ChangeToScriptDirectory() {
  Platform& dos = Dos();
  const std::string_view dir =
      WithoutTrailingBackslash(WholeDirectoryOf(TheSettings.SlideFilePath));
  if (dir.empty()) return true;
  const DrivePart part = SplitDrive(dir);
  bool ok = true;
  if (part.drive != '\0') ok = dos.ChangeDrive(part.drive) == DosError::kNone;
  if (ok && !part.rest.empty()) ok = dos.ChangeDirectory(dir) == DosError::kNone;
  dos.IoResult();
  return ok;
}

// Capitals, a to z only, of a text however long.
std::string UpperWhole(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

}  // namespace

std::span<const std::string_view> UsageLines() { return kUsageLines; }

void ExitProgram() {
  Platform& dos = Dos();
  const std::string start = StartDirectoryPath();
  const DrivePart part = SplitDrive(start);
  if (part.drive != '\0') dos.ChangeDrive(part.drive);
  dos.ChangeDirectory(start);
  dos.IoResult();
  dos.Exit(0);
}

void ShowUsage() {
  ConsoleKit& kit = Dos().console();
  kit.SetTextAttr(7);
  kit.ClearWindow();
  kit.GotoXY(1, 24);
  for (const std::string_view line : kUsageLines) kit.WriteLine(line);
  Dos().Exit(1);
}

void ReadCommandLine() {
  for (const std::string& arg : Dos().Arguments()) {
    if (IsPositiveNumber(arg)) {
      std::int32_t value = 0;
      ParseNumber(arg, value);
      TheSettings.SlideDelayMs = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value));
    } else if (UpperString(arg).view().find("/C") != std::string_view::npos) {
      TheSettings.ContinuousMode = true;
    } else {
      TheSettings.SlideFileName = UpperString(arg).view();
      TheSettings.SlideFilePath = UpperWhole(arg);
      TheSettings.NameArguments.push_back(arg);
    }
  }
  TheSettings.GivenFileName = TheSettings.SlideFileName;
}

void KorvelanMain() {
  Platform& dos = Dos();
  // The console kit is up with the platform; then the video, the screen, the keyboard.
  VideoInit();
  ScreenInit();
  KeyboardInit();
  // A clear screen without a cursor, and the directory to come back to.
  HideCursor();
  dos.console().SetTextAttr(7);
  dos.console().ClearWindow();
  TheSettings.SlideFileName.Clear();
  TheSettings.SlideFilePath.clear();
  TheSettings.StartDirectory = dos.CurrentDirectory().view();
  TheSettings.StartDirectoryPath = dos.WholeCurrentDirectory();
  dos.SetHangupHandler(&ExitProgram);
  // The command line, or the usage screen when there is none.
  if (dos.Arguments().empty()) ShowUsage();
  TheSettings.NameArguments.clear();
  ReadCommandLine();
  // Pictures, folders and archives play as a show of their own; else the script, where it
  // was named or where the search finds it.
  const PackStart pack = BuildPackShow(TheSettings.NameArguments);
  if (pack == PackStart::kNotFound) NotFound();
  if (pack == PackStart::kShow) {
    if (ThePlaylist.Count <= 0) {
      AnyKeyPrompt(kNoEntriesMessage, true);
      ExitProgram();
    }
    PlayTheShow();
  }
  FindScript();
  if (TheSettings.SlideFilePath.empty()) NotFound();
  // From the script's own directory, the script into the playlist.
  const bool changed = ChangeToScriptDirectory();
  ClearPlaylist(ThePlaylist);
  std::unique_ptr<TextFile> script;
  if (!changed ||
      dos.OpenTextFile(OpenName(TheSettings.SlideFilePath), script) != DosError::kNone) {
    dos.IoResult();
    NotFound();
  }
  LoadSlideScript(*script);
  script.reset();
  if (ThePlaylist.Count <= 0) {
    AnyKeyPrompt(kNoEntriesMessage, true);
    ExitProgram();
  }
  PlayTheShow();
}

void PlayTheShow() {
  if (TheSettings.ShuffleSeed) ShufflePictures(ThePlaylist, *TheSettings.ShuffleSeed);
  // The title, the start prompt, the show and the closing prompt.
  DrawTitleBar(TheSettings.SlideFileName.view());
  StatusLine(kStartPrompt);
  WaitForKey();
  CloseRing(ThePlaylist);
  PlayShow();
  AnyKeyPrompt(kEndMessage, false);
  ExitProgram();
}

}  // namespace korvelan

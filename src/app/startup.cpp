#include "app/startup.h"

#include <memory>
#include <string>
#include <vector>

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

// A relative name is opened relative to the directory the viewer started in, so that the
// change into the script's directory does not change which file is opened.
LongString OpenName(std::string_view name) {
  const DrivePart part = SplitDrive(name);
  if (!part.rest.empty() && IsSeparator(part.rest.front())) return LongString(name);
  std::string joined(TheSettings.StartDirectory.view());
  if (joined.empty() || joined.back() != '\\') joined += '\\';
  joined += part.rest;
  return LongString(joined);
}

// Step 9: into the script's directory. False when the change fails.
bool ChangeToScriptDirectory() {
  Platform& dos = Dos();
  const PathString dir =
      StripTrailingBackslash(DirectoryOf(TheSettings.SlideFileName.view()).view());
  if (dir.empty()) return true;
  const DrivePart part = SplitDrive(dir.view());
  bool ok = true;
  if (part.drive != '\0') ok = dos.ChangeDrive(part.drive) == DosError::kNone;
  if (ok && !part.rest.empty()) ok = dos.ChangeDirectory(dir.view()) == DosError::kNone;
  dos.IoResult();
  return ok;
}

}  // namespace

std::span<const std::string_view> UsageLines() { return kUsageLines; }

void ExitProgram() {
  Platform& dos = Dos();
  const DrivePart part = SplitDrive(TheSettings.StartDirectory.view());
  if (part.drive != '\0') dos.ChangeDrive(part.drive);
  dos.ChangeDirectory(TheSettings.StartDirectory.view());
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
    }
  }
  TheSettings.GivenFileName = TheSettings.SlideFileName;
}

void KorvelanMain() {
  Platform& dos = Dos();
  // 1: the console kit is up with the platform; then the video, the screen, the keyboard.
  VideoInit();
  ScreenInit();
  KeyboardInit();
  // 2, 3
  HideCursor();
  dos.console().SetTextAttr(7);
  dos.console().ClearWindow();
  TheSettings.SlideFileName.Clear();
  TheSettings.StartDirectory = dos.CurrentDirectory().view();
  dos.SetHangupHandler(&ExitProgram);
  // 4 to 6
  if (dos.Arguments().empty()) ShowUsage();
  ReadCommandLine();
  // 7, 8
  if (!FileExists(TheSettings.SlideFileName.view())) {
    TheSettings.SlideFileName = LocateFile(TheSettings.SlideFileName.view());
  }
  if (TheSettings.SlideFileName.empty()) NotFound();
  // 9, 10
  const bool changed = ChangeToScriptDirectory();
  ClearPlaylist(ThePlaylist);
  std::unique_ptr<TextFile> script;
  if (!changed || dos.OpenTextFile(OpenName(TheSettings.SlideFileName.view()).view(), script) !=
                      DosError::kNone) {
    dos.IoResult();
    NotFound();
  }
  // 11, 12
  LoadSlideScript(*script);
  script.reset();
  if (ThePlaylist.Count <= 0) {
    AnyKeyPrompt(kNoEntriesMessage, true);
    ExitProgram();
  }
  // 13 to 17
  DrawTitleBar(TheSettings.SlideFileName.view());
  StatusLine(kStartPrompt);
  WaitForKey();
  CloseRing(ThePlaylist);
  PlayShow();
  AnyKeyPrompt(kEndMessage, false);
  ExitProgram();
}

}  // namespace korvelan

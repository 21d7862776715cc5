#include "app/startup.h"

#include <memory>
#include <string>
#include <vector>

#include "app/packs.h"
#include "app/player.h"
#include "app/playlist.h"
#include "app/prompts.h"
#include "app/script_file.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "text/strutil.h"

namespace korvelan {

namespace {

constexpr std::string_view kUsageLines[] = {
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the banner joins the version in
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

// The script's name as given, or where the search found it.
ScriptPlace FindScript() {
  ScriptPlace place = FindSlideScript({TheSettings.SlideFileName, TheSettings.SlideFilePath});
  TheSettings.SlideFilePath = place.path;
  TheSettings.SlideFileName = std::string_view(TheSettings.SlideFilePath);
  return place;
}

}  // namespace

std::span<const std::string_view> UsageLines() { return kUsageLines; }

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
      const ScriptName name = ScriptNameOf(arg);
      TheSettings.SlideFileName = name.dos;
      TheSettings.SlideFilePath = name.whole;
      TheSettings.NameArguments.push_back(arg);
    }
  }
  TheSettings.GivenFileName = TheSettings.SlideFileName;
}

void RememberStartDirectory() {
  Platform& dos = Dos();
  TheSettings.SlideFileName.Clear();
  TheSettings.SlideFilePath.clear();
  TheSettings.StartDirectory = dos.CurrentDirectory().view();
  TheSettings.StartDirectoryPath = dos.WholeCurrentDirectory();
}

ShowLoad LoadShow(FolderListing folders) {
  TheSettings.NameArguments.clear();
  ReadCommandLine();
  // Pictures, folders and archives play as a show of their own; else the script, where it
  // was named or where the search finds it.
  switch (BuildPackShow(TheSettings.NameArguments, folders)) {
    case PackStart::kNotFound: return ShowLoad::kNotFound;
    case PackStart::kShow: return ThePlaylist.Count <= 0 ? ShowLoad::kNoEntries : ShowLoad::kLoaded;
    case PackStart::kShowListing: return ShowLoad::kLoaded;
    case PackStart::kScript: break;
  }
  const ScriptPlace place = FindScript();
  if (place.how == ScriptFound::kNowhere) return ShowLoad::kNotFound;
  // The file tested is opened before the change into its directory, so that a relative
  // name is opened relative to the directory the viewer started in; then, from the script's
  // own directory, the script into the playlist.
  ClearPlaylist(ThePlaylist);
  std::unique_ptr<TextFile> script;
  const bool opened = OpenSlideScript(place, script) == DosError::kNone;
  if (!ChangeToScriptDirectory(place) || !opened) return ShowLoad::kNotFound;
  LoadSlideScript(*script);
  script.reset();
  return ThePlaylist.Count <= 0 ? ShowLoad::kNoEntries : ShowLoad::kLoaded;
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
  RememberStartDirectory();
  dos.SetHangupHandler(&ExitProgram);
  // The command line, or the usage screen when there is none.
  if (dos.Arguments().empty()) ShowUsage();
  // A folder's listing goes on while the start prompt waits.
  switch (LoadShow(FolderListing::kRestWhileThePromptWaits)) {
    case ShowLoad::kNotFound: NotFound();
    case ShowLoad::kNoEntries: AnyKeyPrompt(kNoEntriesMessage, true); ExitProgram();
    case ShowLoad::kLoaded: break;
  }
  PlayTheShow();
}

void PlayTheShow() {
  // The title, the start prompt, the show and the closing prompt.
  DrawTitleBar(TheSettings.SlideFileName.view());
  StatusLine(kStartPrompt);
  WaitForKey();
  // The pictures of a folder still being listed, once it is.
  FinishPackShow();
  if (ThePlaylist.Count <= 0) {  // no memory was left for the first of them
    AnyKeyPrompt(kNoEntriesMessage, true);
    ExitProgram();
  }
  if (TheSettings.ShuffleSeed) ShufflePictures(ThePlaylist, *TheSettings.ShuffleSeed);
  CloseRing(ThePlaylist);
  PlayShow();
  AnyKeyPrompt(kEndMessage, false);
  ExitProgram();
}

}  // namespace korvelan

// korvelan: the slide-show viewer. The port's options are sorted out here, before the
// platform starts: the viewer's own code sees the other arguments only.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/export_show.h"
#include "app/options.h"
#include "app/packs.h"
#include "app/script_check.h"
#include "app/startup.h"
#include "base/safe_text.h"
#include "platform/dos_path.h"
#include "platform/host/deflate.h"
#include "platform/host/export_host.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_tools.h"
#include "platform/host/play_tune.h"
#include "platform/host/vga_font.h"
#include "platform/view_options.h"

namespace {

// Every line of the help fits a terminal of 80 columns.
constexpr const char kHelpHead[] =
    "Usage: korvelan [OPTIONS] SLIDEFILE [DELAY_MS] [/C]\n"
    "  SLIDEFILE's lines must end in CR LF: a file with LF alone reads as one line\n"
    "            (korvelan --check SLIDEFILE says how the viewer reads a script).\n"
    "  DELAY_MS  is milliseconds: 3000 is 3 s (a DELAY line counts seconds).\n"
    "  Keys      ESC ends the show; any other key pauses it.\n"
    "\n";

constexpr const char kHelpBody[] =
    "\n"
    "SLIDEFILE may also be pictures, folders or art packs (ZIP, 7z, RAR, LHA, TAR):\n"
    "they play as a show of their pictures (.ANS .ICE .ASC .NFO .DIZ .AMS .ANSI), a\n"
    "folder's FILE_ID.DIZ and .NFO files first, then its subfolders; no program in\n"
    "them is run.\n"
    "\n"
    "Plays the ANSI pictures (.ANS) and music programs (.MXE) that the slide script\n"
    "SLIDEFILE lists, one to a line; a line \"DELAY n\" sets the pause after each\n"
    "picture to n seconds (1-255). DELAY_MS sets the starting pause in milliseconds\n"
    "(default 2000); an argument containing /C repeats the show until ESC.\n"
    "\n"
    "Keys: ESC ends the show; any other key pauses it; in pause mode the arrow keys\n"
    "step through the pictures and SPACE resumes.\n"
    "\n"
    "Options (an argument starting with -- is always an option; KORVELAN_OPTIONS\n"
    "holds options applied before the command line's):\n"
    "  --help, -h          show this text (-h and -V only when they stand alone)\n"
    "  --version, -V       show the version\n"
    "  --check SCRIPT      say line by line how the viewer reads SCRIPT (for a folder\n"
    "                      or an archive: what plays and what is passed over); exit 0\n"
    "                      when the show would play something\n"
    "  --make-script DIR [SECONDS]\n"
    "                      write a slide script of the .ANS pictures in DIR to\n"
    "                      standard output (CR LF line ends; a DELAY line first\n"
    "                      when SECONDS is given)\n"
    "  --ice               attribute bit 7 selects a bright background; nothing\n"
    "                      blinks\n"
    "  --sauce             read each picture's SAUCE record: iCE colours where it\n"
    "                      asks for them, its title, author, group and date in the\n"
    "                      window title\n"
    "  --baud=N            draw a picture as it came over a modem: N bits/s\n"
    "                      (300-1000000)\n"
    "  --scrollback        keep the rows a picture scrolls off; in pause mode PgUp,\n"
    "                      PgDn, Home and End look over the whole picture\n"
    "  --pan               in the pause after a tall picture, pan from its top to\n"
    "                      its end\n"
    "  --lf                a bare LF in a picture also returns to column 1\n"
    "  --force             draw even when TERM is \"dumb\"\n"
    "  --no-lf             never so, not even for text art with LF line ends in a\n"
    "                      pack\n"
    "  --shuffle[=SEED]    play the pictures in an order made at start (the same\n"
    "                      SEED gives the same order everywhere; DELAY lines and\n"
    "                      music programs keep their places; with /C every round\n"
    "                      keeps that order)\n"
    "  --modern            also the colours of today's art: 24-bit and xterm colours\n"
    "  --music[=play|silent]\n"
    "                      take the music strings out of the pictures and play them\n"
    "                      (on a Linux console's speaker, else through pw-play,\n"
    "                      pacat, aplay or the command in KORVELAN_AUDIO); silent\n"
    "                      keeps their timing only\n"
    "  --music-wav=FILE    write the pictures' music into the WAV file FILE (no\n"
    "                      sound)\n"
    "  --play-tune TUNE    play the music string TUNE (as 'MF T160 L8 O2 CDEC') and\n"
    "                      exit\n"
    "  --export=DIR        play the show without a terminal and write each picture as\n"
    "                      DIR/NAME.png (its whole height), and DIR/NAME.gif when it\n"
    "                      blinks or, with --baud, of its drawing; no pauses, keys or\n"
    "                      music\n"
    "  --overwrite         with --export: replace images that exist (else they are\n"
    "                      kept)\n"
    "  --pixels[=kitty|sixel|auto]\n"
    "                      draw the screen as VGA pixels in a terminal that shows\n"
    "                      images (the Kitty graphics protocol or sixel)\n"
    "  --font-width=8|9    with --export or --pixels: cells 8 or 9 pixels wide\n"
    "                      (default 9, as the VGA)\n"
    "\n"
    "The demo show, installed with the viewer:\n";

// Columns a UTF-8 line takes: one a character (the help holds no wide ones).
std::size_t ColumnsOf(std::string_view line) {
  std::size_t n = 0;
  for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void PrintHelp() {
  std::fputs(kHelpHead, stdout);
  // The usage screen as plain lines (without its bell), then the details and the options.
  for (const std::string_view line : korvelan::UsageLines()) {
    const std::string_view text = line.substr(0, line.find('\x07'));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fputs(kHelpBody, stdout);
  std::string demo = korvelan::SafeText(korvelan::InstalledDemoDirectory());
  if (demo.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") !=
      std::string::npos) {
    demo = "'" + demo + "'";  // as a shell takes it; a folder name with a quote is not expected
  }
  // One line where it fits 80 columns; a deep install folder takes a line of its own.
  const std::string one_line = "  cd " + demo + " && korvelan SHOW.TXT";
  if (ColumnsOf(one_line) <= 80) {
    std::printf("%s\n", one_line.c_str());
  } else {
    std::printf("  cd %s\n  korvelan SHOW.TXT\n", demo.c_str());
  }
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "korvelan: %s\n", message.c_str());
  return 1;
}

int RunTool(const korvelan::ParsedCommandLine& parsed) {
  korvelan::FilesOnlyPlatform files;
  korvelan::InstallPlatform(&files);
  std::string out;
  std::string error;
  int code = 0;
  const bool check = parsed.action == korvelan::OptionAction::kCheck;
  if (check && korvelan::NamesPack(parsed.check_script)) {
    code = korvelan::CheckPack(parsed.check_script, out, {parsed.shuffle, parsed.shuffle_seed});
  } else if (check && korvelan::NamesPicture(parsed.check_script)) {
    code = korvelan::CheckPicture(parsed.check_script, out);
  } else if (check) {
    code = korvelan::CheckScript(
        parsed.check_script, [&](std::string_view dos) { return files.HostPath(dos); }, out);
  } else {
    code = korvelan::MakeScript(parsed.make_script_dir, parsed.make_script_seconds, out, error);
    // The script names the pictures by their own names: it plays only from their folder.
    const std::string dir = files.HostPath(korvelan::ArgumentToDos(parsed.make_script_dir));
    const std::string elsewhere = code == 0 ? korvelan::OutputFolderElsewhere(dir) : "";
    if (!elsewhere.empty()) {
      error = "the script names the pictures of " + parsed.make_script_dir +
              " by their names alone: move it into " + parsed.make_script_dir +
              " (it is being written in " + elsewhere + ", where it would play nothing)";
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (!error.empty()) Fail(error);
  korvelan::InstallPlatform(nullptr);
  return code;
}

// The viewer's own arguments, as the host gave them, behind the program's name.
std::vector<char*> ViewerArgv(char* program, const korvelan::ParsedCommandLine& parsed) {
  std::vector<char*> viewer_argv{program};
  for (const std::string& arg : parsed.arguments)
    viewer_argv.push_back(const_cast<char*>(arg.c_str()));
  viewer_argv.push_back(nullptr);
  return viewer_argv;
}

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The show's pictures as images: no terminal is opened and TERM is not looked at.
int RunExport(char* program, const korvelan::ParsedCommandLine& parsed) {
  const korvelan::FontLoad font = korvelan::LoadVgaFont();
  if (!font.font) return Fail(korvelan::SafeText(font.error));
  std::string error;
  if (!korvelan::PrepareExportFolder(parsed.export_dir, error)) {
    return Fail(korvelan::SafeText(error));
  }
  korvelan::TheViewOptions = parsed.view;
  std::vector<char*> viewer_argv = ViewerArgv(program, parsed);
  static korvelan::ExportPlatform platform(static_cast<int>(viewer_argv.size()) - 1,
                                           viewer_argv.data(),
                                           {.dir = parsed.export_dir,
                                            .font_width = parsed.view.font_width,
                                            .overwrite = parsed.overwrite,
                                            .view = parsed.view},
                                           *font.font);
  korvelan::InstallPlatform(&platform);
  korvelan::ExportTally tally;
  const korvelan::ShowLoad load = korvelan::ExportShow(tally);
  // The script named as the show took it: the last argument that is neither a number nor
  // holds "/C" (so `show.txt 0` names 0, as the show's own message does).
  const std::vector<std::string>& names = korvelan::TheSettings.NameArguments;
  const std::string script = names.empty() ? "" : korvelan::SafeText(names.back());
  switch (load) {
    case korvelan::ShowLoad::kNotFound:
      if (script.empty()) return Fail("the command line names no slide script");
      return Fail("cannot find the slide script " + script);
    case korvelan::ShowLoad::kNoEntries:
      return Fail("the slide script " + script + " lists no entries");
    case korvelan::ShowLoad::kLoaded: break;
  }
  platform.Finish();
  std::string summary = Plural(platform.pictures_written(), "picture", "pictures") + " of " +
                        std::to_string(tally.pictures) + " written to " +
                        korvelan::SafeText(parsed.export_dir) + " (" +
                        Plural(platform.images_written(), "image", "images") + ")";
  if (tally.programs_not_run > 0) {
    summary +=
        "; " + Plural(tally.programs_not_run, "music program", "music programs") + " not run";
  }
  if (tally.missing > 0)
    summary += "; " + Plural(tally.missing, "entry names", "entries name") + " no file";
  std::printf("korvelan: %s\n", summary.c_str());
  std::fflush(stdout);
  return platform.failed() ? 1 : 0;
}

// The character set of the user's terminal, as the locale variables name it.
korvelan::Charset LocaleCharset() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return korvelan::CharsetOfLocale(value);
  }
  return korvelan::CharsetOfLocale("");
}

bool TerminalSaysDumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

}  // namespace

int main(int argc, char** argv) {
  korvelan::MessageCharset() = LocaleCharset();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const char* environment = std::getenv("KORVELAN_OPTIONS");
  const korvelan::ParsedCommandLine parsed =
      korvelan::ParseCommandLine(environment != nullptr ? environment : "", args);
  const bool uses_files = parsed.action != korvelan::OptionAction::kError &&
                          parsed.action != korvelan::OptionAction::kHelp &&
                          parsed.action != korvelan::OptionAction::kVersion &&
                          parsed.action != korvelan::OptionAction::kPlayTune;
  if (uses_files) {
    if (const std::string why = korvelan::DescriptorShortage(); !why.empty()) return Fail(why);
    if (const std::string why = korvelan::StartDirectoryTooDeep(); !why.empty()) return Fail(why);
  }
  switch (parsed.action) {
    case korvelan::OptionAction::kError: return Fail(parsed.error);
    case korvelan::OptionAction::kHelp: PrintHelp(); return 0;
    case korvelan::OptionAction::kVersion: std::printf("korvelan %s\n", KORVELAN_VERSION); return 0;
    case korvelan::OptionAction::kCheck:
    case korvelan::OptionAction::kMakeScript: return RunTool(parsed);
    case korvelan::OptionAction::kExport: return RunExport(argv[0], parsed);
    case korvelan::OptionAction::kPlayTune: {
      std::string message;
      const int code = korvelan::PlayTune(parsed.play_tune, parsed.view.music_wav, message);
      if (!message.empty()) Fail(message);
      return code;
    }
    case korvelan::OptionAction::kShow: break;
  }
  if (TerminalSaysDumb() && !parsed.view.force && korvelan::SessionHasTerminal()) {
    return Fail("TERM is \"dumb\": this terminal cannot show the screen (--force draws anyway)");
  }
  std::optional<korvelan::Font> pixel_font;
  if (parsed.view.pixels != korvelan::PixelMode::kOff) {
    korvelan::FontLoad load = korvelan::LoadVgaFont();
    if (!load.font) return Fail(load.error);
    pixel_font = load.font;
  }
  korvelan::TheViewOptions = parsed.view;
  if (parsed.shuffle) {
    // Without a seed, one of the moment; with one, the same order on every machine.
    std::uint64_t seed = 0;
    if (parsed.shuffle_seed) {
      seed = *parsed.shuffle_seed;
    } else {
      std::random_device device;
      seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    korvelan::TheSettings.ShuffleSeed = seed;
  }
  // The viewer's code sees the arguments that are not options, as the host gave them.
  std::vector<char*> viewer_argv = ViewerArgv(argv[0], parsed);
  static korvelan::HostPlatform platform(static_cast<int>(viewer_argv.size()) - 1,
                                         viewer_argv.data());
  if (pixel_font) {
    platform.UsePixels(parsed.view.pixels, *pixel_font, parsed.view.font_width,
                       korvelan::ZlibDeflate);
  }
  korvelan::InstallPlatform(&platform);
  korvelan::KorvelanMain();
}

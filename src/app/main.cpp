// korvelan: the slide-show viewer.
#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "platform/host/host_platform.h"
#include "platform/view_options.h"

namespace {

constexpr const char kHelp[] =
    "\n"
    "Usage: korvelan SLIDEFILE [DELAY_MS] [/C]\n"
    "\n"
    "Plays the ANSI pictures (.ANS) and music programs (.MXE) that the slide script\n"
    "SLIDEFILE lists, one to a line; a line \"DELAY n\" sets the pause after each picture\n"
    "to n seconds (1-255). DELAY_MS sets the starting pause in milliseconds (default 2000);\n"
    "an argument containing /C repeats the show until ESC.\n"
    "\n"
    "Keys: ESC ends the show; any other key pauses it; in pause mode the arrow keys step\n"
    "through the pictures and SPACE resumes.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    // The usage screen as plain lines (without its bell), then the options.
    for (const std::string_view line : korvelan::UsageLines()) {
      const std::string_view text = line.substr(0, line.find('\x07'));
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputc('\n', stdout);
    }
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("korvelan %s\n", KORVELAN_VERSION);
    return 0;
  }
  // The port's options are taken out; the rest are the show's own arguments.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (!korvelan::ApplyViewOption(argv[i], korvelan::TheViewOptions)) argv[kept++] = argv[i];
  }
  argc = kept;
  static korvelan::HostPlatform platform(argc, argv);
  korvelan::InstallPlatform(&platform);
  korvelan::KorvelanMain();
}

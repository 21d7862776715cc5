// A test program that runs children through the real runner on the real host platform:
// each argument is "S:command" (through the command interpreter) or "D:command" (direct).
// The results go on row 25 as "R: n n ...", so the test reads them off the screen along
// with what the children drew.
#include <string>

#include "platform/host/host_platform.h"
#include "runner/runner.h"

int main(int argc, char** argv) {
  static korvelan::HostPlatform platform(1, argv);
  korvelan::InstallPlatform(&platform);
  std::string results = "R:";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool shell = arg.rfind("S:", 0) == 0;
    results += " " + std::to_string(korvelan::RunProgram(arg.substr(2), shell, nullptr));
  }
  results += " END";
  platform.console().FastWrite(results, 25, 1, 0x07);
  platform.Exit(0);
}

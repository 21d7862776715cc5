// korvelan-cmd: the command interpreter that COMSPEC names by default. It knows what the
// viewer asks of it ("/C TYPE file") and a few internal commands; anything else it answers
// as DOS does. File names resolve as the DOS file services resolve them.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/cmd_line.h"
#include "platform/dos_path.h"
#include "platform/host/host_paths.h"
#include "platform/host/unique_fd.h"

namespace {

void Say(std::string_view text) {
  std::string line(text);
  line += "\r\n";  // the console is raw: no line-end translation
  (void)::write(STDOUT_FILENO, line.data(), line.size());
}

// TYPE: the file's bytes up to, not including, its first Ctrl+Z.
int Type(const std::string& name) {
  if (name.empty()) {
    Say("Required parameter missing");
    return 1;
  }
  korvelan::HostPaths files;
  if (const char* hint = std::getenv(korvelan::HostPaths::kSpellingVariable)) {
    files.SetSpellingHint(hint);
  }
  std::string host;
  if (files.ResolveExisting(name, host) != korvelan::DosError::kNone) {
    Say("File not found - " + name);
    return 1;
  }
  korvelan::UniqueFd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) {
    const bool denied = errno == EISDIR || errno == EACCES || errno == EPERM;
    Say((denied ? "Access denied - " : "File not found - ") + name);
    return 1;
  }
  ::fcntl(fd.get(), F_SETFL, 0);  // opened without blocking on a FIFO's writer; read blocking
  std::array<char, 65536> buf{};
  for (;;) {
    const ssize_t n =
        korvelan::RetryOnEintr([&] { return ::read(fd.get(), buf.data(), buf.size()); });
    if (n < 0 && errno == EISDIR) {
      Say("Access denied - " + name);
      return 1;
    }
    if (n <= 0) return 0;
    const std::string_view chunk(buf.data(), static_cast<std::size_t>(n));
    const std::size_t stop = chunk.find('\x1a');
    if (!korvelan::WriteAll(STDOUT_FILENO, chunk.substr(0, stop))) return 1;
    if (stop != std::string_view::npos) return 0;
  }
}

int RunCommand(std::string_view line, bool& exit_requested) {
  const korvelan::CommandLine command = korvelan::ParseCommandLine(line);
  const std::string& verb = command.verb;
  const std::string& rest = command.rest;
  if (verb.empty()) return 0;
  if (verb == "TYPE") return Type(command.argument);
  if (verb == "ECHO") {
    Say(rest);
    return 0;
  }
  if (verb == "CLS") {
    (void)::write(STDOUT_FILENO, "\x1b[2J", 4);
    return 0;
  }
  if (verb == "VER") {
    Say("KORVELAN command interpreter " KORVELAN_VERSION);
    return 0;
  }
  if (verb == "EXIT") {
    exit_requested = true;
    return 0;
  }
  if (verb == "REM") return 0;
  Say("Bad command or file name");
  return 1;
}

}  // namespace

constexpr const char kHelp[] =
    "Usage: korvelan-cmd /C COMMAND\n"
    "       korvelan-cmd            (one command a line from standard input, until EXIT)\n"
    "       korvelan-cmd --version\n"
    "\n"
    "The command interpreter that korvelan runs to show each picture (\"/C TYPE picture\")\n"
    "when COMSPEC names no other. Commands: TYPE file (up to its first Ctrl+Z), ECHO text,\n"
    "CLS, VER, REM, EXIT; anything else is \"Bad command or file name\". File names are\n"
    "found as korvelan finds them: C:\\ is the host's root, case does not matter.\n"
    "See korvelan-cmd(1).\n";

// One line of standard input without its LF; false at the end of input. Read a byte at a time
// so that nothing past the line is taken from a pipe that another program shares.
bool ReadLine(std::string& line) {
  line.clear();
  char c = 0;
  for (;;) {
    const ssize_t n = korvelan::RetryOnEintr([&] { return ::read(STDIN_FILENO, &c, 1); });
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line += c;
  }
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 &&
      (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "-V")) {
    std::fputs("korvelan-cmd " KORVELAN_VERSION "\n", stdout);
    return 0;
  }
  const std::string tail = korvelan::JoinedTail(std::vector<std::string>(argv + 1, argv + argc));
  bool exit_requested = false;
  if (const auto command = korvelan::RunOnceCommand(tail)) {
    return RunCommand(*command, exit_requested);
  }
  // Without /C: an interactive interpreter, one command a line, until EXIT or end of input.
  Say("KORVELAN command interpreter " KORVELAN_VERSION);
  std::string line;
  int status = 0;
  while (!exit_requested) {
    (void)::write(STDOUT_FILENO, "C> ", 3);
    if (!ReadLine(line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    status = RunCommand(line, exit_requested);
  }
  return status;
}

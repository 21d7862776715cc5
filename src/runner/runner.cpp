#include "runner/runner.h"

#include <string>

#include "base/short_string.h"
#include "platform/platform.h"
#include "runner/environ.h"

namespace korvelan {

std::uint16_t MinReleaseBytes = 20000;

bool ResizeProgramBlock(std::uint16_t paragraphs) { return Dos().ResizeProgramBlockTo(paragraphs); }

std::int16_t RunProgram(std::string_view command_in, bool useShell, UserRoutine userRoutine) {
  Platform& dos = Dos();
  MemoryModel& memory = dos.memory();
  // The texts are passed whole: load-and-execute keeps what DOS would, and a name of a real
  // file whole.
  const std::string command(command_in);

  const std::uint16_t block_size = memory.block_paragraphs;
  const std::uint32_t free_bytes = memory.heap_end.Linear() - memory.heap_top.Linear();
  // Less than one free paragraph would make the count -1; then nothing is given back.
  const std::uint16_t release =
      free_bytes < 16 ? 0 : static_cast<std::uint16_t>((free_bytes >> 4) - 1);
  const auto new_size = static_cast<std::uint16_t>(block_size - release);

  if (release != 0 && release < (MinReleaseBytes >> 4)) return kRunTooLittleMemory;
  if (!ResizeProgramBlock(new_size)) return kRunShrinkRefused;

  const FarPtr saved_heap_end = memory.heap_end;
  memory.heap_end = memory.heap_top;

  if (command.empty()) useShell = true;
  std::string program;
  std::string parameters;
  if (useShell) {
    program = GetEnvValue("COMSPEC").str();
    if (!command.empty()) {
      parameters = "/C ";
      parameters += command;
    }
  } else {
    const std::size_t space = command.find(' ');
    if (space == std::string::npos) {
      program = command;
    } else {
      parameters = command.substr(space);
      program = command.substr(0, space);
    }
  }

  if (userRoutine != nullptr) userRoutine(0, 0);
  if (command.empty() && userRoutine != nullptr) {
    userRoutine(1, static_cast<std::uint16_t>(static_cast<std::uint16_t>(release - 240) >> 6));
  }

  DirSearch* const saved_dta = dos.GetDta();
  dos.SwapVectors();
  dos.Execute(program, parameters);
  dos.SwapVectors();
  dos.SetDta(saved_dta);

  if (!ResizeProgramBlock(block_size)) return kRunRegrowRefused;
  memory.heap_end = saved_heap_end;

  const auto error = static_cast<std::int16_t>(dos.dos_error());
  if (userRoutine != nullptr && (!command.empty() || error != 0)) userRoutine(2, 0);
  if (userRoutine != nullptr) userRoutine(3, 0);
  return error;
}

}  // namespace korvelan

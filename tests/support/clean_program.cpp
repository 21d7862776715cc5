#include "support/clean_program.h"

#include <vector>

#include "platform/view_options.h"

namespace korvelan::testing {
namespace {

std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> resets;
  return resets;
}

}  // namespace

ProgramStateReset::ProgramStateReset(void (*reset)()) { Resets().push_back(reset); }

void ResetProgramState() {
  TheViewOptions = ViewOptions{};
  for (void (*reset)() : Resets()) reset();
}

}  // namespace korvelan::testing

// The console services' state as the program starts with it.
#include "console/keyboard.h"
#include "support/clean_program.h"

namespace korvelan::testing {
namespace {

// Taken before any test runs: the values the program itself starts with.
const ReadKeyFunction kInitialReadKeyFn = ReadKeyFn;
const bool kInitialBeepEnabled = BeepEnabled;

const ProgramStateReset kConsoleReset([] {
  ReadKeyFn = kInitialReadKeyFn;
  BeepEnabled = kInitialBeepEnabled;
});

}  // namespace
}  // namespace korvelan::testing

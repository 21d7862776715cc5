// A clean program for every test: the program-wide state (settings, options, playlist, key
// function, heap limit) put back as a fresh start of the program has it. Each layer's state
// is put back by a reset that its test support registers (tests/support/clean_*.cpp, linked
// into the test programs of that layer and the layers above); making a FakePlatform runs
// them all, so a test never sees what an earlier one left behind.
#pragma once

namespace korvelan::testing {

void ResetProgramState();

// A reset, registered while the test program starts.
class ProgramStateReset {
 public:
  explicit ProgramStateReset(void (*reset)());
};

}  // namespace korvelan::testing

// The runner's state as the program starts with it.
#include "runner/runner.h"
#include "support/clean_program.h"

namespace korvelan::testing {
namespace {

const std::uint16_t kInitialMinReleaseBytes = MinReleaseBytes;  // before any test runs

const ProgramStateReset kRunnerReset([] { MinReleaseBytes = kInitialMinReleaseBytes; });

}  // namespace
}  // namespace korvelan::testing

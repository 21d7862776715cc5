/*
 * Runs commands through RunProgram on a platform double and checks the memory handling around the
 * child, the texts handed to load-and-execute, the phases reported and the result. A run shrinks
 * the program's memory block down to the heap top, executes the child, grows the block again and
 * puts the heap end back. The tests look at the middle of that path through the double's
 * on_execute hook and the phase callback, and at its end through the double's memory and run list.
 * Record gathers phases in a global, which has to be cleared before each run that is compared.
 */
#include "runner/runner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

// Equality covers heap_free too, so a phase reported on the wrong side of the heap end's
// restoration fails the comparison.
struct Phase {
  std::uint8_t phase;
  std::uint16_t value;
  bool heap_free;  // heap end above the heap top while the routine ran
  bool operator==(const Phase&) const = default;
};
std::vector<Phase> g_phases;
// The callback gets no context argument, so it reads memory through Dos() and stores into the
// global list.
void Record(std::uint8_t phase, std::uint16_t value) {
  const MemoryModel& m = Dos().memory();
  g_phases.push_back({phase, value, m.heap_end.Linear() > m.heap_top.Linear()});
}

// Sets the free space at the heap top to `paragraphs` + 1 paragraphs, so that `paragraphs`
// are given back.
void FreeParagraphs(testing::FakePlatform& dos, std::uint32_t release) {
  MemoryModel& m = dos.memory();
  m.heap_top = FarPtr{0x3000, 0};
  // For a release of 1250 the end lies 1251 * 16 = 20016 bytes above 0x30000, at 0x34E30, which is
  // stored as 34E3:0000. The extra paragraph is the one the runner keeps.
  const std::uint32_t end = m.heap_top.Linear() + (release + 1) * 16;
  m.heap_end = FarPtr{static_cast<std::uint16_t>(end >> 4), static_cast<std::uint16_t>(end & 15)};
}

// Releases of 1 and 1249 paragraphs are refused before the child runs, and 1250 is enough. Zero is
// a case of its own: there is nothing to give back, and the child runs anyway. Either way the
// block size and heap end must finish as they began.
TEST(RunnerTest, TheReleaseThreshold) {
  struct Row {
    std::uint32_t release;
    std::int16_t result;
    std::size_t runs;
  } rows[] = {{1250, 0, 1}, {1249, kRunTooLittleMemory, 0}, {1, kRunTooLittleMemory, 0}, {0, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.release);
    testing::FakePlatform dos;
    FreeParagraphs(dos, r.release);
    const MemoryModel before = dos.memory();
    EXPECT_EQ(RunProgram("TYPE X.ANS", true, nullptr), r.result);
    EXPECT_EQ(dos.runs().size(), r.runs);
    EXPECT_EQ(dos.memory().block_paragraphs, before.block_paragraphs);
    EXPECT_EQ(dos.memory().heap_end, before.heap_end);
  }
}

TEST(RunnerTest, TheBlockShrinksByTheReleaseWhileTheChildRuns) {
  testing::FakePlatform dos;
  FreeParagraphs(dos, 2000);
  const std::uint16_t block = dos.memory().block_paragraphs;
  std::uint16_t during = 0;
  FarPtr end_during{};
  // The hook is called while the child would be running, the only point at which the shrunken
  // block can be seen; after RunProgram returns, both values are back.
  dos.on_execute = [&](testing::FakePlatform& d, const testing::RunRecord&) {
    during = d.memory().block_paragraphs;
    end_during = d.memory().heap_end;
    return DosError::kNone;
  };
  EXPECT_EQ(RunProgram("TYPE X.ANS", true, nullptr), 0);
  EXPECT_EQ(during, block - 2000);
  EXPECT_EQ(end_during, dos.memory().heap_top);
  EXPECT_EQ(dos.memory().block_paragraphs, block);
}

// A refused shrink stops the run before the child and before phase 0, with the heap end untouched.
// A refused regrow comes after the child has run, so the heap end has to stay at the heap top: the
// memory above it no longer belongs to the program.
TEST(RunnerTest, RefusalsLeaveTheStateTheTableGives) {
  {
    testing::FakePlatform dos;
    dos.memory().refuse_shrink = true;
    const MemoryModel before = dos.memory();
    g_phases.clear();
    EXPECT_EQ(RunProgram("TYPE X.ANS", true, &Record), kRunShrinkRefused);
    EXPECT_TRUE(dos.runs().empty());
    EXPECT_TRUE(g_phases.empty());
    EXPECT_EQ(dos.memory().heap_end, before.heap_end);
  }
  {
    testing::FakePlatform dos;
    dos.memory().refuse_grow = true;
    g_phases.clear();
    EXPECT_EQ(RunProgram("TYPE X.ANS", true, &Record), kRunRegrowRefused);
    EXPECT_EQ(dos.runs().size(), 1u);
    EXPECT_EQ(dos.memory().heap_end, dos.memory().heap_top) << "no free space at the heap top";
    EXPECT_EQ(g_phases, (std::vector<Phase>{{0, 0, false}})) << "phases 2 and 3 not reported";
    EXPECT_FALSE(dos.vectors_swapped());
  }
}

// The double, noting the texts the runner hands to load-and-execute before that keeps what
// it keeps of them.
struct HandOverWatch : testing::FakePlatform {
  std::vector<std::pair<std::string, std::string>> handed;
  // The views are copied into strings because they need not outlive the call. Passing the call on
  // to the base keeps runs() filled, which the test compares with the handed texts.
  void Execute(std::string_view program, std::string_view parameters) override {
    handed.emplace_back(program, parameters);
    FakePlatform::Execute(program, parameters);
  }
};

TEST(RunnerTest, CommandsAndParameters) {
  struct Row {
    const char* name;
    std::string command;
    bool shell;
    std::string program, parameters;
  } rows[] = {
      {"through the interpreter", "TYPE TITLE.ANS", true, "C:\\BIN\\KORVELAN-CMD",
       "/C TYPE TITLE.ANS"},
      {"direct with a switch", "TUNE.MXE /Q", false, "TUNE.MXE", " /Q"},
      {"direct without a space", "TUNE.MXE", false, "TUNE.MXE", ""},
      {"a leading space leaves no program", " TUNE.MXE", false, "", " TUNE.MXE"},
      {"empty runs the interpreter", "", false, "C:\\BIN\\KORVELAN-CMD", ""},
      // Handed over whole, so that a long name of a real file survives; load-and-execute
      // keeps 126 characters of anything else.
      {"a long shell command", "TYPE " + std::string(200, 'A'), true, "C:\\BIN\\KORVELAN-CMD",
       "/C TYPE " + std::string(200, 'A')},
      {"a long direct command", "TUNE.MXE " + std::string(200, 'B'), false, "TUNE.MXE",
       " " + std::string(200, 'B')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HandOverWatch dos;
    RunProgram(r.command, r.shell, nullptr);
    ASSERT_EQ(dos.handed.size(), 1u);
    EXPECT_EQ(dos.handed[0].first, r.program);
    EXPECT_EQ(dos.handed[0].second, r.parameters);
    ASSERT_EQ(dos.runs().size(), 1u);
    // Of the long shell command, "/C TYPE " takes 8 characters and 118 of the 200 letters remain.
    EXPECT_EQ(dos.runs()[0].parameters, r.parameters.substr(0, 126)) << "what the child gets";
  }
}

// Phases 0 and 1 see no free heap, since the heap end is still pulled down; 2 and 3 come after it
// is restored. Only an empty command reports phase 1, whose value is (1300 - 240) >> 6 = 16. Phase
// 2 is left out when the plain interpreter succeeds, but is reported when it fails.
TEST(RunnerTest, PhasesInOrder) {
  struct Row {
    const char* name;
    std::string command;
    DosError error;
    std::vector<Phase> phases;
  } rows[] = {
      {"a command", "TYPE X", DosError::kNone, {{0, 0, false}, {2, 0, true}, {3, 0, true}}},
      {"a plain interpreter",
       "",
       DosError::kNone,
       {{0, 0, false}, {1, static_cast<std::uint16_t>((1300 - 240) >> 6), false}, {3, 0, true}}},
      {"a plain interpreter that fails",
       "",
       DosError::kFileNotFound,
       {{0, 0, false},
        {1, static_cast<std::uint16_t>((1300 - 240) >> 6), false},
        {2, 0, true},
        {3, 0, true}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::FakePlatform dos;
    FreeParagraphs(dos, 1300);
    dos.on_execute = [&](testing::FakePlatform&, const testing::RunRecord&) { return r.error; };
    g_phases.clear();
    EXPECT_EQ(RunProgram(r.command, false, &Record), static_cast<std::int16_t>(r.error));
    EXPECT_EQ(g_phases, r.phases);
  }
}

// The result is the DOS error that this run's load-and-execute left, for a direct run and
// one through the interpreter alike, never one left by an earlier run. A child that ran to
// its end leaves none, whatever it ended with (the host's part: the end-to-end runner test
// runs a child that exits with 3).
TEST(RunnerTest, TheResultIsTheErrorOfThisRun) {
  struct Row {
    const char* name;
    DosError error;
  } rows[] = {
      {"the child ran", DosError::kNone},      {"no such program", DosError::kFileNotFound},
      {"refused", DosError::kAccessDenied},    {"too little memory", DosError::kNoMemory},
      {"not a program", DosError::kBadFormat},
  };
  for (const Row& r : rows) {
    for (const bool shell : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (shell ? " through the interpreter" : " directly"));
      testing::FakePlatform dos;
      dos.on_execute = [&](testing::FakePlatform& d, const testing::RunRecord& run) {
        // The hook tells the two runs apart by parameters alone, which is why the first command
        // repeats EARLIER after the program name.
        if (run.parameters.find("EARLIER") != std::string::npos) return DosError::kPathNotFound;
        d.Delay(500);  // the child takes its time
        return r.error;
      };
      // 3 is the number of kPathNotFound. This run leaves an error behind on purpose, so a stale
      // one would show up in the next result, above all in the kNone row.
      EXPECT_EQ(RunProgram("EARLIER.MXE EARLIER", false, nullptr), 3);
      EXPECT_EQ(RunProgram("TUNE.MXE /Q", shell, nullptr), static_cast<std::int16_t>(r.error));
      EXPECT_EQ(dos.runs().size(), 2u);
    }
  }
}

}  // namespace
}  // namespace korvelan

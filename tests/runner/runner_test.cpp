#include "runner/runner.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

struct Phase {
  std::uint8_t phase;
  std::uint16_t value;
  bool heap_free;  // heap end above the heap top while the routine ran
  bool operator==(const Phase&) const = default;
};
std::vector<Phase> g_phases;
void Record(std::uint8_t phase, std::uint16_t value) {
  const MemoryModel& m = Dos().memory();
  g_phases.push_back({phase, value, m.heap_end.Linear() > m.heap_top.Linear()});
}

// Sets the free space at the heap top to `paragraphs` + 1 paragraphs, so that `paragraphs`
// are given back.
void FreeParagraphs(testing::FakePlatform& dos, std::uint32_t release) {
  MemoryModel& m = dos.memory();
  m.heap_top = FarPtr{0x3000, 0};
  const std::uint32_t end = m.heap_top.Linear() + (release + 1) * 16;
  m.heap_end = FarPtr{static_cast<std::uint16_t>(end >> 4), static_cast<std::uint16_t>(end & 15)};
}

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
      {"a long shell command is cut to 127 and then 126", "TYPE " + std::string(200, 'A'), true,
       "C:\\BIN\\KORVELAN-CMD", ("/C TYPE " + std::string(200, 'A')).substr(0, 126)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::FakePlatform dos;
    RunProgram(r.command, r.shell, nullptr);
    ASSERT_EQ(dos.runs().size(), 1u);
    EXPECT_EQ(dos.runs()[0].program, r.program);
    EXPECT_EQ(dos.runs()[0].parameters, r.parameters);
  }
}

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

TEST(RunnerTest, TheChildsExitCodeIsNotFetchedButExecErrorsAre) {
  testing::FakePlatform dos;
  dos.on_execute = [](testing::FakePlatform&, const testing::RunRecord& r) {
    return r.program == "MISSING.MXE" ? DosError::kFileNotFound : DosError::kNone;
  };
  EXPECT_EQ(RunProgram("MISSING.MXE", false, nullptr), 2);
  EXPECT_EQ(RunProgram("TUNE.MXE", false, nullptr), 0);
}

}  // namespace
}  // namespace korvelan

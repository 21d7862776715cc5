#include "platform/host/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace korvelan {
namespace {

std::uint64_t NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// A shell script run as the viewer runs a program.
DosError StartShell(ChildProcess& child, const std::string& script) {
  return child.Start({"/bin/sh", "-c", script}, {"PATH=/bin:/usr/bin"});
}

// Takes what the child wrote as fast as it comes: a few reads, or all there is when `drain`.
void Take(ChildProcess& child, std::string& out, bool drain) {
  std::array<std::uint8_t, 4096> buf{};
  for (int reads = 0; drain || reads < 16; ++reads) {
    const std::size_t got = child.ReadOutput(buf);
    if (got == 0) return;
    out.append(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
  }
}

// The event loop's part in miniature: waits for output, reads it, reaps, until `done` holds
// or 10 s have passed.
template <typename Done>
bool Pump(ChildProcess& child, std::string& out, Done done) {
  for (const std::uint64_t limit = NowMs() + 10000; NowMs() < limit;) {
    if (done()) return true;
    pollfd fd{child.output_fd(), POLLIN, 0};
    ::poll(&fd, child.output_open() ? 1 : 0, 20);
    Take(child, out, false);
    child.Reap();
  }
  return done();
}

TEST(ChildProcessTest, WhatItWroteIsDrainedAfterItEnded) {
  ChildProcess child(Terminal::Instance());
  ASSERT_EQ(StartShell(child, "printf 'one '; printf two; exit 3"), DosError::kNone);
  EXPECT_TRUE(child.running());
  EXPECT_TRUE(child.output_open());
  std::string out;
  ASSERT_TRUE(Pump(child, out, [&] { return !child.running(); }));
  Take(child, out, true);
  EXPECT_EQ(out, "one two");
  child.CloseOutput();
  EXPECT_FALSE(child.output_open());
  EXPECT_FALSE(child.kill_deadline());
}

// The caller says how much one read may take; what is left waits for the next read, and
// once everything was taken from a child that has gone, the terminal closes.
TEST(ChildProcessTest, AReadTakesAtMostWhatItIsGiven) {
  ChildProcess child(Terminal::Instance());
  ASSERT_EQ(StartShell(child, "printf abcdefg"), DosError::kNone);
  for (const std::uint64_t limit = NowMs() + 10000; child.running() && NowMs() < limit;) {
    ::poll(nullptr, 0, 10);
    child.Reap();
  }
  ASSERT_FALSE(child.running());
  std::array<std::uint8_t, 3> small{};
  EXPECT_EQ(child.ReadOutput(std::span(small).first(0)), 0u) << "an empty read takes nothing";
  std::vector<std::string> reads;
  for (std::size_t got; (got = child.ReadOutput(small)) > 0;) {
    reads.emplace_back(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(got));
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"abc", "def", "g"}));
  EXPECT_FALSE(child.output_open()) << "all was taken from a child that has gone";
}

TEST(ChildProcessTest, AProgramThatCannotRunIsAnError) {
  testing::TempDir dir;
  const std::string plain = dir.Write("PLAIN.TXT", "not a program\n", 0644);
  struct Row {
    const char* name;
    std::string path;
    DosError error;
  } rows[] = {
      {"missing", dir.path() + "/NOSUCH", DosError::kFileNotFound},
      {"a directory", dir.path(), DosError::kAccessDenied},
      {"not executable", plain, DosError::kAccessDenied},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChildProcess child(Terminal::Instance());
    EXPECT_EQ(child.Start({row.path}, {}), row.error);
    EXPECT_FALSE(child.running());
    EXPECT_FALSE(child.output_open()) << "no terminal is left open";
  }
}

TEST(ChildProcessTest, AnInterruptEndsTheChildOrAKillAfterTheGrace) {
  struct Row {
    const char* name;
    std::string script;
    bool ignores_break;
  } rows[] = {
      {"ends on the break", "printf ready; while :; do sleep 0.1; done", false},
      {"ignores the break", "trap '' INT; printf ready; while :; do sleep 0.1; done", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChildProcess child(Terminal::Instance());
    ASSERT_EQ(StartShell(child, row.script), DosError::kNone);
    std::string out;
    ASSERT_TRUE(Pump(child, out, [&] { return out == "ready"; }));
    const std::uint64_t now = NowMs();
    child.Interrupt(now);
    ASSERT_TRUE(child.kill_deadline());
    EXPECT_EQ(*child.kill_deadline(), now + ChildProcess::kInterruptGraceMs);
    if (row.ignores_break) {
      child.KillIfDue(now + ChildProcess::kInterruptGraceMs - 1);
      child.Reap();
      EXPECT_TRUE(child.running()) << "killed before the grace was over";
      child.KillIfDue(now + ChildProcess::kInterruptGraceMs);
    }
    EXPECT_TRUE(Pump(child, out, [&] { return !child.running(); }));
    EXPECT_FALSE(child.kill_deadline()) << "the deadline goes with the child";
  }
}

TEST(ChildProcessTest, KillEndsItAtOnceAndClosesItsTerminal) {
  ChildProcess child(Terminal::Instance());
  ASSERT_EQ(StartShell(child, "trap '' INT TERM; while :; do sleep 0.1; done"), DosError::kNone);
  child.Interrupt(NowMs());
  child.Kill();
  EXPECT_FALSE(child.running());
  EXPECT_FALSE(child.output_open());
  EXPECT_FALSE(child.kill_deadline());
  child.Kill();  // nothing left to kill
  EXPECT_FALSE(child.running());
}

}  // namespace
}  // namespace korvelan

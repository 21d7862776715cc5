// Hostile files, faults and a long show, on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/pty_session.h"
#include "support/fake_platform.h"

namespace korvelan::testing {
namespace {

namespace fs = std::filesystem;

// A field of /proc/PID/status, in its own unit (kB for memory).
long StatusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

long OpenDescriptors(pid_t pid) {
  long n = 0;
  for ([[maybe_unused]] const auto& e :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++n;
  return n;
}

// The descriptors a running show keeps: the fewest seen over 100 ms, since a picture's
// terminal and a directory search come and go between samples, while a leak stays.
long SteadyDescriptors(pid_t pid) {
  long fewest = OpenDescriptors(pid);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fewest = std::min(fewest, OpenDescriptors(pid));
  }
  return fewest;
}

long Children(pid_t pid) {
  long n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (StatusField(std::stoi(name), "PPid") == pid) ++n;
  }
  return n;
}

TEST(HardeningE2eTest, AnEndlessPictureIsEndedByCtrlCWithFlatMemory) {
  TempDir dir;
  ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "/zero.ans").c_str()), 0);
  {
    std::ofstream big(dir.path() + "/big.ans");
    big.seekp((1L << 30) - 1);  // a sparse 1 GB file of NULs
    big.put('\0');
  }
  ::mkfifo((dir.path() + "/fifo.ans").c_str(), 0644);
  dir.Write("after.ans", "\x1b[2J\x1b[2;2HAFTER");
  dir.Write("show.txt", "fifo.ans\r\nzero.ans\r\nbig.ans\r\nafter.ans\r\n");
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"show.txt", "10"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  for (int endless = 0; endless < 2; ++endless) {
    s.Pump(700);
    const long rss_early = StatusField(s.pid(), "VmRSS");
    s.Pump(1500);
    const long rss_late = StatusField(s.pid(), "VmRSS");
    EXPECT_LT(rss_late - rss_early, 2048) << "kB: memory stays flat while the picture streams";
    EXPECT_FALSE(s.ScreenHas("AFTER"));
    s.Send("\x03");
  }
  ASSERT_TRUE(s.WaitForText("AFTER", 5000))
      << "the FIFO without a writer ended at once, the others on Ctrl+C";
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(HardeningE2eTest, AVanishedCurrentDirectoryEndsWithTheMessage) {
  TempDir dir;
  const std::string gone = dir.MakeDir("gone");
  // The viewer starts in a directory that is removed just before it starts.
  SessionOptions o =
      ViewerIn(gone, {"-c", std::string("rmdir \"$PWD\" && exec ") + KORVELAN_BIN + " show.txt"});
  PtySession s("/bin/sh", o);
  ASSERT_TRUE(s.WaitForText("Can Not Find The File - SHOW.TXT", 10000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(HardeningE2eTest, AReadOnlyDirectoryAndFilesRemovedDuringTheShow) {
  TempDir dir;
  dir.Write("a.ans", "\x1b[2J\x1b[2;2HFIRST");
  dir.Write("b.ans", "\x1b[2J\x1b[2;2HSECOND");
  dir.Write("c.ans", "\x1b[2J\x1b[2;2HTHIRD");
  dir.Write("show.txt", "a.ans\r\nb.ans\r\nc.ans\r\n");
  ::chmod(dir.path().c_str(), 0555);
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"show.txt", "1500"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  ::chmod(dir.path().c_str(), 0755);
  fs::remove(dir.path() + "/show.txt");  // the script has been read: nothing changes
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("FIRST"));
  fs::remove(dir.path() + "/b.ans");
  ASSERT_TRUE(s.WaitForText("THIRD", 5000));
  EXPECT_NE(s.output().find("FIRST"), std::string::npos);
  EXPECT_EQ(s.output().find("SECOND"), std::string::npos) << "the removed picture was passed over";
  ASSERT_TRUE(s.WaitForText("THAT ALL FOLKS", 5000));
  s.Send("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

// 2,000 pictures at a 1 ms pause, continuous: memory, descriptors and children stay flat.
// KORVELAN_LONG_SHOW sets another length (the `slow` test plays 10,000).
TEST(HardeningE2eTest, ALongShowRunsFlatAndEndsOnEsc) {
  const int pictures =
      std::getenv("KORVELAN_LONG_SHOW") ? std::atoi(std::getenv("KORVELAN_LONG_SHOW")) : 2000;
  TempDir dir;
  const int early = pictures / 10;
  std::string script;
  for (int i = 1; i <= pictures; ++i) {
    const std::string name = "p" + std::to_string(i) + ".ans";
    std::string picture =
        "\x1b[1;1H\x1b[1;3" + std::to_string(i % 8) + "mPICTURE " + std::to_string(i) + " \x1b[0m";
    // Two pictures leave a mark that stays, so that the test sees them pass.
    if (i == early || i == pictures) picture += "\x1b[10;1HREACHED " + std::to_string(i) + " ";
    dir.Write(name, picture);
    script += name + "\r\n";
  }
  dir.Write("show.txt", script);
  // Under AddressSanitizer freed memory waits in a quarantine, which would look like growth.
  PtySession s(KORVELAN_BIN, ViewerIn(dir.path(), {"show.txt", "1", "/C"},
                                      {"ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=1"}));
  ASSERT_TRUE(s.WaitForText("Press ENTER"));
  s.Send("\r");
  ASSERT_TRUE(s.WaitForText("REACHED " + std::to_string(early) + " ", 60000));
  const long rss_early = StatusField(s.pid(), "VmRSS");
  const long fds_early = SteadyDescriptors(s.pid());
  ASSERT_TRUE(s.WaitForText("REACHED " + std::to_string(pictures) + " ", 200000));
  const long rss_late = StatusField(s.pid(), "VmRSS");
  const long fds_late = SteadyDescriptors(s.pid());
  const long children = Children(s.pid());
  RecordProperty("rss_kb_early", std::to_string(rss_early));
  RecordProperty("rss_kb_late", std::to_string(rss_late));
  std::printf(
      "long show: %d pictures, VmRSS %ld kB at picture %d, %ld kB at picture %d, descriptors %ld "
      "-> %ld, children %ld\n",
      pictures, rss_early, early, rss_late, pictures, fds_early, fds_late, children);
#if defined(__SANITIZE_ADDRESS__)
  const long allowed_kb = 4096;  // the sanitizer's allocator keeps caches of its own
#else
  const long allowed_kb = 1024;
#endif
  EXPECT_LT(rss_late - rss_early, allowed_kb) << "kB";
  EXPECT_LE(fds_late, fds_early + 1) << "a child's terminal may be open at the moment of reading";
  EXPECT_LE(children, 1);
  s.Send("\x1b");
  EXPECT_EQ(s.WaitExit(10000), 0);
}

}  // namespace
}  // namespace korvelan::testing

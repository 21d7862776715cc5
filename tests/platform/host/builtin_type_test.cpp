#include "platform/host/builtin_type.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command/cmd_line.h"
#include "platform/dos_path.h"
#include "support/fake_platform.h"

extern char** environ;

namespace korvelan {
namespace {

using testing::TempDir;

// What the real interpreter writes for `parameters`, run as the viewer runs it (in the current
// directory, the parameters split at blanks), its output through a pipe.
std::string Interpreter(const std::string& parameters) {
  std::vector<std::string> args = SplitAtBlanks(parameters);
  args.insert(args.begin(), KORVELAN_CMD_BIN);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  char buf[65536];
  for (ssize_t n; rc == 0 && (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(pipe_fds[0]);
  int status = 0;
  if (rc == 0) ::waitpid(pid, &status, 0);
  return rc == 0 ? out : "the interpreter did not start";
}

// What the built-in gives for `parameters`, taken `chunk` bytes at a time.
std::string Builtin(const std::string& parameters, std::size_t chunk, bool& taken) {
  HostPaths paths;
  BuiltinType type;
  taken = type.Start(parameters, paths);
  std::string out;
  while (type.active()) {
    const std::span<const std::uint8_t> bytes = type.Pending(chunk);
    if (bytes.empty()) return out + "<a built-in that gives nothing and goes on>";
    out.append(bytes.begin(), bytes.end());
    type.Took(bytes.size());
  }
  return out;
}

TEST(BuiltinTypeTest, GivesWhatTheInterpreterWrites) {
  TempDir dir;
  std::string tall;
  for (int i = 0; i < 20000; ++i) tall += "\x1b[1;3" + std::to_string(i % 8) + "m\xdb\xb2 row\r\n";
  dir.Write("pic.ans", "\x1b[2J\x1b[5;10H\x1b[1;33mHELLO");
  dir.Write("cut.ans", std::string("AB\x1a"
                                   "CD\x1a"
                                   "EF",
                                   8));
  dir.Write("zfirst.ans", "\x1aNEVER");
  dir.Write("empty.ans", "");
  dir.Write("Mixed.Ans", "mixed case");
  dir.Write("art/deep/one.ans", "deep one");
  dir.Write("tall.ans", tall + '\x1a' + "after the end");
  dir.Write("nul.ans", std::string("A\0B\0", 4));
  dir.MakeDir("folder.ans");
  const std::string absolute = HostToDos(dir.path() + "/pic.ans");
  const std::string cases[] = {
      "/C TYPE PIC.ANS",
      "/C TYPE pic.ans",
      "/c type CUT.ANS",
      "/C TYPE ZFIRST.ANS",
      "/C TYPE EMPTY.ANS",
      "/C TYPE MIXED.ANS",
      "/C TYPE ART\\DEEP\\ONE.ANS",
      "/C TYPE art/deep/ONE.ANS",
      "/C TYPE TALL.ANS",
      "/C TYPE NUL.ANS",
      "/C TYPE NOSUCH.ANS",
      "/C TYPE NOSUCH\\PIC.ANS",
      "/C TYPE FOLDER.ANS",
      "/C TYPE Q:\\PIC.ANS",
      "/C   TYPE    PIC.ANS  ",
      "/C TYPE " + absolute,
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    const std::string expected = Interpreter(c);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SCOPED_TRACE(chunk);
      bool taken = false;
      EXPECT_EQ(Builtin(c, chunk, taken), expected);
      EXPECT_TRUE(taken);
    }
  }
  // The fixtures say what they should: a message, a cut, the whole file.
  EXPECT_EQ(Interpreter("/C TYPE NOSUCH.ANS"), "File not found - NOSUCH.ANS\r\n");
  EXPECT_EQ(Interpreter("/C TYPE FOLDER.ANS"), "Access denied - FOLDER.ANS\r\n");
  EXPECT_EQ(Interpreter("/C TYPE CUT.ANS"), "AB");
  EXPECT_EQ(Interpreter("/C TYPE TALL.ANS"), tall);
}

TEST(BuiltinTypeTest, LeavesToTheInterpreterWhatItDoesNotTypeItself) {
  TempDir dir;
  dir.Write("pic.ans", "x");
  ASSERT_EQ(::mkfifo((dir.path() + "/pipe.ans").c_str(), 0644), 0);
  for (const std::string c : {"/C TYPE PIPE.ANS", "/C TYPE /dev/null", "/C TYPE *.ANS",
                              "/C TYPE PIC.ANS >OUT", "/C ECHO PIC.ANS", "TYPE PIC.ANS"}) {
    SCOPED_TRACE(c);
    HostPaths paths;
    BuiltinType type;
    EXPECT_FALSE(type.Start(c, paths));
    EXPECT_FALSE(type.active());
  }
}

TEST(BuiltinTypeTest, EndsWithItsLastByteAndAtAStop) {
  TempDir dir;
  dir.Write("pic.ans", std::string(100000, 'x'));
  dir.Write("cut.ans", std::string(70000, 'y') + "\x1a" + std::string(100, 'z'));
  dir.Write("empty.ans", "");
  HostPaths paths;
  BuiltinType type;
  // Nothing is left to wait for once the last byte was taken: the read ahead found the end.
  ASSERT_TRUE(type.Start("/C TYPE PIC.ANS", paths));
  for (std::size_t left = 99999; left > 0;) {
    const std::size_t n = type.Pending(left).size();
    ASSERT_GT(n, 0u);
    type.Took(n);
    left -= n;
  }
  EXPECT_TRUE(type.active());
  EXPECT_EQ(type.Pending(10).size(), 1u);
  type.Took(1);
  EXPECT_FALSE(type.active());
  ASSERT_TRUE(type.Start("/C TYPE CUT.ANS", paths));
  std::size_t total = 0;
  while (type.active()) {
    const std::size_t n = type.Pending(65536).size();
    total += n;
    type.Took(n);
  }
  EXPECT_EQ(total, 70000u);
  ASSERT_TRUE(type.Start("/C TYPE EMPTY.ANS", paths));
  EXPECT_FALSE(type.active()) << "an empty file is typed as soon as it is started";
  // A stop ends it at once; started again, it types from the start.
  ASSERT_TRUE(type.Start("/C TYPE PIC.ANS", paths));
  type.Took(10);
  type.Stop();
  EXPECT_FALSE(type.active());
  EXPECT_TRUE(type.Pending(10).empty());
  ASSERT_TRUE(type.Start("/C TYPE PIC.ANS", paths));
  EXPECT_EQ(type.Pending(10).size(), 10u);
}

TEST(BuiltinTypeTest, OnlyTheInterpreterBesideTheViewerAndOnlyWhenWanted) {
  TempDir dir;
  const std::string cmd = dir.Write("bin/korvelan-cmd", "#!/bin/sh\n", 0755);
  const std::string copy = dir.Write("bin/other-cmd", "#!/bin/sh\n", 0755);
  const std::string plain = dir.Write("bin/plain", "#!/bin/sh\n", 0644);
  ASSERT_EQ(::link(cmd.c_str(), (dir.path() + "/bin/linked").c_str()), 0);
  const OwnInterpreter own(dir.path() + "/bin/korvelan");
  auto is = [&](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && own.Is(path, st);
  };
  EXPECT_TRUE(is(cmd));
  EXPECT_TRUE(is(dir.path() + "/bin/linked")) << "the same file under another name";
  EXPECT_FALSE(is(copy)) << "a user's interpreter";
  EXPECT_FALSE(is(plain));
  ASSERT_EQ(::chmod(cmd.c_str(), 0644), 0);
  EXPECT_FALSE(is(cmd)) << "an interpreter that cannot be run is refused as the host refuses it";
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_FALSE(OwnInterpreter(dir.path() + "/elsewhere/korvelan").Is(copy, st));

  EXPECT_TRUE(BuiltinWanted(nullptr));
  EXPECT_TRUE(BuiltinWanted(""));
  EXPECT_TRUE(BuiltinWanted("0"));
  EXPECT_FALSE(BuiltinWanted("1"));
  EXPECT_FALSE(BuiltinWanted("yes"));
}

}  // namespace
}  // namespace korvelan

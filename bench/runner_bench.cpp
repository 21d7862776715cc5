// One TYPE of a 30 KB picture through the runner (the command interpreter on a new
// pseudo-terminal, its output through the console driver), next to `cat` of the same file
// into a pseudo-terminal, in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/host/host_platform.h"
#include "runner/runner.h"
#include "support/fake_platform.h"

extern char** environ;

namespace korvelan {
namespace {

struct RunnerRig {
  testing::TempDir dir;
  std::unique_ptr<HostPlatform> platform;
  RunnerRig() {
    std::string picture;
    while (picture.size() < 30000)
      picture += "\x1b[1;3" + std::to_string(picture.size() % 8) + "m\xdb\xb2\xb1\xb0";
    dir.Write("BIG.ANS", picture);
    ::setenv("COMSPEC", KORVELAN_CMD_BIN, 1);
    // The platform takes the terminal only when it has one: give it none, so nothing is
    // drawn and the report still reaches standard output.
    const int saved_out = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    char name[] = "korvelan";
    char* argv[] = {name, nullptr};
    platform = std::make_unique<HostPlatform>(1, argv);
    ::dup2(saved_out, STDOUT_FILENO);
    ::close(saved_out);
    ::close(null);
    InstallPlatform(platform.get());
  }
};

RunnerRig& Rig() {
  static RunnerRig rig;
  return rig;
}

void BM_TypeThroughRunner(benchmark::State& state) {
  RunnerRig& rig = Rig();
  for (auto _ : state) {
    if (RunProgram("TYPE BIG.ANS", true, nullptr) != 0) state.SkipWithError("the run failed");
  }
  benchmark::DoNotOptimize(rig.platform->screen().cells().data());
}
BENCHMARK(BM_TypeThroughRunner)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_CatIntoPty(benchmark::State& state) {
  RunnerRig& rig = Rig();
  const std::string file = rig.dir.path() + "/BIG.ANS";
  for (auto _ : state) {
    int master = -1, slave = -1;
    winsize ws{25, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      state.SkipWithError("openpty");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_addclose(&actions, master);
    char cat[] = "/bin/cat";
    char* argv[] = {cat, const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    ::posix_spawn(&pid, cat, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    char buf[65536];
    while (::read(master, buf, sizeof buf) > 0) {
    }
    ::waitpid(pid, nullptr, 0);
    ::close(master);
  }
}
BENCHMARK(BM_CatIntoPty)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace korvelan

#include "platform/host/play_tune.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "music/music_interpreter.h"
#include "platform/host/linux_console.h"
#include "platform/host/music_output.h"
#include "platform/host/terminal.h"

namespace korvelan {
namespace {

volatile sig_atomic_t g_stop = 0;

void OnStop(int) { g_stop = 1; }

std::uint64_t NowUs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace

int PlayTune(const std::string& tune, const std::string& wav_path, std::string& message) {
  music::MusicInterpreter interpreter;
  interpreter.Begin(false);
  interpreter.Feed(tune);
  const music::Schedule schedule = interpreter.End();

  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  const int speaker = wav_path.empty() && IsVirtualConsole(STDIN_FILENO) ? STDIN_FILENO : -1;
  Terminal::Instance().SetSpeaker(speaker);
  MusicOutput output;
  const std::uint64_t start = NowUs();
  output.Start(wav_path.empty() ? MusicMode::kPlay : MusicMode::kSilent, wav_path, speaker, start);
  output.Queue(schedule, start);
  // With nowhere to sound it, the tune is not waited for: the caller may ring a bell instead.
  const bool heard = output.heard() || schedule.tones.empty();
  // The tune ends with its last rest: its whole length, foreground or background.
  const std::uint64_t end =
      start + (schedule.length * 1000000u + music::kSampleRate - 1) / music::kSampleRate;
  for (std::uint64_t now = NowUs(); heard && now < end && !g_stop; now = NowUs()) {
    std::uint64_t wake = end;
    if (const auto at = output.WakeAt(now)) wake = std::min(wake, *at);
    const std::uint64_t left = wake > now ? wake - now : 0;
    const timespec pause{static_cast<time_t>(left / 1000000u),
                         static_cast<long>(left % 1000000u) * 1000};
    ::nanosleep(&pause, nullptr);  // a signal ends it early
    output.Tend(std::min(NowUs(), end));
  }
  // The file holds the tune and nothing after it.
  message = output.Finish(std::min(NowUs(), end));
  Terminal::Instance().SetSpeaker(-1);
  if (schedule.malformed && message.empty()) {
    message = "the tune has something that is not music; it played up to there";
  }
  return message.empty() ? 0 : 1;
}

}  // namespace korvelan

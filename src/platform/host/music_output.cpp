#include "platform/host/music_output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/host/linux_console.h"
#include "platform/host/terminal.h"

extern char** environ;

namespace korvelan {
namespace {

// A square wave a quarter of full scale: loud enough, and its zero crossings are exact.
constexpr std::int16_t kAmplitude = 8192;

// Each player with the arguments that make it take raw samples from standard input.
struct KnownPlayer {
  const char* name;
  std::array<const char*, 8> args;
};
constexpr KnownPlayer kPlayers[] = {
    {"pw-play", {"--rate=44100", "--channels=1", "--format=s16", "-"}},
    {"pacat", {"--playback", "--raw", "--rate=44100", "--channels=1", "--format=s16le"}},
    {"aplay", {"-q", "-t", "raw", "-f", "S16_LE", "-r", "44100", "-c"}},
};

void PutLe(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

PlayerCommand FindPlayer(const char* audio_env, const char* path) {
  if (audio_env != nullptr && *audio_env != '\0') {
    return {{"/bin/sh", "-c", audio_env}, "KORVELAN_AUDIO"};
  }
  const std::string_view dirs = path != nullptr ? path : "";
  for (const KnownPlayer& player : kPlayers) {
    std::size_t at = 0;
    while (at <= dirs.size()) {
      std::size_t end = dirs.find(':', at);
      if (end == std::string_view::npos) end = dirs.size();
      std::string dir(dirs.substr(at, end - at));
      if (dir.empty()) dir = ".";
      const std::string file = dir + "/" + player.name;
      struct stat st {};
      if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(file.c_str(), X_OK) == 0) {
        PlayerCommand command{{file}, player.name};
        for (const char* arg : player.args) {
          if (arg != nullptr) command.argv.emplace_back(arg);
        }
        if (std::string_view(player.name) == "aplay") {
          command.argv.emplace_back("1");
          command.argv.emplace_back("-");
        }
        return command;
      }
      at = end + 1;
    }
  }
  return {};
}

// --- the WAV file ---

bool WavWriter::Open(const std::string& path, std::string& error) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  fd_.Reset(fd);
  ::fchmod(fd, 0644);
  samples_ = 0;
  Append(nullptr, 0);  // the header of an empty file
  // The file takes the name now, whole from the start, so that however the viewer ends it
  // leaves a complete file and never half of one under the name.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    fd_.Reset();
    return false;
  }
  return true;
}

void WavWriter::Append(const std::int16_t* samples, std::size_t count) {
  if (!fd_.valid()) return;
  if (count > 0) {
    std::vector<std::uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
      PutLe(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]), 2);
    }
    const off_t at = static_cast<off_t>(44 + samples_ * 2);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = RetryOnEintr([&] {
        return ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                        at + static_cast<off_t>(done));
      });
      if (w <= 0) return;  // a full disk: the file keeps what it has
      done += static_cast<std::size_t>(w);
    }
    samples_ += count;
  }
  // RIFF header, 16-bit mono PCM, sizes counting what was written.
  std::array<std::uint8_t, 44> h{};
  const auto data_bytes =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(samples_ * 2, 0xFFFFFFFFull - 36));
  std::memcpy(&h[0], "RIFF", 4);
  PutLe(&h[4], 36 + data_bytes, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  PutLe(&h[16], 16, 4);
  PutLe(&h[20], 1, 2);  // PCM
  PutLe(&h[22], 1, 2);  // mono
  PutLe(&h[24], MusicOutput::kRate, 4);
  PutLe(&h[28], MusicOutput::kRate * 2, 4);
  PutLe(&h[32], 2, 2);
  PutLe(&h[34], 16, 2);
  std::memcpy(&h[36], "data", 4);
  PutLe(&h[40], data_bytes, 4);
  (void)RetryOnEintr([&] { return ::pwrite(fd_.get(), h.data(), h.size(), 0); });
}

// --- the output ---

void MusicOutput::Start(MusicMode mode, const std::string& wav_path, int speaker_fd,
                        std::uint64_t now_us) {
  mode_ = mode;
  origin_us_ = now_us;
  if (mode_ == MusicMode::kOff) return;
  if (!wav_path.empty()) {
    wav_.Open(wav_path, wav_error_);
  } else if (mode_ == MusicMode::kPlay) {
    speaker_fd_ = speaker_fd;
  }
}

std::uint64_t MusicOutput::SampleAt(std::uint64_t now_us) const {
  const std::uint64_t us = now_us > origin_us_ ? now_us - origin_us_ : 0;
  return us * kRate / 1000000u;
}

std::uint64_t MusicOutput::TimeOf(std::uint64_t sample) const {
  return origin_us_ + (sample * 1000000u + kRate - 1) / kRate;
}

std::optional<std::uint64_t> MusicOutput::Queue(const music::Schedule& schedule,
                                                std::uint64_t now_us, bool follows) {
  if (mode_ == MusicMode::kOff) return std::nullopt;
  const std::uint64_t now = SampleAt(now_us);
  // Following on, nothing past the queue's end may have been sent yet.
  const bool right_after = follows && rendered_ <= queue_end_;
  if (!right_after) Tend(now_us);
  const std::uint64_t start = right_after ? queue_end_ : std::max(now, queue_end_);
  const bool to_player = mode_ == MusicMode::kPlay && speaker_fd_ < 0 && !wav_.open();
  if (to_player && !schedule.tones.empty() && !player_tried_) StartPlayer();
  if (to_player && rendered_ < start && queue_.empty()) {
    // The player heard nothing since the last notes: it starts again at these.
    rendered_ = start;
  }
  for (const music::Tone& t : schedule.tones) {
    queue_.push_back({t.hertz, start + t.start, start + t.end});
  }
  queue_end_ = start + schedule.length;
  Tend(now_us);
  if (schedule.hold == 0) return std::nullopt;
  return TimeOf(start + schedule.hold);
}

void MusicOutput::Tend(std::uint64_t now_us) {
  if (mode_ == MusicMode::kOff) return;
  const std::uint64_t now = SampleAt(now_us);
  if (wav_.open()) {
    std::vector<std::int16_t>& out = scratch_;
    while (rendered_ < now) {
      const std::uint64_t to = std::min(now, rendered_ + kRate);  // a second at a time
      Render(to, out);
      wav_.Append(out.data(), out.size());
    }
  } else if (speaker_fd_ >= 0) {
    DropPlayedTones(now);
    const bool sounding = !queue_.empty() && queue_.front().start <= now;
    if (sounding && (!speaker_on_ || speaker_hertz_ != queue_.front().hertz)) {
      const auto hz = static_cast<std::uint16_t>(std::clamp(queue_.front().hertz, 19.0, 65535.0));
      speaker_on_ = SpeakerOn(speaker_fd_, hz);
      speaker_hertz_ = queue_.front().hertz;
    } else if (!sounding && speaker_on_) {
      SpeakerOff(speaker_fd_);
      speaker_on_ = false;
    }
  } else if (player_fd_.valid()) {
    FeedPlayer(std::min(queue_end_, now + kLeadSamples));
  }
  if (!wav_.open() && !player_fd_.valid()) DropPlayedTones(now);
}

std::optional<std::uint64_t> MusicOutput::WakeAt(std::uint64_t now_us) const {
  if (mode_ == MusicMode::kOff || queue_.empty()) return std::nullopt;
  if (speaker_fd_ >= 0 && !wav_.open()) {
    const QueuedTone& t = queue_.front();
    const std::uint64_t now = SampleAt(now_us);
    return TimeOf(t.start > now ? t.start : t.end);
  }
  if (wav_.open() || player_fd_.valid()) return now_us + kFeedIntervalUs;
  // Silent: nothing to do until the notes are over.
  return std::nullopt;
}

void MusicOutput::Render(std::uint64_t to, std::vector<std::int16_t>& out) {
  out.assign(static_cast<std::size_t>(to - rendered_), 0);
  DropPlayedTones(rendered_);
  std::uint64_t pos = rendered_;
  for (const QueuedTone& t : queue_) {
    if (t.start >= to) break;
    if (t.end <= pos) continue;
    if (t.start >= pos) phase_ = 0;  // each tone starts at the top of its wave
    const std::uint64_t from = std::max(pos, t.start);
    const std::uint64_t until = std::min(to, t.end);
    const double step = t.hertz / kRate;
    for (std::uint64_t s = from; s < until; ++s) {
      out[static_cast<std::size_t>(s - rendered_)] = phase_ < 0.5 ? kAmplitude : -kAmplitude;
      phase_ += step;
      if (phase_ >= 1) phase_ -= std::floor(phase_);
    }
    pos = until;
  }
  rendered_ = to;
}

void MusicOutput::DropPlayedTones(std::uint64_t before) {
  const auto played = std::find_if(queue_.begin(), queue_.end(),
                                   [&](const QueuedTone& t) { return t.end > before; });
  queue_.erase(queue_.begin(), played);
}

bool MusicOutput::StartPlayer() {
  player_tried_ = true;
  const PlayerCommand command = FindPlayer(std::getenv("KORVELAN_AUDIO"), std::getenv("PATH"));
  if (command.argv.empty()) return false;
  player_name_ = command.name;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, read_end.get(), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A session of its own: no terminal, and its group is ended with it.
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int e = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (e != 0) return false;
  player_pid_ = pid;
  ::fcntl(write_end.get(), F_SETFL, ::fcntl(write_end.get(), F_GETFL) | O_NONBLOCK);
  player_fd_ = std::move(write_end);
  Terminal::Instance().SetSoundGroup(pid);
  return true;
}

void MusicOutput::FeedPlayer(std::uint64_t to) {
  while (rendered_ < to && player_fd_.valid()) {
    // Pieces a pipe takes whole or not at all (PIPE_BUF), so that the stream never loses
    // half a sample.
    const std::uint64_t piece = std::min<std::uint64_t>(to, rendered_ + 2048);
    Render(piece, scratch_);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(scratch_.data());
    const std::size_t size = scratch_.size() * 2;
    const ssize_t w = RetryOnEintr([&] { return ::write(player_fd_.get(), bytes, size); });
    if (w < 0 && errno != EAGAIN) {
      player_failed_ = true;  // it is gone: the show goes on without sound
      StopPlayer();
      return;
    }
    // What the pipe has no room for is dropped: the player is behind, the clock is not.
    const std::size_t taken = w < 0 ? 0 : static_cast<std::size_t>(w);
    dropped_ += (size - taken) / 2;
  }
}

void MusicOutput::StopPlayer() {
  player_fd_.Reset();
  if (player_pid_ > 0) {
    ::kill(-player_pid_, SIGKILL);
    int status = 0;
    RetryOnEintr([&] { return ::waitpid(player_pid_, &status, 0); });
    Terminal::Instance().SetSoundGroup(0);
    player_pid_ = 0;
  }
}

void MusicOutput::Stop(std::uint64_t now_us) {
  if (mode_ == MusicMode::kOff) return;
  Tend(now_us);
  const std::uint64_t now = SampleAt(now_us);
  queue_.clear();
  queue_end_ = std::min(queue_end_, now);
  if (player_fd_.valid() && rendered_ > now) rendered_ = now;
  if (speaker_on_) {
    SpeakerOff(speaker_fd_);
    speaker_on_ = false;
  }
}

std::string MusicOutput::Finish(std::uint64_t now_us) {
  if (mode_ == MusicMode::kOff) return {};
  Stop(now_us);
  Tend(now_us);  // the file runs to the end of the show
  const bool had_player = player_pid_ > 0;
  StopPlayer();
  mode_ = MusicMode::kOff;
  if (!wav_error_.empty()) return wav_error_;
  if (player_tried_ && player_name_.empty() && speaker_fd_ < 0) {
    return "no sound for the music: no pw-play, pacat or aplay on PATH, and KORVELAN_AUDIO is "
           "not set";
  }
  if (player_failed_)
    return "the sound player (" + player_name_ +
           ") ended early; the music "
           "went on without sound";
  if (had_player && dropped_ > kRate / 10) {
    return "the sound player (" + player_name_ +
           ") did not keep up: " + std::to_string(dropped_ * 1000 / kRate) +
           " ms of music were dropped";
  }
  return {};
}

}  // namespace korvelan

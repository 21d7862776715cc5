// The sound of music strings on the host, on the show's clock. Each string's schedule is
// queued after the notes before it (as BASIC queues PLAY's notes) and played in one of three
// ways: on a Linux virtual console, the PC speaker through the console's tone call (the
// bell's path); elsewhere a square wave as 16-bit little-endian mono PCM at 44.1 kHz, written
// as it falls due to a player process (KORVELAN_AUDIO run by /bin/sh -c, else the first of
// pw-play, pacat and aplay on PATH); or with --music-wav, into a WAV file from the show's
// start, silence between strings.
//
// Nothing here can stop the show: the player's pipe is written without blocking and what it
// cannot take is dropped, a player that dies is let go, and either is told in one line at the
// end. All sound stops at Stop (the pause after a picture ended), at Finish (every way out of
// the program) and, through the terminal's signal handlers, when the viewer is killed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "music/music_interpreter.h"
#include "platform/host/unique_fd.h"
#include "platform/view_options.h"

namespace korvelan {

// The player to start for raw samples on standard input: KORVELAN_AUDIO's command, or the
// first of the known players found in `path` (a PATH value). Empty when there is none.
struct PlayerCommand {
  std::vector<std::string> argv;
  std::string name;  // for the notice
};
PlayerCommand FindPlayer(const char* audio_env, const char* path);

// A WAV file kept complete as it grows: its header counts the samples after every write.
class WavWriter {
 public:
  // Writes through a temporary name beside `path`, which then replaces `path`; false (and
  // `error` says why) when the file cannot be made.
  bool Open(const std::string& path, std::string& error);
  bool open() const { return fd_.valid(); }
  void Append(const std::int16_t* samples, std::size_t count);
  std::uint64_t samples() const { return samples_; }

 private:
  UniqueFd fd_;
  std::uint64_t samples_ = 0;
};

class MusicOutput {
 public:
  static constexpr std::uint32_t kRate = music::kSampleRate;
  // How far ahead of the clock a player is fed, and how often it is fed while notes play.
  static constexpr std::uint64_t kLeadSamples = kRate / 20;  // 50 ms
  static constexpr std::uint64_t kFeedIntervalUs = 20000;

  // `speaker_fd`: the virtual console's descriptor, or -1.
  void Start(MusicMode mode, const std::string& wav_path, int speaker_fd, std::uint64_t now_us);
  bool active() const { return mode_ != MusicMode::kOff; }

  // A string ended at `now_us`: its notes are queued after those before it (right after them
  // when `follows`, else not before now). Returns when the drawing may go on when the string
  // holds it.
  std::optional<std::uint64_t> Queue(const music::Schedule& schedule, std::uint64_t now_us,
                                     bool follows = false);
  // The sound up to now: samples rendered and sent, the speaker switched at note edges.
  void Tend(std::uint64_t now_us);
  // When Tend must run next; nothing while no note is queued.
  std::optional<std::uint64_t> WakeAt(std::uint64_t now_us) const;
  // Silence from now: the queue is emptied, the speaker and the player stop.
  void Stop(std::uint64_t now_us);
  // The way out: all sound stops, the file is complete. Returns the notice for the end
  // (why there was no sound, what was dropped), or nothing.
  std::string Finish(std::uint64_t now_us);

  // Whether the notes reach anything: a file, the speaker or a live player.
  bool heard() const { return wav_.open() || speaker_fd_ >= 0 || player_fd_.valid(); }
  pid_t player_pid() const { return player_pid_; }

 private:
  struct QueuedTone {
    double hertz;
    std::uint64_t start;  // samples of the show's clock
    std::uint64_t end;
  };
  std::uint64_t SampleAt(std::uint64_t now_us) const;
  std::uint64_t TimeOf(std::uint64_t sample) const;
  bool StartPlayer();
  void StopPlayer();
  // Samples [rendered_, to) into `out`.
  void Render(std::uint64_t to, std::vector<std::int16_t>& out);
  void FeedPlayer(std::uint64_t to);
  void DropPlayedTones(std::uint64_t before);

  MusicMode mode_ = MusicMode::kOff;
  std::uint64_t origin_us_ = 0;
  int speaker_fd_ = -1;
  bool speaker_on_ = false;
  double speaker_hertz_ = 0;
  WavWriter wav_;
  std::string wav_error_;
  // The player: its process (a session of its own) and the write end of its pipe.
  bool player_tried_ = false;
  std::string player_name_;
  pid_t player_pid_ = 0;
  UniqueFd player_fd_;
  bool player_failed_ = false;
  std::uint64_t dropped_ = 0;

  std::vector<QueuedTone> queue_;  // in time order
  std::uint64_t queue_end_ = 0;    // where the next string starts at the earliest
  std::uint64_t rendered_ = 0;     // the next sample to render
  double phase_ = 0;               // of the square wave, in cycles
  std::vector<std::int16_t> scratch_;
};

}  // namespace korvelan

// The test double of the platform: a virtual clock (delays advance it, so DELAY 255 takes
// microseconds), keys and lock-key states scripted at virtual times, a recorded list of the
// programs run (each may write bytes to the console), recorded tones, and the real host
// files rooted at a temporary directory as drive C:. Ending the program throws ProgramEnded.
// Making one also puts the program-wide state back as the program starts with it
// (support/clean_program.h), so each test starts from a clean program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_files.h"
#include "support/screen_rows.h"
#include "terminal/view_session.h"

namespace korvelan::testing {

struct ProgramEnded {
  int code;
};

struct RunRecord {
  std::string program;
  std::string parameters;
  std::uint64_t at_ms;
  std::string cwd;  // the DOS current directory while it ran
};

class FakePlatform : public HostFilePlatform {
 public:
  explicit FakePlatform(std::string root = "/");
  ~FakePlatform() override;

  // --- what the test scripts ---
  void SetArguments(std::vector<std::string> args) { arguments_ = std::move(args); }
  void KeyAt(std::uint64_t at_ms, std::uint16_t word) { pending_keys_.push_back({at_ms, word}); }
  // A key that arrives after the program has looked for keys `polls` times (for loops in
  // which no time passes).
  void KeyAfterPolls(int polls, std::uint16_t word) {
    poll_keys_.push_back({static_cast<std::uint64_t>(polls), word});
  }
  void FlagsAt(std::uint64_t at_ms, std::uint8_t flags) {
    pending_flags_.push_back({at_ms, flags});
  }
  // What a run of `program` does: returns the DOS error and may write to the console or
  // take time (through Delay).
  std::function<DosError(FakePlatform&, const RunRecord&)> on_execute;
  // The port's options as the host would have them (all off unless set).
  void SetViewOptions(const ViewOptions& options);
  // What a running child writes: over the line's pace with --baud (virtual time passes as
  // the host would take it, a frame interval at a time), else at once.
  void ChildWrites(std::string_view bytes);

  // --- what the test reads ---
  std::uint64_t now() const { return now_ms_; }
  const std::vector<RunRecord>& runs() const { return runs_; }
  const std::vector<std::uint16_t>& tones() const { return tones_; }  // 0 = off
  int bells() const { return bells_; }
  int idle_calls() const { return idle_calls_; }
  // What the player told the platform, with the virtual time: "picture A.ANS", "pause 2000",
  // "pause mode on", "key 201", "pause mode off".
  const std::vector<std::pair<std::uint64_t, std::string>>& notifications() const {
    return notifications_;
  }
  void Advance(std::uint64_t ms);
  // The screen the host would draw now, and the first row of each frame that the view drew
  // by itself during delays (the pan), with its virtual time.
  const Screen& ViewFrame() { return view_.Frame(screen_, now_ms_, view_scratch_); }
  const std::vector<std::pair<std::uint64_t, std::string>>& view_frames() const {
    return view_frames_;
  }
  const ViewSession& view() const { return view_; }

  // --- Platform ---
  std::vector<std::string> Arguments() override { return arguments_; }
  bool KeyAvailable() override;
  std::uint16_t ReadKeyWord() override;
  std::uint8_t KeyboardFlags() override;
  void IdleInterrupt() override;
  void Delay(std::uint16_t ms) override;
  void ToneOn(std::uint16_t hertz) override { tones_.push_back(hertz); }
  void ToneOff() override { tones_.push_back(0); }
  void Execute(std::string_view program, std::string_view parameters) override;
  void PictureStarts(std::string_view name) override {
    Note("picture " + std::string(name));
    view_.PictureStarts();
  }
  void PauseAfterPicture(std::uint32_t total_ms) override {
    Note("pause " + std::to_string(total_ms));
    view_.PauseAfterPicture(total_ms, now_ms_);
  }
  void PauseModeChanged(bool on) override {
    Note(on ? "pause mode on" : "pause mode off");
    view_.PauseModeChanged(on);
  }
  void PauseModeKey(std::uint8_t key_code) override {
    Note("key " + std::to_string(key_code));
    view_.PauseModeKey(key_code);
  }

 protected:
  void EndProgram(int code) override { throw ProgramEnded{code}; }

 private:
  struct TimedKey {
    std::uint64_t at;
    std::uint16_t word;
  };
  struct TimedFlags {
    std::uint64_t at;
    std::uint8_t flags;
  };
  void Deliver();
  void Note(std::string what) { notifications_.emplace_back(now_ms_, std::move(what)); }

  std::vector<std::string> arguments_;
  std::vector<TimedKey> pending_keys_;
  std::vector<TimedFlags> pending_flags_;
  std::vector<TimedKey> poll_keys_;
  std::uint64_t polls_ = 0;
  std::uint8_t flags_ = 0;
  std::uint64_t now_ms_ = 0;
  std::vector<RunRecord> runs_;
  std::vector<std::uint16_t> tones_;
  int bells_ = 0;
  int idle_calls_ = 0;
  std::vector<std::pair<std::uint64_t, std::string>> notifications_;
  ViewSession view_{ViewOptions{}};
  std::optional<Screen> view_scratch_;
  std::vector<std::pair<std::uint64_t, std::string>> view_frames_;
};

// A temporary directory, removed with everything in it at the end of the test; the test
// process works inside it while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // Writes a file (parents made as needed) below the directory; returns its host path.
  std::string Write(const std::string& relative, std::string_view content, int mode = 0644);
  std::string MakeDir(const std::string& relative, int mode = 0755);

 private:
  std::string path_;
  std::string old_cwd_;
};

// A screen row's characters as text (0-based row).

}  // namespace korvelan::testing

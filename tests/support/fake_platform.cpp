#include "support/fake_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/env_block.h"
#include "platform/host/exec_texts.h"
#include "support/clean_program.h"

namespace korvelan::testing {

// Pictures taken out of a pack go to a private folder inside drive C:, where the programs the
// test runs can see them.
FakePlatform::FakePlatform(std::string root)
    : HostFilePlatform(root, root == "/" ? std::string() : root) {
  ResetProgramState();
  env_block_ =
      BuildEnvironmentBlock({"COMSPEC=C:\\BIN\\KORVELAN-CMD", "PATH="}, "C:\\BIN\\KORVELAN");
  console_.SetBell([this] { ++bells_; });
  InstallPlatform(this);
}

FakePlatform::~FakePlatform() { InstallPlatform(nullptr); }

void FakePlatform::Deliver() {
  std::stable_sort(pending_keys_.begin(), pending_keys_.end(),
                   [](const TimedKey& a, const TimedKey& b) { return a.at < b.at; });
  while (!pending_keys_.empty() && pending_keys_.front().at <= now_ms_) {
    keys_.Push(pending_keys_.front().word);
    pending_keys_.erase(pending_keys_.begin());
  }
  std::stable_sort(pending_flags_.begin(), pending_flags_.end(),
                   [](const TimedFlags& a, const TimedFlags& b) { return a.at < b.at; });
  while (!pending_flags_.empty() && pending_flags_.front().at <= now_ms_) {
    flags_ = pending_flags_.front().flags;
    pending_flags_.erase(pending_flags_.begin());
  }
}

void FakePlatform::Advance(std::uint64_t ms) {
  now_ms_ += ms;
  Deliver();
}

bool FakePlatform::KeyAvailable() {
  ++polls_;
  while (!poll_keys_.empty() && poll_keys_.front().at <= polls_) {
    keys_.Push(poll_keys_.front().word);
    poll_keys_.erase(poll_keys_.begin());
  }
  Deliver();
  return !keys_.empty();
}

std::uint16_t FakePlatform::ReadKeyWord() {
  while (!KeyAvailable()) IdleInterrupt();
  return keys_.Pop();
}

std::uint8_t FakePlatform::KeyboardFlags() {
  Deliver();
  return flags_;
}

// Waiting: virtual time jumps to the next scripted event. A test that would wait for ever
// is a broken test, and says so.
void FakePlatform::IdleInterrupt() {
  ++idle_calls_;
  std::uint64_t next = UINT64_MAX;
  for (const TimedKey& k : pending_keys_) next = std::min(next, k.at);
  for (const TimedFlags& f : pending_flags_) next = std::min(next, f.at);
  if (next == UINT64_MAX) throw std::runtime_error("the program waits for a key that never comes");
  now_ms_ = std::max(now_ms_, next);
  Deliver();
}

void FakePlatform::Execute(std::string_view program, std::string_view parameters) {
  RunRecord record{"", "", now_ms_, CurrentDirectory().str()};
  ExecTexts used = CutExecTexts(files_.paths(), program, parameters);
  record.program = std::move(used.program);
  record.parameters = std::move(used.parameters);
  runs_.push_back(record);
  SetDosError(on_execute ? on_execute(*this, record) : DosError::kNone);
}

void FakePlatform::SetViewOptions(const ViewOptions& options) {
  view_ = ViewSession(options);
  console_.SetScrollHook([this](std::span<const Cell, kColumns> row) { view_.RowLeft(row); });
}

void FakePlatform::ChildWrites(std::string_view bytes) {
  view_.ChildStarts(now_ms_);
  BaudLine& line = view_.line();
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), line.Allowance(now_ms_));
    dos_console_.Write(bytes.substr(0, take));
    line.Carried(take, now_ms_, false);
    bytes.remove_prefix(take);
    if (bytes.empty()) break;
    Advance(std::max(*line.NextByteAt(), now_ms_ + FramePacer::kFrameIntervalMs) - now_ms_);
  }
  view_.ChildEnds();
}

void FakePlatform::Delay(std::uint16_t ms) {
  const std::uint64_t end = now_ms_ + ms;
  while (const std::optional<std::uint64_t> next = view_.NextViewChangeAt(now_ms_)) {
    if (*next > end) break;
    Advance(*next - now_ms_);
    view_frames_.emplace_back(now_ms_, RowText(ViewFrame(), 0));
  }
  Advance(end - now_ms_);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvelan-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::array<char, PATH_MAX> cwd{};
  if (::getcwd(cwd.data(), cwd.size())) old_cwd_ = cwd.data();
  if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempDir::~TempDir() {
  if (!old_cwd_.empty()) (void)::chdir(old_cwd_.c_str());
  std::error_code ec;
  // Read-only directories inside must be writable again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, std::string_view content, int mode) {
  const std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  {
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  ::chmod(p.c_str(), static_cast<mode_t>(mode));
  return p.string();
}

std::string TempDir::MakeDir(const std::string& relative, int mode) {
  const std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p);
  ::chmod(p.c_str(), static_cast<mode_t>(mode));
  return p.string();
}

}  // namespace korvelan::testing

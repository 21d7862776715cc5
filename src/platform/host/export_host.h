// The platform of an export run: the show is played without a terminal (none is opened and
// TERM is not looked at), keys never come, waits take no time, and each picture, once drawn,
// is written as images: DIR/NAME.png of its whole height, and DIR/NAME.gif of its blinking or
// (with --baud) of its drawing. Children run on a pseudo-terminal of their own, as in the show.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pixels/font.h"
#include "pixels/rasterizer.h"
#include "platform/host/builtin_type.h"
#include "platform/host/child_process.h"
#include "platform/host/host_files.h"
#include "platform/host/unique_fd.h"
#include "platform/view_options.h"
#include "terminal/scrollback.h"

namespace korvelan {

struct ExportSettings {
  std::string dir;     // a host folder that exists
  int font_width = 9;  // 8 or 9
  bool overwrite = false;
  ViewOptions view;
};

// DIR as the run needs it: created when missing (its parent must exist) and writable.
// False with one line saying why.
bool PrepareExportFolder(const std::string& dir, std::string& error);

// A few threads that write images while the show goes on. Each job holds a picture's rows
// until it is done; so that memory stays bounded, the rows held by all the jobs together stay
// under a budget (one job alone may hold more).
class ImageJobs {
 public:
  ImageJobs(unsigned workers, std::size_t row_budget);
  ~ImageJobs();
  // Waits while as many jobs wait as there are workers, or while `rows` more would pass the
  // budget.
  void Add(std::function<void()> job, std::size_t rows);
  // Until every job added has been done.
  void Wait();
  // Row buffers for the jobs: one given back before, or a new one.
  std::shared_ptr<std::vector<ScreenRow>> TakeRows();
  void GiveBackRows(std::shared_ptr<std::vector<ScreenRow>>& rows);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  struct Job {
    std::function<void()> run;
    std::size_t rows;
  };
  std::deque<Job> queue_;
  unsigned running_ = 0;
  std::size_t row_budget_;
  std::size_t rows_held_ = 0;
  bool closing_ = false;
  std::vector<std::shared_ptr<std::vector<ScreenRow>>> spare_rows_;
  std::vector<std::thread> threads_;
};

class ExportPlatform final : public HostFilePlatform {
 public:
  // A picture's output is cut here, as a slide script that never ends is.
  static constexpr std::uint64_t kMaxPictureBytes = 64ull << 20;

  ExportPlatform(int argc, char** argv, ExportSettings settings, const Font& font);

  std::vector<std::string> Arguments() override { return arguments_; }
  bool KeyAvailable() override { return false; }
  std::uint16_t ReadKeyWord() override;
  std::uint8_t KeyboardFlags() override { return 0; }
  void IdleInterrupt() override {}
  void Delay(std::uint16_t) override {}
  void ToneOn(std::uint16_t) override {}
  void ToneOff() override {}
  void Execute(std::string_view program, std::string_view parameters) override;
  // A pack's picture keeps its path in the pack under DIR.
  TakeOutFault TakeOutPicture(std::size_t pack, std::size_t item, std::string& dos_name) override;
  void PictureStarts(std::string_view name) override;
  void PauseAfterPicture(std::uint32_t total_ms) override;

  // Until every image of the show has been written.
  void Finish();
  int images_written() const { return images_written_; }
  int pictures_written() const { return pictures_written_; }
  // Whether any picture was not written whole (an existing file kept, a failed write).
  bool failed() const { return failed_; }

 protected:
  void EndProgram(int code) override;

 private:
  // An image to write: its name in a folder under DIR, held open (shared by the jobs that
  // write in it), and its path as messages show it.
  struct ImageFile {
    std::shared_ptr<const UniqueFd> folder;
    std::string name;
    std::string shown;
    bool Exists() const;
  };
  // The folder of `relative` (a path under DIR, "/" between its components) opened, its
  // folders made as needed, none of them reached through a link; nothing when it cannot be,
  // with a complaint the first time for that folder.
  std::shared_ptr<const UniqueFd> OpenFolderUnder(std::string_view relative);

  void Take(std::span<const std::uint8_t> bytes);
  RasterStyle Style(bool blink_on_phase) const;
  bool WriteImage(const ImageFile& file, const std::function<bool(int, std::string&)>& write);
  bool WriteNewImage(const ImageFile& file, const std::function<bool(int, std::string&)>& write);
  void QueuePicturePng(const ImageFile& file, bool picture_ok);
  bool WritePicturePng(const ImageFile& file, const std::vector<ScreenRow>& rows,
                       const RasterStyle& style);
  bool WriteBlinkGif(const ImageFile& file);
  bool WriteDrawingGif(const ImageFile& file);
  void Complain(const std::string& line);

  ExportSettings settings_;
  Font font_;
  Terminal& term_;
  ChildProcess child_{term_};
  BuiltinType builtin_;
  OwnInterpreter own_interpreter_;
  bool builtin_wanted_;
  std::vector<std::string> arguments_;

  UniqueFd dir_fd_;  // DIR

  std::string pack_path_;  // of the pack's picture taken out last, until it starts
  // The picture being drawn.
  std::string host_path_;
  std::string output_name_;  // its images' name under DIR, without the extension
  Scrollback store_;
  bool bright_backgrounds_ = false;
  std::uint64_t picture_bytes_ = 0;
  bool cut_ = false;
  std::string drawing_;  // with --baud: the picture's bytes, drawn frame by frame at its end

  std::set<std::pair<std::uint64_t, std::uint64_t>> files_written_;  // device, inode
  std::set<std::string> names_written_;
  std::set<std::string> folders_refused_;  // under DIR, as shown: each complained of once
  std::atomic<int> images_written_ = 0;
  std::atomic<int> pictures_written_ = 0;
  std::atomic<bool> failed_ = false;
  // Last: its workers end before the members they use.
  ImageJobs jobs_{std::clamp(std::thread::hardware_concurrency(), 1u, 4u),
                  Scrollback::kMaxRows + 2 * kRows};
};

}  // namespace korvelan

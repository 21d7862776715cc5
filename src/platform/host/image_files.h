// Image files on the host: PNG through libpng (a palette image of at most 4 bits a pixel, written a
// row at a time, so that a picture of any height needs one row of memory) and animated GIF
// through giflib, each into a file that gets its name only when it is whole.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "pixels/palette.h"
#include "platform/host/unique_fd.h"

namespace korvelan {

// A file written under a temporary name in the folder of its final one; Commit gives it that
// name. Dropped without a commit, the temporary file is removed: nothing half-written stays.
// The folder is held open and the file made in it by name alone, so that a link put in the
// way while it is written cannot send it elsewhere.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // In the folder that `final_path` names.
  bool Create(const std::string& final_path, std::string& error);
  // `name` (no "/") in the folder open at `folder_fd`; `shown_path` names it in messages.
  bool Create(int folder_fd, const std::string& name, const std::string& shown_path,
              std::string& error);
  int fd() const { return fd_.get(); }

  enum class Commit : std::uint8_t { kDone, kExists, kFailed };
  // Into place; an existing file of that name is replaced only when `replace`. Whatever the
  // outcome, no temporary file stays.
  Commit Finish(bool replace, std::string& error);

  // Removes every temporary file of this process not yet finished or dropped, for a signal
  // that ends the program: safe in a signal handler, from any thread.
  static void RemoveAllNow();

 private:
  Commit Rename(bool replace, std::string& error);
  void Forget();

  int slot_ = -1;  // where a signal handler finds the temporary file; -1 for none

  UniqueFd folder_;
  UniqueFd fd_;
  std::string temp_name_;   // in the folder; empty when there is no temporary file
  std::string final_name_;  // in the folder
  std::string final_path_;  // in messages
};

// Fills `indices` (one palette index a byte, `width` of them) with row `y` of the image.
using IndexRows = std::function<void(int y, std::span<std::uint8_t> indices)>;

// A PNG of `width` x `height` pixels into `fd` (which stays open), indices into `colours`
// (1 to 16 of them): 1, 2 or 4 bits a pixel, the fewest that hold them. Without colours, a
// true-colour image: `rows` then gives 3 bytes (r, g, b) a pixel.
bool WritePng(int fd, int width, int height, std::span<const Rgb> colours, const IndexRows& rows,
              std::string& error);

// An animated GIF that plays in a loop, written frame by frame: each frame is a rectangle
// drawn over what the frames before it left.
class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  // The logical screen of `width` x `height` into `fd` (which stays open).
  bool Open(int fd, int width, int height, const Palette& palette, std::string& error);
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };
  // `rows` gives the rectangle's rows, y from 0 at its top; `delay_cs` is how long the frame
  // is shown, in hundredths of a second. The indices are into the screen's palette, or into
  // `colours` (at most 256) when the frame has colours of its own.
  bool AddFrame(Rect rect, std::uint16_t delay_cs, const IndexRows& rows, std::string& error,
                std::span<const Rgb> colours = {});
  bool Close(std::string& error);

 private:
  void* gif_ = nullptr;  // GifFileType, apart from its header
  int width_ = 0, height_ = 0;
};

}  // namespace korvelan

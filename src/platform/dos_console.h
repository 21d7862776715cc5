// DOS's cooked console output in front of the ANSI driver: what a child program writes to the
// console passes here first. DOS expands TAB itself from its own column counter (CARPOS),
// which counts every byte from 20h up except 7Fh (escape-sequence bytes too), steps back on
// BS and restarts on CR; so after ESC[31m at a line start, "A<TAB>B" puts B in column 5.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "art/picture_reading.h"
#include "music/music_collector.h"
#include "music/music_interpreter.h"
#include "platform/view_options.h"
#include "vga/ansi_driver.h"
#include "vga/console_kit.h"

namespace korvelan {

class DosConsole {
 public:
  // `lf_new_line` and `modern`: see AnsiDriver.
  // `music`: music strings are taken out of the output (see MusicCollector).
  explicit DosConsole(ConsoleKit& kit, bool lf_new_line = false, bool music = false,
                      bool modern = false);

  // A picture starts, to be read as `reading` says (--modern); the reading holds until the
  // next picture.
  void SetReading(PictureReading reading);

  // With music: bytes after a string that holds the drawing wait (see Release).
  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view bytes) {
    Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  // --- music strings ---
  bool takes_music() const { return collector_ != nullptr; }
  // Hears each string's schedule as its SO is written; returns true when the drawing must
  // wait until Release is called. Without a handler, nothing waits.
  void SetMusicHandler(std::function<bool(const music::Schedule&)> handler) {
    music_handler_ = std::move(handler);
  }
  // Output written since a string began to hold the drawing waits here.
  bool holding() const { return holding_; }
  // The hold is over: what waited is written (and may stop at the next string).
  void Release();
  // A new picture: the note settings start afresh.
  void ResetMusic() {
    if (collector_) collector_->ResetSettings();
  }

  // A bare LF also returns to column 1 from now on, or no longer (a pack's show decides it
  // picture by picture).
  void set_lf_new_line(bool on) {
    lf_new_line_ = on;
    driver_.set_lf_new_line(on);
  }

  AnsiDriver& driver() { return driver_; }
  const AnsiDriver& driver() const { return driver_; }
  std::uint8_t carpos() const { return carpos_; }

 private:
  void WriteCp437(std::span<const std::uint8_t> bytes);
  void Draw(std::span<const std::uint8_t> bytes);  // TAB expanded, the rest to the driver

  AnsiDriver driver_;
  bool lf_new_line_;
  std::uint8_t carpos_ = 0;
  bool utf8_ = false;
  Utf8ToCp437 decoder_;
  std::string decoded_;
  std::unique_ptr<MusicCollector> collector_;
  std::function<bool(const music::Schedule&)> music_handler_;
  bool holding_ = false;
  bool hold_asked_ = false;  // a string of the write being taken asked the drawing to wait
  std::vector<std::uint8_t> held_;
};

}  // namespace korvelan

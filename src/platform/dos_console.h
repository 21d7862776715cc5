// DOS's cooked console output in front of the ANSI driver: what a child program writes to the
// console passes here first. DOS expands TAB itself from its own column counter (CARPOS),
// which counts every byte from 20h up except 7Fh (escape-sequence bytes too), steps back on
// BS and restarts on CR; so after ESC[31m at a line start, "A<TAB>B" puts B in column 5.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ansi_driver.h"
#include "platform/console_kit.h"
#include "platform/picture_reading.h"

namespace korvelan {

class DosConsole {
 public:
  // `lf_new_line` and `modern`: see AnsiDriver.
  explicit DosConsole(ConsoleKit& kit, bool lf_new_line = TheViewOptions.lf_new_line,
                      bool modern = TheViewOptions.modern)
      : driver_(kit, lf_new_line, modern) {}

  // A picture starts, to be read as `reading` says (--modern); the reading holds until the
  // next picture.
  void SetReading(PictureReading reading);

  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view bytes) {
    Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  AnsiDriver& driver() { return driver_; }
  const AnsiDriver& driver() const { return driver_; }
  std::uint8_t carpos() const { return carpos_; }

 private:
  void Advance(std::span<const std::uint8_t> run);
  void WriteCp437(std::span<const std::uint8_t> bytes);

  AnsiDriver driver_;
  std::uint8_t carpos_ = 0;
  bool utf8_ = false;
  Utf8ToCp437 decoder_;
  std::string decoded_;
};

}  // namespace korvelan

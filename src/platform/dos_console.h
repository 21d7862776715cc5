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

namespace korvelan {

class DosConsole {
 public:
  // `lf_new_line`: a bare LF also returns to column 1 (see AnsiDriver), and CARPOS with it.
  explicit DosConsole(ConsoleKit& kit, bool lf_new_line = false)
      : driver_(kit, lf_new_line), lf_new_line_(lf_new_line) {}

  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view bytes) {
    Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  AnsiDriver& driver() { return driver_; }
  const AnsiDriver& driver() const { return driver_; }
  std::uint8_t carpos() const { return carpos_; }

 private:
  void Advance(std::span<const std::uint8_t> run);

  AnsiDriver driver_;
  bool lf_new_line_;
  std::uint8_t carpos_ = 0;
};

}  // namespace korvelan

// The ANSI console driver: bytes written to the console become cells of the Screen, as the
// MS-DOS ANSI.SYS driver put them into video memory: its parser, its command table, its SGR
// masks, immediate wrap, scroll fill in the current attribute, LF moving down in the same
// column. docs/console-driver.md is the behaviour table.
//
// The parser is an explicit state machine fed byte by byte with no look-ahead; all its state
// lives in members, so input split at any byte gives the same screen. Departures from the
// DEC/ANSI parser diagram are those of ANSI.SYS itself: there is no intermediate or ignore
// state, because a byte that the diagram would collect or ignore ends the sequence and is
// drawn as text (so `ESC[5X` shows X, and a CR inside a sequence is a CR). A quoted string
// inside the parameters (key reassignment) has a state of its own.
//
// Safe by design: keyboard reassignment (`p`) and the device status report (`n`) are parsed
// and thrown away. A picture never remaps a key and never puts a reply anywhere, so it can
// never type a key for the viewer. Nothing reaches the host terminal from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console_kit.h"
#include "platform/screen.h"

namespace korvelan {

class AnsiDriver {
 public:
  explicit AnsiDriver(ConsoleKit& kit) : kit_(kit), screen_(kit.screen()) {}

  void Feed(std::span<const std::uint8_t> bytes);
  void Feed(std::string_view bytes) {
    Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  std::uint8_t attr() const { return attr_; }
  bool wrap() const { return wrap_; }
  bool in_ground() const { return state_ == State::kGround; }

  // Parameters live in one buffer, as ANSI.SYS keeps them in its 400-byte key-assignment
  // buffer; past its end the last slot is used again.
  static constexpr std::size_t kMaxParams = 400;

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsiParam, kCsiQuoted };

  void Ground(const std::uint8_t*& p, const std::uint8_t* end);
  void Parameters(const std::uint8_t*& p, const std::uint8_t* end);
  void Output(std::uint8_t byte);  // one byte as text: controls act, the rest is a glyph
  void PutGlyph(std::uint8_t byte);
  void LineFeed();
  void ScrollUp();
  void StartSequence();
  void NextParam();
  void Dispatch(std::uint8_t final_byte);
  unsigned Param(std::size_t i) const { return i < param_count() ? params_[i] : 0; }
  std::size_t param_count() const { return slot_ + 1; }

  void CursorUp();                // CUU: ESC[nA, stops at row 1
  void CursorDown();              // CUD: ESC[nB, stops at row 25
  void CursorForward();           // CUF: ESC[nC, stops at column 80
  void CursorBack();              // CUB: ESC[nD, stops at column 1
  void CursorPosition();          // CUP, HVP: ESC[r;cH, ESC[r;cf; rows past 25 ignore the sequence
  void EraseDisplay();            // ED: ESC[nJ, any n clears the whole screen and homes
  void EraseLine();               // EL: ESC[nK, any n clears to the end of the row
  void SelectGraphicRendition();  // SGR: ESC[...m, attr = (attr AND mask) OR value
  void SetMode(bool set);         // SM/RM: ESC[nh, ESC[nl: wrap, video modes

  ConsoleKit& kit_;
  Screen& screen_;
  State state_ = State::kGround;
  std::uint8_t quote_ = 0;
  std::array<std::uint8_t, kMaxParams> params_{};
  std::size_t slot_ = 0;
  std::uint8_t attr_ = 0x07;
  Cursor saved_{0, 0, true};
  bool wrap_ = true;
};

}  // namespace korvelan

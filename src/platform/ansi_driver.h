// The ANSI console driver: bytes written to the console become cells of the Screen, as the
// MS-DOS ANSI.SYS driver put them into video memory: its parser, its command table, its SGR
// masks, immediate wrap, scroll fill in the current attribute, LF moving down in the same
// column. docs/console-driver.md is the behaviour table.
//
// The parser is an explicit state machine fed byte by byte; between calls all its state lives
// in members, so input split at any byte gives the same screen. For speed, ground state reads
// a sequence of the common shape (ESC [, up to eight numbers of up to three digits, a final
// byte) in one go when it lies whole in the input, with just the effect the states would have;
// any other sequence, or one cut by the end of the input, goes through the states. Departures
// from the DEC/ANSI parser diagram are those of ANSI.SYS itself: there is no intermediate or
// ignore state, because a byte that the diagram would collect or ignore ends the sequence and
// is drawn as text (so `ESC[5X` shows X, and a CR inside a sequence is a CR). A quoted string
// inside the parameters (key reassignment) has a state of its own.
//
// Safe by design: keyboard reassignment (`p`) and the device status report (`n`) are parsed
// and thrown away. A picture never remaps a key and never puts a reply anywhere, so it can
// never type a key for the viewer. Nothing reaches the host terminal from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console_kit.h"
#include "platform/screen.h"

namespace korvelan {

class AnsiDriver {
 public:
  // `lf_new_line`: a bare LF also returns to column 1 (DOS keeps the column).
  explicit AnsiDriver(ConsoleKit& kit, bool lf_new_line = false)
      : kit_(kit), screen_(kit.screen()), lf_new_line_(lf_new_line) {}
  // The same for the pictures from now on (a pack's show decides it picture by picture).
  void set_lf_new_line(bool on) { lf_new_line_ = on; }
  bool lf_new_line() const { return lf_new_line_; }

  void Feed(std::span<const std::uint8_t> bytes);
  void Feed(std::string_view bytes) {
    Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  std::uint8_t attr() const { return attr_; }
  bool wrap() const { return wrap_; }
  bool in_ground() const { return state_ == State::kGround; }

  // ANSI.SYS keeps the parameters in its 400-byte key-assignment buffer; past its end the last
  // slot is used again. Commands read at most the first two and SGR applies them all, so the
  // driver keeps those two and applies each parameter to a copy of the attribute as it
  // completes; the copy becomes the attribute if the command is SGR.
  static constexpr std::size_t kMaxParams = 400;

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsiParam, kCsiQuoted };

  // The cursor and the attribute while a Feed runs, kept in registers; `line` is the first
  // cell of the cursor's row.
  struct Pen {
    Cell* line;
    int row;
    int col;
    std::uint8_t attr;
  };

  // The sequence being read: its parameter in progress and the attribute SGR makes of the
  // complete ones. The first two parameters go to members (0 when missing).
  struct Csi {
    unsigned value = 0;    // its low 8 bits count, as in ANSI.SYS's byte slots
    std::size_t slot = 0;  // the place of `value`, at most kMaxParams - 1
    std::uint8_t sgr_attr = 0;
  };
  void StartSequence(Csi& csi, std::uint8_t attr);
  void CompleteParam(Csi& csi, std::uint8_t n);  // a separator, or a byte of a quoted string
  void FinishSequence(Csi& csi);  // the final byte: the parameter in progress completes

  bool Ground(const std::uint8_t*& p, const std::uint8_t* end, Pen& pen);
  void DrawRun(const std::uint8_t*& p, const std::uint8_t* end, Pen& pen);
  void Control(Pen& pen, std::uint8_t byte);  // CR, LF, BS, BEL
  void LineFeed(Pen& pen);
  void ScrollUp(Pen& pen);
  Cell* Line(int row);                   // the first cell of a row
  void StraightenRing();                 // the rows back in order
  Pen Text(Pen pen, std::uint8_t byte);  // a byte that ends a sequence but is no command
  bool Command(Pen& pen, std::uint8_t final_byte, std::uint8_t first, std::uint8_t second,
               std::uint8_t sgr_attr);
  // The rare commands, on the members' cursor and attribute.
  void Dispatch(std::uint8_t final_byte, std::uint8_t first);
  void EraseDisplay();                     // ED: ESC[nJ, any n clears the whole screen and homes
  void EraseLine();                        // EL: ESC[nK, any n clears to the end of the row
  void SetMode(std::uint8_t n, bool set);  // SM/RM: ESC[nh, ESC[nl: wrap, video modes

  ConsoleKit& kit_;
  Screen& screen_;
  State state_ = State::kGround;
  std::uint8_t quote_ = 0;
  Csi csi_;
  std::uint8_t first_ = 0;
  std::uint8_t second_ = 0;
  std::uint8_t attr_ = 0x07;
  Cursor saved_{0, 0, true};
  int ring_top_ = 0;  // where row 1 is while a Feed runs
  bool wrap_ = true;
  bool lf_new_line_ = false;
};

}  // namespace korvelan

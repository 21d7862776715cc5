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

#include "vga/console_kit.h"
#include "vga/screen.h"

namespace korvelan {

struct GroundTables;  // ground state's tables of bytes, numbers and SGR rules

class AnsiDriver {
 public:
  // `lf_new_line`: a bare LF also returns to column 1 (DOS keeps the column). `modern`: also
  // the colours of today's art (see ModernColours), which cost the DOS reading nothing: the
  // two readings are two instances of the same code.
  explicit AnsiDriver(ConsoleKit& kit, bool lf_new_line = false, bool modern = false)
      : kit_(kit), screen_(kit.screen()), lf_new_line_(lf_new_line), modern_(modern) {}
  // The same for the pictures from now on (a pack's show decides it picture by picture).
  void set_lf_new_line(bool on) { lf_new_line_ = on; }
  bool lf_new_line() const { return lf_new_line_; }

  // Reads `bytes` up to the first TAB, which it leaves where it is: DOS expands TAB from its
  // own column counter before the driver would see it (see DosConsole). Returns how many bytes
  // it read: all of them when there is no TAB.
  std::size_t Feed(std::span<const std::uint8_t> bytes);
  std::size_t Feed(std::string_view bytes) {
    return Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  std::uint8_t attr() const { return attr_; }
  bool wrap() const { return wrap_; }
  bool in_ground() const { return state_ == State::kGround; }
  // The exact colours new cells get (0: none), only ever set with --modern.
  std::uint32_t exact_fg() const { return fg_; }
  std::uint32_t exact_bg() const { return bg_; }

  // ANSI.SYS keeps the parameters in its 400-byte key-assignment buffer; past its end the last
  // slot is used again. Commands read at most the first two and SGR applies them all, so the
  // driver keeps those two and applies each parameter to a copy of the attribute as it
  // completes; the copy becomes the attribute if the command is SGR.
  static constexpr std::size_t kMaxParams = 400;

  // With --modern, the colours of today's editors and terminals, read as a terminal reads
  // them (each in the same streaming way as every other sequence):
  //   ESC[0;R;G;Bt and ESC[1;R;G;Bt  an exact background (0) or foreground (1), components
  //                                   0-255; any other sequence of that shape is read as DOS
  //                                   reads it (the `t` is drawn);
  //   SGR 38;5;n, 48;5;n              xterm's colour n (0-15 as the VGA shows them);
  //   SGR 38;2;r;g;b, 48;2;r;g;b      an exact colour, and the forms with colons, 38:2:r:g:b,
  //                                   38:2::r:g:b (an empty colour space) and 38:5:n.
  // A cell keeps its DOS attribute beside them; SGR 0 and the 16 colours clear them, SGR 7
  // swaps them, every other parameter acts as DOS has it. Forms with too few parameters or a
  // component past 255 set no colour; their parameters are used up all the same.
  static std::uint32_t Xterm256Colour(unsigned n);

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsiParam, kCsiQuoted };

  // The cursor, the attribute and the exact colours while a Feed runs, kept in registers;
  // `line` is the first cell of the cursor's row.
  struct Pen {
    Cell* line;
    int row;
    int col;
    std::uint8_t attr;
    std::uint32_t fg;
    std::uint32_t bg;
  };

  // Where an extended colour (38/48) is in its parameters.
  enum class Extended : std::uint8_t { kNone, kKind, kIndex, kRgb };

  // The sequence being read: its parameter in progress and the attribute SGR makes of the
  // complete ones. The first two parameters go to members (0 when missing).
  struct Csi {
    unsigned value = 0;    // its low 8 bits count, as in ANSI.SYS's byte slots
    std::size_t slot = 0;  // the place of `value`, at most kMaxParams - 1
    std::uint8_t sgr_attr = 0;
    // --modern only: the whole value (up to 65535), whether the parameter follows a colon,
    // the exact colours SGR makes, an extended colour being read, and the first four
    // parameters for ESC[...t.
    unsigned raw = 0;
    bool sub = false;
    std::uint32_t sgr_fg = 0, sgr_bg = 0;
    Extended extended = Extended::kNone;
    bool extended_bg = false, extended_colon = false;
    std::uint8_t components = 0;
    unsigned component[4] = {};
    unsigned leading[4] = {};
  };
  template <bool kModern>
  std::size_t FeedIn(std::span<const std::uint8_t> bytes);
  template <bool kModern>
  void StartSequence(Csi& csi, const Pen& pen);
  template <bool kModern>
  void CompleteParam(Csi& csi);                // a separator: the parameter in progress completes
  void QuotedParam(Csi& csi, std::uint8_t n);  // a byte of a quoted string
  template <bool kModern>
  void FinishSequence(Csi& csi);  // the final byte: the parameter in progress completes
  static void ModernParam(Csi& csi, unsigned raw, std::uint8_t n, bool sub);
  static void FinishRgb(Csi& csi);
  static bool TrueColourSequence(const Csi& csi, Pen& pen);
  static bool TrueColour(const unsigned* four, Pen& pen);  // the four parameters of ...t

  // Where a loop of ground state stopped: at the end of the input, at an ESC (taken) whose
  // sequence the states must read, at the ESC of a sequence that --modern reads otherwise than
  // DOS (kModern), or after a sequence that left the pen no exact colour (kPlain).
  enum class GroundStop : std::uint8_t { kEnd, kEscape, kModern, kPlain };
  template <bool kModern>
  bool Ground(const std::uint8_t*& input, const std::uint8_t* end, Pen& pen);
  template <bool kModern, bool kWatch>
  GroundStop GroundLoop(const std::uint8_t*& input, const std::uint8_t* end, Pen& pen_io);
  template <bool kModern, bool kExact>
  [[gnu::always_inline]] const std::uint8_t* QuickSequence(const std::uint8_t* params, Pen& pen,
                                                           const GroundTables& t);
  template <bool kWatch>
  const std::uint8_t* QuickDosSequence(const std::uint8_t* params, Pen& pen, const GroundTables& t);
  template <bool kModern>
  void DrawGlyph(std::uint8_t b, Pen& pen);
  template <bool kModern, bool kScan>
  const std::uint8_t* DrawRun(const std::uint8_t* p, const std::uint8_t* end, Pen& pen,
                              const GroundTables& t);
  template <bool kModern>
  void Control(Pen& pen, std::uint8_t byte);  // CR, LF, BS, BEL
  template <bool kModern>
  void LineFeed(Pen& pen);
  Cell* ScrollUp(Cell blank);  // returns the new bottom row, filled with `blank`
  void Save(const Pen& pen) { saved_ = pen.row * kColumns + pen.col; }
  Cell* Line(int row);  // the first cell of a row, as stored
  template <bool kModern>
  Pen Text(Pen pen, std::uint8_t byte);  // a byte that ends a sequence but is no command
  template <bool kModern>
  bool Command(Pen& pen, std::uint8_t final_byte, std::uint8_t first, std::uint8_t second,
               std::uint8_t sgr_attr, std::uint32_t sgr_fg, std::uint32_t sgr_bg);
  // The rare commands, on the members' cursor, attribute and colours.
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
  std::uint32_t fg_ = 0, bg_ = 0;
  // The position SCP saved, as row * kColumns + column: one store for the most common
  // sequence of some pictures, and no pair of stores that the compiler would make a vector of
  // the cursor for.
  int saved_ = 0;
  bool wrap_ = true;
  bool lf_new_line_ = false;
  bool modern_ = false;
};

}  // namespace korvelan

#include "platform/ansi_driver.h"

#include <algorithm>
#include <array>

namespace korvelan {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// SGR colour numbers are RGB-ordered; the PC attribute is BGR-ordered.
constexpr std::uint8_t kAnsiToPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct SgrRule {
  std::uint8_t mask;
  std::uint8_t value;
};

// ANSI.SYS applies each SGR parameter as attr = (attr AND mask) OR value; parameters it does
// not know leave the attribute alone.
constexpr SgrRule SgrRuleFor(unsigned n) {
  if (n >= 30 && n <= 37) return {0xF8, kAnsiToPcColour[n - 30]};
  if (n >= 40 && n <= 47) return {0x8F, static_cast<std::uint8_t>(kAnsiToPcColour[n - 40] << 4)};
  switch (n) {
    case 0: return {0x00, 0x07};
    case 1: return {0xFF, 0x08};
    case 4: return {0xF8, 0x01};
    case 5: return {0xFF, 0x80};
    case 7: return {0xF8, 0x70};
    case 8: return {0x88, 0x00};
    default: return {0xFF, 0x00};
  }
}

constexpr std::array<SgrRule, 256> MakeSgrTable() {
  std::array<SgrRule, 256> t{};
  for (unsigned n = 0; n < 256; ++n) t[n] = SgrRuleFor(n);
  return t;
}
constexpr std::array<SgrRule, 256> kSgr = MakeSgrTable();

constexpr std::uint8_t ApplySgr(std::uint8_t attr, std::uint8_t n) {
  return static_cast<std::uint8_t>((attr & kSgr[n].mask) | kSgr[n].value);
}

// Bytes that ground state does not simply draw.
constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> t{};
  t[0x07] = t[0x08] = t[0x0A] = t[0x0D] = t[kEsc] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

constexpr bool IsDigit(std::uint8_t b) { return static_cast<unsigned>(b - '0') < 10; }

// Video-mode numbers that ANSI.SYS hands to the BIOS mode set.
constexpr bool IsVideoMode(unsigned n) { return n <= 6 || (n >= 13 && n <= 19); }

}  // namespace

[[gnu::always_inline]] inline void AnsiDriver::StartSequence(Csi& csi, std::uint8_t attr) {
  csi.value = 0;
  csi.slot = 0;
  csi.sgr_attr = attr;
  first_ = second_ = 0;
}

[[gnu::always_inline]] inline void AnsiDriver::CompleteParam(Csi& csi, std::uint8_t n) {
  if (csi.slot == kMaxParams - 1) return;  // the last slot holds only the last parameter
  csi.sgr_attr = ApplySgr(csi.sgr_attr, n);
  if (csi.slot == 0) first_ = n;
  if (csi.slot == 1) second_ = n;
  ++csi.slot;
}

[[gnu::always_inline]] inline void AnsiDriver::FinishSequence(Csi& csi) {
  const auto n = static_cast<std::uint8_t>(csi.value);
  csi.sgr_attr = ApplySgr(csi.sgr_attr, n);
  if (csi.slot == 0) first_ = n;
  if (csi.slot == 1) second_ = n;
}

// One pass over the bytes, with the hot state (cursor, attribute, sequence) in locals for the
// whole call; the members take it back at the end, and around the rare commands, which work
// on them. The common road of a picture, text then ESC [ parameters and a command letter,
// falls through the states in order without going round the loop.
void AnsiDriver::Feed(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  State state = state_;
  Pen pen{screen_.cursor.row, screen_.cursor.col, attr_};
  Csi csi = csi_;
  const auto run_rare_command = [&](std::uint8_t final_byte) {
    screen_.cursor.row = pen.row;
    screen_.cursor.col = pen.col;
    attr_ = pen.attr;
    Dispatch(final_byte, first_, second_);
    pen.row = screen_.cursor.row;
    pen.col = screen_.cursor.col;
  };

  while (p != end) {
    switch (state) {
      case State::kGround:
        if (!DrawText(p, end, pen)) break;
        state = State::kEscape;
        [[fallthrough]];
      case State::kEscape:
        if (p == end) break;
        if (*p != '[') {
          // The ESC is dropped and the byte is handled as text (so ESC ESC [ starts a sequence).
          state = State::kGround;
          break;
        }
        ++p;
        StartSequence(csi, pen.attr);
        state = State::kCsiParam;
        [[fallthrough]];
      case State::kCsiParam:
        while (p != end) {
          const std::uint8_t b = *p++;
          if (IsDigit(b)) {
            csi.value = csi.value * 10 + (b - '0');
            continue;
          }
          if (b == ';') {
            CompleteParam(csi, static_cast<std::uint8_t>(csi.value));
            csi.value = 0;
            continue;
          }
          if (b == '=' || b == '?') continue;  // ignored anywhere, so ESC[?7h is ESC[7h
          if (b == '"' || b == '\'') {
            quote_ = b;
            state = State::kCsiQuoted;
            break;
          }
          FinishSequence(csi);
          state = State::kGround;
          if (b == 'm') {  // SGR, the command of pictures, and SCP next
            pen.attr = csi.sgr_attr;
          } else if (b == 's') {
            saved_.row = pen.row;
            saved_.col = pen.col;
          } else {
            run_rare_command(b);
          }
          break;
        }
        break;
      case State::kCsiQuoted: {
        const std::uint8_t b = *p++;
        if (b == quote_) {
          state = State::kCsiParam;
        } else if (b == 0x18 || b == 0x1A) {
          // CAN and SUB end even a quoted string, so no file can stall drawing.
          state = State::kGround;
          run_rare_command(b);
        } else {
          CompleteParam(csi, b);  // each byte of the string is one parameter
          csi.value = 0;
        }
        break;
      }
    }
  }
  state_ = state;
  screen_.cursor.row = pen.row;
  screen_.cursor.col = pen.col;
  attr_ = pen.attr;
  csi_ = csi;
}

// Text in ground state: glyphs, one cell each, and the controls. Returns true at an ESC (taken),
// false at the end of the input. Immediate wrap, as ANSI.SYS does it: writing column 80 moves
// the cursor on at once, so the bottom-right cell scrolls the screen; with wrap off, column 80
// is written over. A run is drawn up to the end of its row without looking at the row again.
[[gnu::always_inline]] inline bool AnsiDriver::DrawText(const std::uint8_t*& p,
                                                        const std::uint8_t* end, Pen& pen) {
  Cell* const cells = screen_.cells().data();
  while (p != end) {
    const std::uint8_t first = *p;
    if (kSpecial[first]) {
      ++p;
      if (first == kEsc) return true;
      Control(pen, first);
      continue;
    }
    const std::uint8_t attr = pen.attr;
    Cell* out = cells + pen.row * kColumns + pen.col;
    const std::uint8_t* const stop = p + std::min<std::ptrdiff_t>(end - p, kColumns - pen.col);
    const std::uint8_t* const start = p;
    do {
      *out++ = Cell{*p++, attr};
    } while (p != stop && !kSpecial[*p]);
    pen.col += static_cast<int>(p - start);
    if (pen.col == kColumns) {
      if (wrap_) {
        pen.col = 0;
        LineFeed(pen);
      } else {
        pen.col = kColumns - 1;
      }
    }
  }
  return false;
}

[[gnu::always_inline]] inline void AnsiDriver::Control(Pen& pen, std::uint8_t byte) {
  switch (byte) {
    case 0x0D: pen.col = 0; break;
    case 0x0A: LineFeed(pen); break;
    case 0x08:
      if (pen.col > 0) --pen.col;
      break;
    case 0x07: kit_.Bell(); break;
  }
}

// LF keeps the column, unless the option asks for a new line.
[[gnu::always_inline]] inline void AnsiDriver::LineFeed(Pen& pen) {
  if (lf_new_line_) pen.col = 0;
  if (pen.row < kRows - 1) {
    ++pen.row;
  } else {
    ScrollUp(pen.attr);
  }
}

// The new bottom row is blank in the driver's current attribute.
void AnsiDriver::ScrollUp(std::uint8_t fill_attr) {
  auto& cells = screen_.cells();
  kit_.RowLeavesScreen(std::span<const Cell, kColumns>(cells.data(), kColumns));
  std::copy(cells.begin() + kColumns, cells.end(), cells.begin());
  std::fill(cells.end() - kColumns, cells.end(), Cell{' ', fill_attr});
}

void AnsiDriver::Output(std::uint8_t byte) {
  if (!kSpecial[byte]) {
    PutGlyph(byte);
    return;
  }
  Pen pen{screen_.cursor.row, screen_.cursor.col, attr_};
  Control(pen, byte);
  screen_.cursor.row = pen.row;
  screen_.cursor.col = pen.col;
}

void AnsiDriver::PutGlyph(std::uint8_t byte) {
  Cursor& cur = screen_.cursor;
  screen_.at(cur.row, cur.col) = Cell{byte, attr_};
  if (cur.col < kColumns - 1) {
    ++cur.col;
  } else if (wrap_) {
    Pen pen{cur.row, 0, attr_};
    LineFeed(pen);
    cur.row = pen.row;
    cur.col = 0;
  }
}

void AnsiDriver::Dispatch(std::uint8_t final_byte, std::uint8_t first, std::uint8_t second) {
  switch (final_byte) {
    case 'A': CursorUp(first); break;
    case 'B': CursorDown(first); break;
    case 'C': CursorForward(first); break;
    case 'D': CursorBack(first); break;
    case 'H':
    case 'f': CursorPosition(first, second); break;
    case 'J': EraseDisplay(); break;
    case 'K': EraseLine(); break;
    case 'h': SetMode(first, true); break;
    case 'l': SetMode(first, false); break;
    case 's': saved_ = screen_.cursor; break;  // SCP: position only (in Feed too)
    case 'u':                                  // RCP: home when nothing was saved
      screen_.cursor.row = saved_.row;
      screen_.cursor.col = saved_.col;
      break;
    case 'n':  // DSR: no reply, ever (see the file comment)
    case 'p':  // key reassignment: never carried out
    case 'q':  // extended-key mode: nothing to switch here
    case 'R':  // a cursor report typed back: ignored
      break;
    default:
      // Not a command: the sequence is abandoned and the byte drawn as text, ESC as its glyph.
      if (final_byte == kEsc) {
        PutGlyph(final_byte);
      } else {
        Output(final_byte);
      }
  }
}

void AnsiDriver::CursorUp(std::uint8_t param) {
  const int n = std::max(1, int{param});
  screen_.cursor.row = std::max(0, screen_.cursor.row - n);
}

void AnsiDriver::CursorDown(std::uint8_t param) {
  const int n = std::max(1, int{param});
  screen_.cursor.row = std::min(kRows - 1, screen_.cursor.row + n);
}

void AnsiDriver::CursorForward(std::uint8_t param) {
  const int n = std::max(1, int{param});
  screen_.cursor.col = std::min(kColumns - 1, screen_.cursor.col + n);
}

void AnsiDriver::CursorBack(std::uint8_t param) {
  const int n = std::max(1, int{param});
  screen_.cursor.col = std::max(0, screen_.cursor.col - n);
}

void AnsiDriver::CursorPosition(std::uint8_t row_param, std::uint8_t col_param) {
  const int row = std::max(1, int{row_param});
  const int col = std::max(1, int{col_param});
  if (row > kRows) return;
  screen_.cursor.row = row - 1;
  screen_.cursor.col = std::min(col, kColumns) - 1;
}

void AnsiDriver::EraseDisplay() {
  screen_.Fill(Cell{' ', attr_});
  screen_.cursor.row = 0;
  screen_.cursor.col = 0;
}

void AnsiDriver::EraseLine() {
  for (int c = screen_.cursor.col; c < kColumns; ++c) {
    screen_.at(screen_.cursor.row, c) = Cell{' ', attr_};
  }
}

// A video-mode number makes the BIOS clear the screen to 0720h and home the cursor; the
// screen stays 80 x 25 and the viewer's cursor stays hidden.
void AnsiDriver::SetMode(std::uint8_t n, bool set) {
  if (n == 7) {
    wrap_ = set;
  } else if (IsVideoMode(n)) {
    screen_.Fill(Cell{' ', 0x07});
    screen_.cursor.row = 0;
    screen_.cursor.col = 0;
  }
}

}  // namespace korvelan

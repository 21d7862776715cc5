#include "platform/ansi_driver.h"

#include <algorithm>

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

// Bytes that ground state does not simply draw.
constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> t{};
  t[0x07] = t[0x08] = t[0x0A] = t[0x0D] = t[kEsc] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

// What a byte does inside the parameters; "=" and "?" are ignored anywhere in them, so
// ESC[?7h is ESC[7h; every other byte ends the sequence.
enum class ParamClass : std::uint8_t { kDigit, kSeparator, kIgnored, kQuote, kFinal };
constexpr std::array<ParamClass, 256> MakeParamClass() {
  std::array<ParamClass, 256> t{};
  t.fill(ParamClass::kFinal);
  for (int c = '0'; c <= '9'; ++c) t[c] = ParamClass::kDigit;
  t[';'] = ParamClass::kSeparator;
  t['='] = t['?'] = ParamClass::kIgnored;
  t['"'] = t['\''] = ParamClass::kQuote;
  return t;
}
constexpr std::array<ParamClass, 256> kParamClass = MakeParamClass();

// Video-mode numbers that ANSI.SYS hands to the BIOS mode set.
constexpr bool IsVideoMode(unsigned n) { return n <= 6 || (n >= 13 && n <= 19); }

}  // namespace

// One pass over the bytes. The common road of a picture, text then ESC [ parameters and a
// command letter, falls through the states in order without going round the loop; Ground
// and Parameters are inlined into it (a fifth of the time on real art).
void AnsiDriver::Feed(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p < end) {
    switch (state_) {
      case State::kGround:
        Ground(p, end);
        if (state_ != State::kEscape) break;
        [[fallthrough]];
      case State::kEscape:
        if (p == end) return;
        if (*p != '[') {
          // The ESC is dropped and the byte is handled as text (so ESC ESC [ starts a sequence).
          state_ = State::kGround;
          break;
        }
        ++p;
        StartSequence();
        state_ = State::kCsiParam;
        [[fallthrough]];
      case State::kCsiParam: Parameters(p, end); break;
      case State::kCsiQuoted: {
        const std::uint8_t b = *p++;
        if (b == quote_) {
          state_ = State::kCsiParam;
        } else if (b == 0x18 || b == 0x1A) {
          Dispatch(b);  // CAN and SUB end even a quoted string, so no file can stall drawing
        } else {
          params_[slot_] = b;
          NextParam();
        }
        break;
      }
    }
  }
}

// Digits and separators, the bulk of a sequence, are taken without a branch each: art mixes
// them too irregularly for the branch predictor.
[[gnu::always_inline]] inline void AnsiDriver::Parameters(const std::uint8_t*& p,
                                                          const std::uint8_t* end) {
  std::size_t slot = slot_;
  while (p < end) {
    const std::uint8_t b = *p++;
    const ParamClass cls = kParamClass[b];
    if (cls > ParamClass::kIgnored) {
      slot_ = slot;
      if (cls == ParamClass::kQuote) {
        quote_ = b;
        state_ = State::kCsiQuoted;
      } else if (b == 'm') {  // the command pictures use most, without the dispatch switch
        state_ = State::kGround;
        SelectGraphicRendition();
      } else {
        Dispatch(b);
      }
      return;
    }
    const bool digit = cls == ParamClass::kDigit;
    const bool separator = cls == ParamClass::kSeparator;
    const std::uint8_t value = params_[slot];
    params_[slot] = digit ? static_cast<std::uint8_t>(value * 10 + (b - '0')) : value;
    slot += (separator && slot + 1 < kMaxParams) ? 1 : 0;
    params_[slot] = separator ? 0 : params_[slot];
  }
  slot_ = slot;
}

// The printable run is written a row at a time, the cursor kept in registers: this is where
// pictures spend their bytes. Returns at an ESC, with the state set to escape.
[[gnu::always_inline]] inline void AnsiDriver::Ground(const std::uint8_t*& p,
                                                      const std::uint8_t* end) {
  Cell* const cells = screen_.cells().data();
  Cursor& cur = screen_.cursor;
  while (p < end) {
    const std::uint8_t first = *p;
    if (kSpecial[first]) {
      ++p;
      if (first == kEsc) {
        state_ = State::kEscape;
        return;
      }
      Output(first);
      continue;
    }
    const std::uint8_t attr = attr_;
    const std::uint8_t* run = p;
    const std::uint8_t* const row_end = p + std::min<std::ptrdiff_t>(end - p, kColumns - cur.col);
    Cell* out = cells + cur.row * kColumns + cur.col;
    while (run < row_end && !kSpecial[*run]) *out++ = Cell{*run++, attr};
    cur.col += static_cast<int>(run - p);
    p = run;
    if (cur.col == kColumns) {
      if (wrap_) {
        cur.col = 0;
        LineFeed();
      } else {
        cur.col = kColumns - 1;
        // Wrap off: the rest of the run goes over column 80, one byte after another.
        while (p < end && !kSpecial[*p])
          cells[cur.row * kColumns + kColumns - 1] = Cell{*p++, attr};
      }
    }
  }
}

void AnsiDriver::Output(std::uint8_t byte) {
  Cursor& cur = screen_.cursor;
  switch (byte) {
    case 0x0D: cur.col = 0; break;
    case 0x0A: LineFeed(); break;
    case 0x08:
      if (cur.col > 0) --cur.col;
      break;
    case 0x07: kit_.Bell(); break;
    default: PutGlyph(byte);
  }
}

// Immediate wrap, as ANSI.SYS does it: writing column 80 moves the cursor on at once, so the
// bottom-right cell scrolls the screen. With wrap off, column 80 is written over.
void AnsiDriver::PutGlyph(std::uint8_t byte) {
  Cursor& cur = screen_.cursor;
  screen_.at(cur.row, cur.col) = Cell{byte, attr_};
  if (cur.col < kColumns - 1) {
    ++cur.col;
  } else if (wrap_) {
    cur.col = 0;
    LineFeed();
  }
}

void AnsiDriver::LineFeed() {
  Cursor& cur = screen_.cursor;
  if (cur.row < kRows - 1) {
    ++cur.row;
  } else {
    ScrollUp();
  }
}

// The new bottom row is blank in the driver's current attribute.
void AnsiDriver::ScrollUp() {
  auto& cells = screen_.cells();
  kit_.RowLeavesScreen(std::span<const Cell, kColumns>(cells.data(), kColumns));
  std::copy(cells.begin() + kColumns, cells.end(), cells.begin());
  std::fill(cells.end() - kColumns, cells.end(), Cell{' ', attr_});
}

void AnsiDriver::StartSequence() {
  slot_ = 0;
  params_[0] = 0;
}

void AnsiDriver::NextParam() {
  if (slot_ + 1 < kMaxParams) ++slot_;
  params_[slot_] = 0;
}

void AnsiDriver::Dispatch(std::uint8_t final_byte) {
  state_ = State::kGround;
  switch (final_byte) {
    case 'A': CursorUp(); break;
    case 'B': CursorDown(); break;
    case 'C': CursorForward(); break;
    case 'D': CursorBack(); break;
    case 'H':
    case 'f': CursorPosition(); break;
    case 'J': EraseDisplay(); break;
    case 'K': EraseLine(); break;
    case 'm': SelectGraphicRendition(); break;
    case 'h': SetMode(true); break;
    case 'l': SetMode(false); break;
    case 's': saved_ = screen_.cursor; break;  // SCP: position only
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

void AnsiDriver::CursorUp() {
  const int n = std::max(1u, Param(0));
  screen_.cursor.row = std::max(0, screen_.cursor.row - n);
}

void AnsiDriver::CursorDown() {
  const int n = std::max(1u, Param(0));
  screen_.cursor.row = std::min(kRows - 1, screen_.cursor.row + n);
}

void AnsiDriver::CursorForward() {
  const int n = std::max(1u, Param(0));
  screen_.cursor.col = std::min(kColumns - 1, screen_.cursor.col + n);
}

void AnsiDriver::CursorBack() {
  const int n = std::max(1u, Param(0));
  screen_.cursor.col = std::max(0, screen_.cursor.col - n);
}

void AnsiDriver::CursorPosition() {
  const int row = static_cast<int>(std::max(1u, Param(0)));
  const int col = static_cast<int>(std::max(1u, Param(1)));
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

void AnsiDriver::SelectGraphicRendition() {
  for (std::size_t i = 0; i < param_count(); ++i) {
    const SgrRule rule = kSgr[params_[i]];
    attr_ = static_cast<std::uint8_t>((attr_ & rule.mask) | rule.value);
  }
}

// A video-mode number makes the BIOS clear the screen to 0720h and home the cursor; the
// screen stays 80 x 25 and the viewer's cursor stays hidden.
void AnsiDriver::SetMode(bool set) {
  const unsigned n = Param(0);
  if (n == 7) {
    wrap_ = set;
  } else if (IsVideoMode(n)) {
    screen_.Fill(Cell{' ', 0x07});
    screen_.cursor.row = 0;
    screen_.cursor.col = 0;
  }
}

}  // namespace korvelan

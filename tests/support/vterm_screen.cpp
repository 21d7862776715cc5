#include "support/vterm_screen.h"

#include <vterm.h>

#include <utility>

#include "vga/cp437.h"

namespace korvelan::testing {
namespace {

int OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<VtermScreen*>(user)->OnCursorVisible(val->boolean);
  return 1;
}
int OnBell(void* user) {
  static_cast<VtermScreen*>(user)->OnBell();
  return 1;
}
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, OnSetTermProp, OnBell, nullptr, nullptr, nullptr,
};

SeenColour Convert(const VTermColor& c) {
  SeenColour out;
  out.is_default = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.indexed = true;
    out.index = c.indexed.idx;
  } else {
    out.r = c.rgb.red;
    out.g = c.rgb.green;
    out.b = c.rgb.blue;
  }
  return out;
}

}  // namespace

std::string Utf8(char32_t cp) { return EncodeUtf8(cp); }

VtermScreen::VtermScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

// libvterm reads a character whose UTF-8 bytes are split between two writes as U+FFFD, and
// a terminal's output comes in reads that split anywhere: the bytes of a character not yet
// whole wait for the next read.
void VtermScreen::Feed(std::string_view bytes) {
  std::string joined = std::exchange(partial_, std::string()) + std::string(bytes);
  std::size_t lead = joined.size();
  for (std::size_t back = 1; back <= 3 && back <= joined.size(); ++back) {
    const auto c = static_cast<unsigned char>(joined[joined.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) lead = joined.size() - back;
    break;
  }
  partial_ = joined.substr(lead);
  vterm_input_write(vt_, joined.data(), lead);
}

SeenCell VtermScreen::Cell(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  SeenCell out;
  out.ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  out.fg = Convert(cell.fg);
  out.bg = Convert(cell.bg);
  return out;
}

std::string VtermScreen::RowText(int row) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) out += Utf8(Cell(row, c).ch);
  return out;
}

int VtermScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VtermScreen::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

}  // namespace korvelan::testing

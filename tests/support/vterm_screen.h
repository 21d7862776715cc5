// A real terminal emulator (libvterm) as the tests' eye: bytes the viewer sends to its
// terminal go in, the screen a user would see comes out, cell by cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace korvelan::testing {

struct SeenColour {
  bool indexed = false;
  bool is_default = false;
  int index = -1;  // when indexed
  int r = 0, g = 0, b = 0;
  bool operator==(const SeenColour&) const = default;
};

struct SeenCell {
  char32_t ch = 0;
  SeenColour fg, bg;
};

class VtermScreen {
 public:
  VtermScreen(int rows, int cols);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int cols);
  SeenCell Cell(int row, int col) const;  // 0-based
  std::string RowText(int row) const;     // UTF-8, trailing blanks kept
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Called by libvterm.
  void OnCursorVisible(bool v) { cursor_visible_ = v; }
  void OnBell() { ++bells_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::string partial_;  // the first bytes of a character that the next Feed completes
};

std::string Utf8(char32_t cp);

}  // namespace korvelan::testing

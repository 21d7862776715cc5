// The console kit over the Screen: current text attribute, window, cursor, text output that
// wraps and scrolls inside the window, the direct string write, and the video settings the
// screen set-up looks at. Coordinates are 1-based, (column, row) for window operations as
// the kit takes them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "vga/screen.h"

namespace korvelan {

enum class Adapter : std::uint8_t { kMda, kCga, kEga, kVga };

class ConsoleKit {
 public:
  explicit ConsoleKit(Screen& screen) : screen_(screen) {}

  std::uint8_t text_attr() const { return text_attr_; }
  void SetTextAttr(std::uint8_t attr) { text_attr_ = attr; }

  // Takes effect only when the rectangle is valid; the cursor goes to its top-left corner.
  void SetWindow(int left, int top, int right, int bottom);
  int window_left() const { return left_; }
  int window_top() const { return top_; }
  int window_right() const { return right_; }
  int window_bottom() const { return bottom_; }

  void ClearWindow();                // blanks in the text attribute, cursor to top-left
  void GotoXY(int column, int row);  // relative to the window; ignored outside it
  int WhereX() const { return screen_.cursor.col + 2 - left_; }
  int WhereY() const { return screen_.cursor.row + 2 - top_; }

  // Text output at the cursor: CR, LF, BS and BEL act as a console does, every other byte is
  // drawn; writing past the window's right edge wraps, a line feed on its bottom row scrolls.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);

  // The direct string write: consecutive cells from (row-1)*columns + (column-1), no
  // clipping at the row's end, cursor, window and attribute untouched; stops at the end of
  // video memory.
  void FastWrite(std::string_view text, int row, int column, std::uint8_t attr);

  bool blink() const { return blink_; }

  // Video re-detection: the window becomes the whole screen, snow avoidance follows the
  // adapter. The adapter and the row count come from the host; tests set them.
  void VideoRedetect();
  Adapter adapter() const { return adapter_; }
  void SetDetectedAdapter(Adapter a) { detected_adapter_ = a; }
  void SetDetectedRows(int rows) { detected_rows_ = rows; }
  void SetDetectedSnow(bool on) { detected_snow_ = on; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  bool check_snow() const { return check_snow_; }
  void SetCheckSnow(bool on) { check_snow_ = on; }
  bool bios_scroll() const { return bios_scroll_; }
  void SetBiosScroll(bool on) { bios_scroll_ = on; }

  void HideCursor() { screen_.cursor.visible = false; }

  // Where the console's bell goes (the BIOS beep); the platform connects it.
  void SetBell(std::function<void()> bell) { bell_ = std::move(bell); }
  void Bell() {
    if (bell_) bell_();
  }

  // Where a row goes that scrolls off the top of the screen (the scrollback store): the
  // console driver's scroll and the kit's own, when its window is the whole width from row 1,
  // report each row before it is overwritten. The platform connects it.
  using ScrollHook = std::function<void(std::span<const Cell, kColumns>)>;
  void SetScrollHook(ScrollHook hook) { scroll_hook_ = std::move(hook); }
  void RowLeavesScreen(std::span<const Cell, kColumns> row) {
    if (scroll_hook_) scroll_hook_(row);
  }

  Screen& screen() { return screen_; }

 private:
  void LineFeed();
  void ScrollWindowUp();

  Screen& screen_;
  std::uint8_t text_attr_ = 0x07;
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_ = kRows;
  bool blink_ = true;
  Adapter adapter_ = Adapter::kVga;
  Adapter detected_adapter_ = Adapter::kVga;
  int detected_rows_ = kRows;
  bool detected_snow_ = false;
  int columns_ = kColumns;
  int rows_ = kRows;
  bool check_snow_ = false;
  bool bios_scroll_ = true;
  std::function<void()> bell_;
  ScrollHook scroll_hook_;
};

}  // namespace korvelan

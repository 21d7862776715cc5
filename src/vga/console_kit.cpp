#include "vga/console_kit.h"

#include <algorithm>

namespace korvelan {

void ConsoleKit::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || left > right || top > bottom || right > columns_ || bottom > rows_) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  screen_.cursor.row = top_ - 1;
  screen_.cursor.col = left_ - 1;
}

// Video memory holds kRows rows; a kit told of a taller screen still never writes past it.
void ConsoleKit::ClearWindow() {
  const int last_row = std::min(bottom_, kRows);
  for (int r = top_ - 1; r < last_row; ++r) {
    for (int c = left_ - 1; c < right_; ++c) screen_.at(r, c) = Cell{' ', text_attr_};
  }
  screen_.cursor.row = top_ - 1;
  screen_.cursor.col = left_ - 1;
}

void ConsoleKit::GotoXY(int column, int row) {
  const int c = left_ - 1 + column - 1;
  const int r = top_ - 1 + row - 1;
  if (column < 1 || row < 1 || c >= right_ || r >= bottom_ || r >= kRows) return;
  screen_.cursor.row = r;
  screen_.cursor.col = c;
}

void ConsoleKit::ScrollWindowUp() {
  const int last_row = std::min(bottom_, kRows) - 1;
  if (top_ == 1 && left_ == 1 && right_ == kColumns) {
    RowLeavesScreen(std::span<const Cell, kColumns>(&screen_.at(0, 0), kColumns));
  }
  for (int r = top_ - 1; r < last_row; ++r) {
    for (int c = left_ - 1; c < right_; ++c) screen_.at(r, c) = screen_.at(r + 1, c);
  }
  for (int c = left_ - 1; c < right_; ++c) screen_.at(last_row, c) = Cell{' ', text_attr_};
}

void ConsoleKit::LineFeed() {
  if (screen_.cursor.row + 1 >= std::min(bottom_, kRows)) {
    ScrollWindowUp();
  } else {
    ++screen_.cursor.row;
  }
}

void ConsoleKit::Write(std::string_view text) {
  Cursor& cur = screen_.cursor;
  for (const char ch : text) {
    switch (static_cast<std::uint8_t>(ch)) {
      case 0x0D: cur.col = left_ - 1; break;
      case 0x0A: LineFeed(); break;
      case 0x08:
        if (cur.col > left_ - 1) --cur.col;
        break;
      case 0x07: Bell(); break;
      default:
        screen_.at(cur.row, cur.col) = Cell{static_cast<std::uint8_t>(ch), text_attr_};
        if (++cur.col >= right_) {
          cur.col = left_ - 1;
          LineFeed();
        }
    }
  }
}

void ConsoleKit::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void ConsoleKit::FastWrite(std::string_view text, int row, int column, std::uint8_t attr) {
  long index = static_cast<long>(row - 1) * columns_ + (column - 1);
  for (const char ch : text) {
    if (index >= kCells) return;
    if (index >= 0) screen_.cells()[index] = Cell{static_cast<std::uint8_t>(ch), attr};
    ++index;
  }
}

void ConsoleKit::VideoRedetect() {
  adapter_ = detected_adapter_;
  rows_ = detected_rows_;
  columns_ = kColumns;
  check_snow_ = detected_snow_;
  left_ = 1;
  top_ = 1;
  right_ = columns_;
  bottom_ = rows_;
}

}  // namespace korvelan

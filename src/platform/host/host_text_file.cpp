#include "platform/host/host_text_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace korvelan {

bool HostTextFile::Eof() {
  const int c = Peek();
  return c < 0 || c == 0x1A;
}

void HostTextFile::ReadLine(LongString& line) {
  line.Clear();
  tally_.line_length = 0;
  for (;;) {
    const int c = Peek();
    if (c < 0 || c == 0x1A) return;  // Ctrl+Z ends the file, and the line with it
    // The run up to the next CR or Ctrl+Z in the buffer; past 255 characters Append keeps
    // the line as it is, so the rest of a long line is skipped.
    std::size_t end = pos_;
    while (end < len_ && buf_[end] != '\r' && buf_[end] != 0x1A) ++end;
    line.Append(std::string_view(reinterpret_cast<const char*>(buf_.data()) + pos_, end - pos_));
    tally_.line_length += end - pos_;
    tally_.bare_line_feeds += static_cast<std::uint64_t>(
        std::count(buf_.begin() + static_cast<std::ptrdiff_t>(pos_),
                   buf_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    pos_ = end;
    if (pos_ < len_ && buf_[pos_] == '\r') {
      ++pos_;
      if (Peek() == '\n') ++pos_;
      return;
    }
  }
}

std::uint64_t HostTextFile::SkipRest() {
  std::uint64_t skipped = 0;
  while (Peek() >= 0) {
    skipped += len_ - pos_;
    pos_ = len_;
  }
  return skipped;
}

int HostTextFile::Peek() {
  if (pos_ == len_) {
    if (eof_) return -1;
    const ssize_t n = Fill();
    if (n <= 0) {
      eof_ = true;
      return -1;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    // An editor's UTF-8 byte-order mark is not part of the script's first line (DOS had
    // none; a host convention).
    if (total_ == 0 && len_ >= 3 && buf_[0] == 0xEF && buf_[1] == 0xBB && buf_[2] == 0xBF) {
      pos_ = 3;
      tally_.byte_order_mark = true;
    }
    total_ += len_;
    if (pos_ == len_) return Peek();
  }
  return buf_[pos_];
}

// One read of the script. A script that is not a regular file is read without blocking;
// when it has nothing yet, the wait is for it or the keyboard, whichever comes first.
ssize_t HostTextFile::Fill() {
  if (!regular_ && total_ >= kMaxStreamBytes) {
    // One byte more tells a stream that goes on from one that ended at the limit.
    tally_.stopped_at_limit = ::read(fd_.get(), buf_.data(), 1) > 0;
    return 0;
  }
  std::size_t want = buf_.size();
  if (!regular_) want = std::min<std::uint64_t>(want, kMaxStreamBytes - total_);
  for (;;) {
    watch_.Wait(fd_.get(), 0);
    const ssize_t n = ::read(fd_.get(), buf_.data(), want);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return n;
    watch_.Wait(fd_.get(), -1);
  }
}

}  // namespace korvelan

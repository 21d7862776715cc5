// The slide script's text file on the host: read through a buffer, one line handed out at a
// time, with the keyboard watched between reads.
#pragma once

#include <array>
#include <cstdint>

#include "platform/host/key_watch.h"
#include "platform/host/unique_fd.h"
#include "platform/platform.h"

namespace korvelan {

class HostTextFile final : public TextFile {
 public:
  // A script that is not a regular file (a device, a FIFO) may never end: its reading stops
  // here, and the entries read so far stand, as when memory runs out.
  static constexpr std::uint64_t kMaxStreamBytes = kStreamLimit;

  // `fd` is non-blocking unless `regular`.
  HostTextFile(UniqueFd fd, bool regular, KeyWatch watch)
      : fd_(std::move(fd)), regular_(regular), watch_(std::move(watch)) {
    tally_.regular_file = regular;
  }

  bool Eof() override;
  void ReadLine(LongString& line) override;
  Tally tally() const override { return tally_; }
  std::uint64_t SkipRest() override;

 private:
  int Peek();
  ssize_t Fill();

  UniqueFd fd_;
  bool regular_;
  KeyWatch watch_;
  // Not cleared: only the bytes a read gave are looked at.
  std::array<std::uint8_t, 65536> buf_;
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t total_ = 0;
  bool eof_ = false;
  Tally tally_;
};

}  // namespace korvelan

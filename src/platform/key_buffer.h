// The BIOS keyboard buffer: 15 key words, as the BIOS keeps them; keys past that are lost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvelan {

class KeyBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;

  // False (and the key dropped) when the buffer is full.
  bool Push(std::uint16_t word) {
    if (size_ == kCapacity) return false;
    words_[(head_ + size_) % kCapacity] = word;
    ++size_;
    return true;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::uint16_t Peek() const { return words_[head_]; }
  std::uint16_t Pop() {
    const std::uint16_t w = words_[head_];
    head_ = (head_ + 1) % kCapacity;
    --size_;
    return w;
  }
  void Clear() { size_ = 0; }

 private:
  std::array<std::uint16_t, kCapacity> words_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace korvelan

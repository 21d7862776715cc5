// The viewer's length-prefixed string: at most N 8-bit characters, the capacity in the type.
// Storing a longer value keeps its first N characters; that is the rule everywhere, so no
// caller cuts by hand. NUL is an ordinary character here: nothing uses c_str().
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvelan {

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255);

 public:
  constexpr ShortString() = default;
  // Implicit on purpose: assignment from any text truncates, as the strings of the viewer do.
  constexpr ShortString(std::string_view s) { Assign(s); }  // NOLINT(google-explicit-constructor)
  constexpr ShortString(const char* s) : ShortString(std::string_view(s)) {}  // NOLINT
  template <std::size_t M>
  constexpr ShortString(const ShortString<M>& other)  // NOLINT(google-explicit-constructor)
      : ShortString(other.view()) {}

  constexpr void Assign(std::string_view s) {
    size_ = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::copy_n(s.data(), size_, data_.begin());
  }
  // Appends as much of `s` as fits.
  constexpr void Append(std::string_view s) {
    const std::size_t n = std::min(s.size(), N - size_);
    std::copy_n(s.data(), n, data_.begin() + size_);
    size_ = static_cast<std::uint8_t>(size_ + n);
  }
  constexpr void Append(char c) { Append(std::string_view(&c, 1)); }
  constexpr void Clear() { size_ = 0; }

  constexpr std::string_view view() const { return {data_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  static constexpr std::size_t capacity() { return N; }
  constexpr char operator[](std::size_t i) const { return data_[i]; }
  constexpr char back() const { return data_[size_ - 1]; }

  friend constexpr bool operator==(const ShortString& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  std::array<char, N> data_{};
  std::uint8_t size_ = 0;
};

using PathString = ShortString<79>;   // file names and directories
using EntryText = ShortString<80>;    // a playlist entry's text
using LongString = ShortString<255>;  // every other string

}  // namespace korvelan

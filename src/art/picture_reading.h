// How a picture's bytes are read, decided from its first bytes before it is typed.
//
// With --modern, a picture saved as UTF-8 (converted from CP437 by today's tools) is decoded
// back to its CP437 cells: one that is valid UTF-8 in its first 64 KB, with at least one
// multi-byte sequence, and every code point of it a CP437 glyph. CP437 art can be valid UTF-8
// by chance (`─│` is C4 B3), and a code point with no CP437 cell says the file is no
// conversion, so either keeps the picture CP437. A byte-order mark at its start is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvelan {

// The bytes PrepareReading looks at: the start of the file.
inline constexpr std::size_t kPictureHeadBytes = 64 * 1024;

struct PictureReading {
  bool utf8 = false;  // decode UTF-8 to CP437 cells
};

// Prepares the reading of a picture from `head`, its first bytes (up to kPictureHeadBytes;
// only those before a Ctrl+Z count, as TYPE stops there). A multi-byte sequence cut by the
// end of `head` counts as valid.
PictureReading PrepareReading(std::span<const std::uint8_t> head);

// The CP437 code whose glyph is `cp` (below U+0080 the code itself, the controls included);
// false when none is.
bool Cp437OfGlyph(char32_t cp, std::uint8_t& code);

// UTF-8 decoded to CP437 codes as bytes arrive, in pieces of any size: each code point becomes
// its CP437 code; the bytes of an invalid, overlong or unmappable sequence are read as CP437,
// each its own glyph; U+FEFF at the start is dropped.
class Utf8ToCp437 {
 public:
  void Restart(std::string& out);  // a new picture starts: a sequence left cut goes to `out`
  void Decode(std::span<const std::uint8_t> in, std::string& out);

 private:
  void Flush(std::string& out);  // the pending bytes, as CP437

  std::uint32_t cp_ = 0;
  std::uint32_t min_ = 0;  // the least code point the sequence may hold (else overlong)
  std::uint8_t need_ = 0;  // continuation bytes still to come
  std::uint8_t pending_[4] = {};
  std::uint8_t count_ = 0;
  bool at_start_ = true;
};

}  // namespace korvelan

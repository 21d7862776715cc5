// SAUCE, the credits record that ANSI art carries at the end of its file, read from the
// file's last bytes. Pure: the host reads the bytes, this decides what they say.
//
// The record is exactly 128 bytes and ends the file (offsets from the record's start):
//     0  5  "SAUCE"             the record's mark
//     5  2  "00"                its version
//     7 35  title               text fields: CP437, padded with spaces (some editors pad
//    42 20  author              with NULs instead), no length byte, no terminator
//    62 20  group
//    82  8  date                "CCYYMMDD"
//    90  4  file size           the picture's size without the record, little-endian
//    94  1  data type           1 character (ANSI, ASCII, ...), 5 binary text, others
//    95  1  file type           which format of that data type
//    96  8  four info words     width, height and the like, per type
//   104  1  comment lines       that many 64-byte lines stand before the record, after a
//                               5-byte "COMNT" mark
//   105  1  flags               for character and binary-text pictures, bit 0 asks for the
//                               blink bit to be read as a bright background ("iCE colours")
//   106 22  font name
// Before the comment block (or the record) usually stands a Ctrl+Z, so that TYPE stops
// before the credits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "art/picture_reading.h"

namespace korvelan {

inline constexpr std::size_t kSauceRecordSize = 128;
inline constexpr std::size_t kSauceCommentLineSize = 64;
inline constexpr std::size_t kSauceCommentMarkSize = 5;  // "COMNT"
// At most this many characters of credits go to the window title.
inline constexpr std::size_t kSauceTitleMaxChars = 100;

enum class SauceDataType : std::uint8_t {
  kNone = 0,
  kCharacter = 1,
  kBitmap = 2,
  kVector = 3,
  kAudio = 4,
  kBinaryText = 5,
  kXBin = 6,
  kArchive = 7,
  kExecutable = 8,
};

inline constexpr std::uint8_t kSauceFlagNonBlink = 0x01;

struct SauceRecord {
  // CP437 text up to its first NUL, without control bytes and trailing blanks; a date that
  // is not eight digits is left empty.
  std::string title, author, group, date;
  std::uint32_t file_size = 0;  // 0 when not given or larger than the bytes before it
  std::uint8_t data_type = 0;   // a SauceDataType, or a value it does not know
  std::uint8_t file_type = 0;
  std::uint8_t comment_lines = 0;
  std::uint8_t flags = 0;
  std::string font_name;  // as the text fields, "IBM VGA" and the like

  // A character or binary-text picture that sets the non-blink flag.
  bool WantsIceColours() const;
  // What the font of a character or binary-text picture says of its characters: the fonts
  // the record's format names ("IBM VGA", "IBM EGA43 850", "Amiga Topaz 1+", "C64 PETSCII
  // shifted", "Atari ATASCII") are each of a one-byte code page; another name, or none, says
  // nothing.
  DeclaredCharacters Characters() const;
};

// The record at the end of a file of `file_size` bytes whose last bytes are `tail` (the
// host passes the last kSauceRecordSize bytes, or the whole file when it is shorter).
// Nothing when there is no record or it cannot be trusted: too short, a wrong mark, a
// comment block that does not fit the file. Control bytes in a text field are dropped, and
// a file size larger than the bytes before the record reads as 0 (not given).
std::optional<SauceRecord> ReadSauce(std::span<const std::uint8_t> tail, std::uint64_t file_size);

// The credits as window-title text: "title - author / group - CCYY-MM-DD", empty parts left
// out, CP437 shown as UTF-8, control bytes dropped, at most kSauceTitleMaxChars characters.
// Empty when the record names nothing.
std::string SauceWindowTitle(const SauceRecord& record);

}  // namespace korvelan

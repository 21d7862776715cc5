// Decisions made from a picture's own bytes before it is typed: one look at its start, never
// a hold on the stream that types it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvelan {

// How much of a picture's start the decisions look at.
inline constexpr std::size_t kPictureLookBytes = 64 * 1024;

// True when the picture holds no CR before its end (a Ctrl+Z, or the bytes given, which are
// at most its first kPictureLookBytes) but does hold a line feed there: text art saved with
// LF line ends. A DOS file of CR LF lines always holds a CR.
bool HasBareLineFeedsOnly(std::span<const std::uint8_t> start);

// Whether a bare LF also returns to column 1 for a picture of a pack: `forced` (--lf or
// --no-lf, the later one) when given, else what the picture's start says.
bool PackPictureLfNewLine(std::span<const std::uint8_t> start, std::optional<bool> forced);

}  // namespace korvelan

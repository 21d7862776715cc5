// The DOS error codes the viewer's code reads and the bits of a file's attribute byte: what
// code that only reports or tests them needs, without the rest of the platform.
#pragma once

#include <cstdint>

namespace korvelan {

enum class DosError : std::uint16_t {
  kNone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kNoMemory = 8,
  kBadFormat = 11,
  kInvalidDrive = 15,
  kNoMoreFiles = 18,
};

// DOS file attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;

}  // namespace korvelan

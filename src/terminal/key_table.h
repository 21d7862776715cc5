// The terminal dialects: host key sequences (after ESC) and the BIOS key words they give.
// The only place where xterm, the Linux console, rxvt and screen/tmux differ.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvelan {

struct KeySequence {
  std::string_view bytes;  // what follows ESC
  std::uint16_t word;
};

// clang-format off
inline constexpr KeySequence kKeySequences[] = {
    // Cursor keys, normal and application mode.
    {"[A", 0x4800}, {"[B", 0x5000}, {"[C", 0x4D00}, {"[D", 0x4B00},
    {"OA", 0x4800}, {"OB", 0x5000}, {"OC", 0x4D00}, {"OD", 0x4B00},
    // Home, End, Ins, Del, PgUp, PgDn in their common spellings.
    {"[H", 0x4700}, {"[F", 0x4F00}, {"OH", 0x4700}, {"OF", 0x4F00},
    {"[1~", 0x4700}, {"[4~", 0x4F00}, {"[7~", 0x4700}, {"[8~", 0x4F00},
    {"[2~", 0x5200}, {"[3~", 0x5300}, {"[5~", 0x4900}, {"[6~", 0x5100},
    // F1 to F10: xterm, rxvt, the Linux console.
    {"OP", 0x3B00}, {"OQ", 0x3C00}, {"OR", 0x3D00}, {"OS", 0x3E00},
    {"[11~", 0x3B00}, {"[12~", 0x3C00}, {"[13~", 0x3D00}, {"[14~", 0x3E00},
    {"[[A", 0x3B00}, {"[[B", 0x3C00}, {"[[C", 0x3D00}, {"[[D", 0x3E00}, {"[[E", 0x3F00},
    {"[15~", 0x3F00}, {"[17~", 0x4000}, {"[18~", 0x4100}, {"[19~", 0x4200},
    {"[20~", 0x4300}, {"[21~", 0x4400},
    // F11 and F12 are enhanced keys, which the compatible read (function 0) drops.
    {"[23~", 0}, {"[24~", 0},
    {"[Z", 0x0F00},   // Shift+Tab
    {"OM", 0x1C0D},   // keypad Enter
};
// clang-format on

}  // namespace korvelan

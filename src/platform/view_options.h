// The port's own options (arguments starting with "--", and KORVELAN_OPTIONS). They change
// what the platform shows, never the show's steps: with every field at its default the
// viewer behaves exactly as on DOS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvelan {

// The range of --baud=N, bits per second.
inline constexpr std::uint32_t kMinBaud = 300;
inline constexpr std::uint32_t kMaxBaud = 1000000;

// --pixels: the screen drawn as an image in a graphics terminal.
enum class PixelMode : std::uint8_t { kOff, kAuto, kKitty, kSixel };

// --music: what becomes of music strings in pictures.
enum class MusicMode : std::uint8_t {
  kOff,     // drawn as text, as DOS's console driver drew them
  kPlay,    // taken out and played; foreground strings hold the drawing while they play
  kSilent,  // taken out; their timing kept, without sound
};

struct ViewOptions {
  bool ice = false;                    // --ice: attribute bit 7 selects a bright background
  bool sauce = false;                  // --sauce: read each picture's SAUCE record
  std::uint32_t baud = 0;              // --baud=N: a child's output at most N bits/s; 0 is no limit
  bool scrollback = false;             // --scrollback: keep the rows a picture scrolls off
  bool pan = false;                    // --pan: pan over a tall picture during its pause
  bool lf_new_line = false;            // --lf: a bare LF in a picture also returns to column 1
  bool lf_chosen = false;              // --lf or --no-lf was given (the later one holds)
  bool force = false;                  // --force: draw even on a terminal that says it cannot
  MusicMode music = MusicMode::kOff;   // --music[=play|silent]
  std::string music_wav;               // --music-wav=FILE: the strings' sound into FILE
  bool modern = false;                 // --modern: 24-bit and xterm colours in pictures
  PixelMode pixels = PixelMode::kOff;  // --pixels[=kitty|sixel|auto]
  std::uint8_t font_width = 9;         // --font-width=8|9: pixels a cell is wide in images
};

// The options of this run, set once by main() before the platform starts.
extern ViewOptions TheViewOptions;

}  // namespace korvelan

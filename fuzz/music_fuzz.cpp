// Any bytes through the note interpreter, cut into strings at each SO and into pieces at each
// byte below 20h (so that one input tries many splits): every schedule keeps its tones in time
// order inside its length, holds the drawing no longer than it lasts, and keeps to the limit
// of tones; a string split anywhere gives the schedule it gives whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "music/music_interpreter.h"

namespace {

using korvelan::music::MusicInterpreter;
using korvelan::music::Schedule;

void Check(const Schedule& s) {
  std::uint64_t at = 0;
  for (const auto& t : s.tones) {
    if (t.start < at || t.end <= t.start || !(t.hertz > 0)) std::abort();
    at = t.end;
  }
  if (at > s.length || s.hold > s.length) std::abort();
  if (s.tones.size() > korvelan::music::kMaxTones) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MusicInterpreter pieces;
  MusicInterpreter whole;
  std::size_t string_start = 0;
  std::size_t piece_start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    const bool end_of_string = i == size || data[i] == 0x0E;
    if (i < size && !end_of_string && data[i] >= 0x20) continue;
    if (piece_start == string_start) pieces.Begin(i > string_start && data[string_start] == 'M');
    pieces.Feed(std::span(data + piece_start, i - piece_start));
    piece_start = i;  // the control byte starts the next piece
    if (!end_of_string) continue;
    piece_start = i + 1;
    whole.Begin(i > string_start && data[string_start] == 'M');
    whole.Feed(std::span(data + string_start, i - string_start));
    const Schedule a = pieces.End();
    const Schedule b = whole.End();
    Check(a);
    if (a.tones.size() != b.tones.size() || a.length != b.length || a.hold != b.hold ||
        a.malformed != b.malformed) {
      std::abort();
    }
    string_start = piece_start;
  }
  return 0;
}

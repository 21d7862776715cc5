#include "music/music_collector.h"

#include <array>
#include <cstring>

namespace korvelan {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kShiftOut = 0x0E;

constexpr std::array<bool, 256> MakeMusicBytes() {
  std::array<bool, 256> t{};
  for (const char c : std::string_view("ABCDEFGLMNOPST")) {
    t[static_cast<std::uint8_t>(c)] = true;
    t[static_cast<std::uint8_t>(c + ('a' - 'A'))] = true;
  }
  for (char c = '0'; c <= '9'; ++c) t[static_cast<std::uint8_t>(c)] = true;
  for (const char c : std::string_view("#+-.;<>* \r\n")) t[static_cast<std::uint8_t>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kMusicBytes = MakeMusicBytes();

constexpr bool IsIntroducer(std::uint8_t b) { return b == 'M' || b == 'N' || b == '|'; }

}  // namespace

bool IsMusicByte(std::uint8_t b) { return kMusicBytes[b]; }

std::size_t MusicCollector::Write(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p != end) {
    if (state_ == State::kText) {
      // Text goes to the driver in runs, up to an ESC where a sequence would start.
      const std::uint8_t* run = p;
      for (;;) {
        const void* esc = std::memchr(p, kEsc, static_cast<std::size_t>(end - p));
        if (esc == nullptr) {
          Draw({run, end});
          return bytes.size();
        }
        p = static_cast<const std::uint8_t*>(esc);
        // Only an ESC [ M, N or | (or an ESC too near the end to tell) can start a string:
        // the driver reads everything else in runs as long as they come.
        if (end - p >= 3 && !(p[1] == '[' && IsIntroducer(p[2]))) {
          ++p;
          continue;
        }
        Draw({run, p});
        run = p;
        ++p;
        if (sinks_.at_sequence_start()) break;
        Draw({run, p});  // an ESC inside a sequence is the driver's to draw
        run = p;
      }
      collected_.assign(1, kEsc);
      state_ = State::kEscape;
      continue;
    }
    bool redo = false;
    const bool go_on = Collect(*p, redo);
    if (!redo) ++p;
    if (!go_on) return static_cast<std::size_t>(p - bytes.data());
  }
  return bytes.size();
}

bool MusicCollector::Collect(std::uint8_t b, bool& redo) {
  switch (state_) {
    case State::kText: break;
    case State::kEscape:
      if (b != '[') break;
      collected_.push_back(b);
      state_ = State::kBracket;
      return true;
    case State::kBracket:
      if (!IsIntroducer(b)) break;
      collected_.push_back(b);
      Begin(b == 'M');
      state_ = State::kString;
      return true;
    case State::kString:
      if (b == kShiftOut) {
        state_ = State::kText;
        return !EndString();
      }
      if (b == kEsc) {
        collected_.push_back(b);
        state_ = State::kStringEscape;
        return true;
      }
      if (!IsMusicByte(b)) break;
      if (collected_.size() == kMaxString + 2) {  // ESC [ and the string
        // Too long for a string: drawn, and this byte too is text.
        break;
      }
      collected_.push_back(b);
      interpreter_.Feed(std::span(&b, 1));
      return true;
    case State::kStringEscape:
      if (b != '[') break;
      collected_.push_back(b);
      state_ = State::kStringBracket;
      return true;
    case State::kStringBracket: {
      if (!IsIntroducer(b)) break;
      // A new string opens before the old one closed: the old one ends here.
      const bool hold = EndString();
      collected_.assign({kEsc, '[', b});
      Begin(b == 'M');
      state_ = State::kString;
      return !hold;
    }
  }
  Abandon();
  redo = true;
  return true;
}

void MusicCollector::Begin(bool after_m) {
  before_string_ = interpreter_;
  interpreter_.Begin(after_m);
}

void MusicCollector::Abandon() {
  state_ = State::kText;
  // Nothing of it was music: the settings are those from before it.
  interpreter_ = before_string_;
  Draw(collected_);
  collected_.clear();
}

bool MusicCollector::EndString() {
  const music::Schedule schedule = interpreter_.End();
  collected_.clear();
  return sinks_.string_ended(schedule);
}

}  // namespace korvelan

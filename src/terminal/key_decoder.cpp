#include "terminal/key_decoder.h"

#include <string>
#include <string_view>

#include "terminal/key_table.h"
#include "vga/cp437.h"

namespace korvelan {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// US-layout scan codes of the printable characters, unshifted and shifted.
struct ScanRow {
  std::string_view plain, shifted;
  std::uint8_t first_scan;
};
constexpr ScanRow kScanRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},  {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E}, {"\\", "|", 0x2B},
    {"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},      {" ", " ", 0x39},
};

std::uint8_t ScanOf(char c) {
  for (const ScanRow& row : kScanRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (row.plain[i] == c || row.shifted[i] == c)
        return static_cast<std::uint8_t>(row.first_scan + i);
    }
  }
  return 0;
}

// Alt+key gives the key's scan code with character 0; the digit row has codes of its own.
std::uint16_t AltWord(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  if (c >= '1' && c <= '9') return static_cast<std::uint16_t>((0x78 + (c - '1')) << 8);
  if (c == '0') return 0x8100;
  if (c == '-') return 0x8200;
  if (c == '=') return 0x8300;
  const std::uint8_t scan = ScanOf(c);
  return static_cast<std::uint16_t>(scan << 8);
}

// xterm's modifier parameter: 1 + Shift(1) + Alt(2) + Ctrl(4). What the compatible read
// gives for the modified key, 0 where it drops it.
std::uint16_t ModifiedWord(std::uint16_t plain, int modifier) {
  const int bits = modifier - 1;
  const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  const std::uint8_t scan = plain >> 8;
  if (scan >= 0x3B && scan <= 0x44) {  // F1 to F10
    if (ctrl) return static_cast<std::uint16_t>((scan - 0x3B + 0x5E) << 8);
    if (alt) return static_cast<std::uint16_t>((scan - 0x3B + 0x68) << 8);
    if (shift) return static_cast<std::uint16_t>((scan - 0x3B + 0x54) << 8);
    return plain;
  }
  if (alt) return 0;
  if (!ctrl) return plain;
  switch (scan) {
    case 0x4B: return 0x7300;  // Left
    case 0x4D: return 0x7400;  // Right
    case 0x47: return 0x7700;  // Home
    case 0x4F: return 0x7500;  // End
    case 0x49: return 0x8400;  // PgUp
    case 0x51: return 0x7600;  // PgDn
    default: return 0;         // the others are enhanced codes, dropped
  }
}

std::uint16_t LookUp(std::string_view seq) {
  for (const KeySequence& k : kKeySequences) {
    if (k.bytes == seq) return k.word;
  }
  return 0;
}

}  // namespace

std::uint16_t KeyWordForByte(std::uint8_t byte) {
  switch (byte) {
    case 0x00: return 0x0300;
    case 0x08: return 0x0E08;
    case 0x09: return 0x0F09;
    case 0x0A: return 0x240A;
    case 0x0D: return 0x1C0D;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    case 0x7F: return 0x0E08;  // the Backspace key of most terminals
    default: break;
  }
  if (byte >= 0x01 && byte <= 0x1A) {
    return static_cast<std::uint16_t>(ScanOf(static_cast<char>('a' + byte - 1)) << 8 | byte);
  }
  if (byte >= 0x20 && byte < 0x7F)
    return static_cast<std::uint16_t>(ScanOf(static_cast<char>(byte)) << 8 | byte);
  return 0;
}

void KeyDecoder::Hold(std::uint8_t byte, std::uint64_t now_ms) {
  if (held_size_ == 0) held_since_ = now_ms;
  if (held_size_ < kMaxHeld) held_[held_size_++] = byte;
}

std::optional<std::uint64_t> KeyDecoder::deadline() const {
  if (held_size_ == 0) return std::nullopt;
  return held_since_ + kLoneEscMs;
}

// The shapes of the terminals' key sequences: from a state, the byte that leads into the
// next. A dialect with a new shape is a row here; its sequences are rows of kKeySequences.
struct Transition {
  KeyDecoder::State from;
  std::uint8_t byte;
  KeyDecoder::State to;
};
// clang-format off
constexpr Transition kTransitions[] = {
    {KeyDecoder::State::kEscape,   '[', KeyDecoder::State::kCsiFirst},  // CSI
    {KeyDecoder::State::kEscape,   'O', KeyDecoder::State::kLastByte},  // SS3: ESC O x
    {KeyDecoder::State::kCsiFirst, '[', KeyDecoder::State::kLastByte},  // Linux F1-F5: ESC [ [ x
};
// clang-format on

bool KeyDecoder::Introduce(std::uint8_t byte, std::uint64_t now_ms) {
  for (const Transition& t : kTransitions) {
    if (t.from == state_ && t.byte == byte) {
      Hold(byte, now_ms);
      state_ = t.to;
      return true;
    }
  }
  return false;
}

void KeyDecoder::Feed(std::uint8_t byte, std::uint64_t now_ms, std::vector<std::uint16_t>& out) {
  switch (state_) {
    case State::kGround: return FeedGround(byte, now_ms, out);
    case State::kEscape: return FeedEscape(byte, now_ms, out);
    case State::kCsiFirst:
    case State::kCsi: return FeedCsi(byte, now_ms, out);
    case State::kLastByte: Hold(byte, now_ms); return FinishSequence(out);
    case State::kUtf8: return FeedUtf8(byte, now_ms, out);
    case State::kDiscard: return FeedDiscard(byte, now_ms, out);
  }
}

void KeyDecoder::FeedGround(std::uint8_t byte, std::uint64_t now_ms,
                            std::vector<std::uint16_t>& out) {
  if (byte == kEsc) {
    Hold(byte, now_ms);
    state_ = State::kEscape;
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    utf8_length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    Hold(byte, now_ms);
    state_ = State::kUtf8;
  } else if (byte < 0x80) {
    if (const std::uint16_t w = KeyWordForByte(byte)) out.push_back(w);
  }
  // Any other byte of 80h and above starts no character: dropped.
}

// ESC and a printable byte is Alt+that key. A byte with no Alt key (a control byte, DEL, 80h
// and above, another ESC) was typed after the Esc key: Esc, then that byte as it comes.
void KeyDecoder::FeedEscape(std::uint8_t byte, std::uint64_t now_ms,
                            std::vector<std::uint16_t>& out) {
  if (Introduce(byte, now_ms)) return;
  const std::uint16_t alt = byte < 0x80 ? AltWord(byte) : 0;
  Reset();
  if (alt != 0) {
    out.push_back(alt);
  } else {
    out.push_back(kWordEsc);
    FeedGround(byte, now_ms, out);
  }
}

// ESC [ ...: a final byte from 40h to 7Eh ends it; any other byte outside the parameter and
// intermediate bytes (20h-3Fh) means it was no key sequence: dropped whole.
void KeyDecoder::FeedCsi(std::uint8_t byte, std::uint64_t now_ms, std::vector<std::uint16_t>& out) {
  if (Introduce(byte, now_ms)) return;
  Hold(byte, now_ms);
  if (byte >= 0x40 && byte <= 0x7E) {
    FinishSequence(out);
  } else if (byte < 0x20 || byte > 0x7E) {
    Reset();
  } else if (held_size_ == kMaxHeld) {
    Reset();
    state_ = State::kDiscard;
  } else {
    state_ = State::kCsi;
  }
}

void KeyDecoder::FeedUtf8(std::uint8_t byte, std::uint64_t now_ms,
                          std::vector<std::uint16_t>& out) {
  if ((byte & 0xC0) != 0x80) {  // a cut character gives way to what follows
    Reset();
    return FeedGround(byte, now_ms, out);
  }
  Hold(byte, now_ms);
  if (held_size_ == utf8_length_) FinishUtf8(out);
}

void KeyDecoder::FeedDiscard(std::uint8_t byte, std::uint64_t now_ms,
                             std::vector<std::uint16_t>& out) {
  if (byte >= 0x20 && byte < 0x40) return;
  state_ = State::kGround;
  if (byte >= 0x40 && byte <= 0x7E) return;  // the final byte, dropped with the rest
  FeedGround(byte, now_ms, out);
}

void KeyDecoder::FinishSequence(std::vector<std::uint16_t>& out) {
  std::string_view seq(reinterpret_cast<const char*>(held_.data()) + 1, held_size_ - 1);
  std::uint16_t word = LookUp(seq);
  if (word == 0 && seq.size() >= 4 && seq[0] == '[') {
    // xterm's modified keys: CSI 1;m X and CSI n;m ~.
    const std::size_t semi = seq.find(';');
    if (semi != std::string_view::npos && semi + 2 <= seq.size() - 1 + 1) {
      const char final_byte = seq.back();
      const std::string_view number = seq.substr(1, semi - 1);
      const std::string_view modifier = seq.substr(semi + 1, seq.size() - semi - 2);
      int m = 0;
      for (const char c : modifier)
        m = (c >= '0' && c <= '9' && m < 100) ? m * 10 + (c - '0') : 100;
      std::string base = "[";
      if (final_byte == '~') {
        base += number;
        base += '~';
      } else if (number == "1") {
        base += final_byte;
      }
      std::uint16_t plain = LookUp(base);
      if (plain == 0 && final_byte >= 'P' && final_byte <= 'S' && number == "1") {
        plain = LookUp(std::string("O") + final_byte);
      }
      if (plain != 0 && m >= 2 && m <= 16) word = ModifiedWord(plain, m);
    }
  }
  if (word != 0) out.push_back(word);
  Reset();
}

void KeyDecoder::FinishUtf8(std::vector<std::uint16_t>& out) {
  char32_t cp = held_[0] & (utf8_length_ == 2 ? 0x1F : utf8_length_ == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < held_size_; ++i) cp = (cp << 6) | (held_[i] & 0x3F);
  std::uint8_t code = 0;
  if (UnicodeToCp437(cp, code)) out.push_back(code);  // scan 0, as an Alt+keypad entry
  Reset();
}

void KeyDecoder::Idle(std::uint64_t now_ms, std::vector<std::uint16_t>& out) {
  if (held_size_ == 0 || now_ms < held_since_ + kLoneEscMs) return;
  if (state_ == State::kEscape) out.push_back(kWordEsc);
  Reset();
}

}  // namespace korvelan

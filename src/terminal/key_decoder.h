// Host key bytes to BIOS key words (scan code in the high byte, character in the low byte,
// as int 16h function 0 gives them on a US keyboard). The decoder never sleeps and never
// reads: the caller feeds bytes with the time they came and calls Idle when time passes, so
// a lone Esc is told from a sequence by kLoneEscMs without a clock of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvelan {

inline constexpr std::uint16_t kWordEsc = 0x011B;
inline constexpr std::uint16_t kWordCtrlC = 0x2E03;

class KeyDecoder {
 public:
  static constexpr std::uint64_t kLoneEscMs = 50;

  // Where the decoder is between keys. The sequence states hold what came since the ESC.
  enum class State : std::uint8_t {
    kGround,    // between keys
    kEscape,    // ESC: a sequence, an Alt key, or (when time runs out) the Esc key
    kCsiFirst,  // ESC [
    kCsi,       // ESC [ and parameter bytes, up to a final byte 40h-7Eh
    kLastByte,  // the next byte ends the sequence (ESC O x, ESC [ [ x)
    kUtf8,      // inside a UTF-8 character
    kDiscard,   // the rest of an over-long sequence, up to its final byte
  };

  // Complete keys are appended to `out`.
  void Feed(std::uint8_t byte, std::uint64_t now_ms, std::vector<std::uint16_t>& out);
  // Ends what is held once its time is up: a lone ESC is the Esc key, a cut sequence is
  // dropped.
  void Idle(std::uint64_t now_ms, std::vector<std::uint16_t>& out);
  // When Idle has something to do, if anything is held.
  std::optional<std::uint64_t> deadline() const;
  bool holding() const { return held_size_ > 0; }

  static constexpr std::size_t kMaxHeld = 32;

 private:
  void FeedGround(std::uint8_t byte, std::uint64_t now_ms, std::vector<std::uint16_t>& out);
  void FeedEscape(std::uint8_t byte, std::uint64_t now_ms, std::vector<std::uint16_t>& out);
  void FeedCsi(std::uint8_t byte, std::uint64_t now_ms, std::vector<std::uint16_t>& out);
  void FeedUtf8(std::uint8_t byte, std::uint64_t now_ms, std::vector<std::uint16_t>& out);
  void FeedDiscard(std::uint8_t byte, std::uint64_t now_ms, std::vector<std::uint16_t>& out);
  // Follows a row of the sequence shapes, if one starts at `byte` from here.
  bool Introduce(std::uint8_t byte, std::uint64_t now_ms);
  void Hold(std::uint8_t byte, std::uint64_t now_ms);
  void Reset() {
    held_size_ = 0;
    state_ = State::kGround;
  }
  void FinishSequence(std::vector<std::uint16_t>& out);
  void FinishUtf8(std::vector<std::uint16_t>& out);

  State state_ = State::kGround;
  std::array<std::uint8_t, kMaxHeld> held_{};
  std::size_t held_size_ = 0;
  std::size_t utf8_length_ = 0;
  std::uint64_t held_since_ = 0;
};

// The BIOS word of a single host byte below 80h (not ESC); 0 when it gives no key.
std::uint16_t KeyWordForByte(std::uint8_t byte);

}  // namespace korvelan

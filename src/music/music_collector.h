// Music strings taken out of what a picture writes to the console, with --music. It stands
// in front of the console driver: after ESC [ M, ESC [ N or ESC [ | (seen where the driver
// would start a sequence) it collects the bytes up to SO and hands the interpreter's schedule
// on, instead of letting the driver draw them. A string holds only the bytes of the note
// language: any other byte, or more than kMaxString bytes, ends the collection, and the
// collected bytes are drawn exactly as they would be without the option, so that an ESC [ M
// meant as something else (a delete-line, followed by text) shows as it always did.
//
// One exception, for pictures that open a string before closing the one before: a new
// introducer ends the string in progress as its SO would, and starts the next.
//
// A pure state machine over bytes; between calls all its state is in members, so a string
// cut anywhere by the pieces a program writes is collected the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "music/music_interpreter.h"

namespace korvelan {

class MusicCollector {
 public:
  // The most bytes of a string, from the M, N or | of its introducer to the byte before SO.
  static constexpr std::size_t kMaxString = 1024;

  // `draw`: bytes for the driver. `at_sequence_start`: whether the driver would start a
  // sequence at an ESC now (it is between sequences). `string_ended`: a string's schedule;
  // true when the drawing must wait now (the rest of the input is not taken).
  struct Sinks {
    std::function<void(std::span<const std::uint8_t>)> draw;
    std::function<bool()> at_sequence_start;
    std::function<bool(const music::Schedule&)> string_ended;
  };

  explicit MusicCollector(Sinks sinks) : sinks_(std::move(sinks)) {}

  // Takes bytes until a string that holds the drawing has ended; returns how many it took.
  std::size_t Write(std::span<const std::uint8_t> bytes);
  // A new picture: the note settings start afresh.
  void ResetSettings() { interpreter_.Reset(); }
  bool collecting() const { return state_ != State::kText; }

 private:
  enum class State : std::uint8_t {
    kText,           // drawing
    kEscape,         // ESC seen at a sequence start
    kBracket,        // ESC [
    kString,         // inside a string
    kStringEscape,   // ESC inside a string: a new introducer, or the end of the collection
    kStringBracket,  // ESC [ inside a string
  };

  // One byte while collecting; false when the drawing must wait after it. `redo`: the byte
  // ended the collection and is to be read again as text.
  bool Collect(std::uint8_t b, bool& redo);
  void Abandon();  // the collected bytes are drawn
  void Begin(bool after_m);
  // The string in progress ends; true when the drawing must wait.
  bool EndString();
  void Draw(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) sinks_.draw(bytes);
  }

  Sinks sinks_;
  State state_ = State::kText;
  std::vector<std::uint8_t> collected_;  // the introducer and the string so far
  music::MusicInterpreter interpreter_;
  music::MusicInterpreter before_string_;  // taken back when a collection is abandoned
};

// Whether a byte belongs in a music string (a command, a number, a sign, a blank, a line end).
bool IsMusicByte(std::uint8_t b);

}  // namespace korvelan

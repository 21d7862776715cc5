// What a terminal answers when the viewer asks whether it can show images: the Kitty
// graphics query, the sixel limits (XTSMGRAPHICS), the window's and a cell's size in pixels,
// and the primary device attributes, asked last, since every terminal answers those and
// answers in order: once they are in, nothing else is coming.
//
// The answers arrive on the keyboard's input, mixed with whatever the user types meanwhile.
// The scanner takes the bytes as they come (any split), keeps the answers and hands every
// other byte on, in order, for the key decoder: no answer ever becomes a key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvelan {

struct TerminalAnswers {
  bool kitty = false;              // the Kitty query was answered OK
  bool device_attributes = false;  // the primary device attributes came (the last answer)
  bool sixel = false;              // they list sixel graphics (attribute 4)
  int colour_registers = 0;        // XTSMGRAPHICS: sixel colour registers (0: not said)
  int sixel_max_width = 0;         // XTSMGRAPHICS: the largest sixel image (0: not said)
  int sixel_max_height = 0;
  int window_width = 0, window_height = 0;  // pixels of the text area (0: not said)
  int cell_width = 0, cell_height = 0;      // pixels of one cell (0: not said)
};

// The queries, in the order the scanner expects their answers.
std::string TerminalQueries();
// Those of them whose answers change with the window (the sixel size in force, the text
// area's and a cell's size in pixels), the device attributes last.
std::string WindowQueries();

class ReplyScanner {
 public:
  // Scans `bytes`; what is not an answer is appended to `keys`.
  void Feed(std::string_view bytes, std::string& keys);
  // No more input is coming: a sequence left open was typed, not answered; it goes to `keys`.
  void Finish(std::string& keys);

  const TerminalAnswers& answers() const { return answers_; }
  bool done() const { return answers_.device_attributes; }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kApc, kApcEscape };
  void EndCsi(char final_byte, std::string& keys);
  void EndApc();

  State state_ = State::kGround;
  std::string sequence_;  // the bytes of the sequence being read, introducer included
  TerminalAnswers answers_;
};

}  // namespace korvelan

#include "terminal/terminal_replies.h"

#include <charconv>
#include <vector>

#include "terminal/image_protocols.h"

namespace korvelan {
namespace {

constexpr char kEsc = '\x1b';
// Longer than any answer the scanner waits for: such a sequence was typed, or is garbage.
constexpr std::size_t kLongestCsi = 64;
constexpr std::size_t kLongestApc = 256;

std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (at <= params.size()) {
    std::size_t end = params.find(';', at);
    if (end == std::string_view::npos) end = params.size();
    int n = 0;
    const std::string_view part = params.substr(at, end - at);
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    numbers.push_back(ec == std::errc() && ptr == part.data() + part.size() ? n : -1);
    at = end + 1;
  }
  return numbers;
}

}  // namespace

std::string TerminalQueries() {
  // Kitty, the sixel colour registers and the sixel size in force, the text area's and a
  // cell's size in pixels, and the device attributes last.
  return KittyQuery() + "\x1b[?1;1;0S" + WindowQueries();
}

std::string WindowQueries() { return "\x1b[?2;1;0S\x1b[14t\x1b[16t\x1b[c"; }

void ReplyScanner::Feed(std::string_view bytes, std::string& keys) {
  for (const char c : bytes) {
    switch (state_) {
      case State::kGround:
        if (c == kEsc) {
          sequence_.assign(1, c);
          state_ = State::kEscape;
        } else {
          keys += c;
        }
        break;
      case State::kEscape:
        if (c == '[') {
          sequence_ += c;
          state_ = State::kCsi;
        } else if (c == '_') {
          sequence_ += c;
          state_ = State::kApc;
        } else if (c == kEsc) {
          keys += kEsc;  // a lone ESC typed, and another sequence starts
        } else {
          keys += sequence_;
          keys += c;
          state_ = State::kGround;
        }
        break;
      case State::kCsi:
        if (c >= 0x40 && c <= 0x7E) {
          EndCsi(c, keys);
          state_ = State::kGround;
        } else if (c >= 0x20 && c <= 0x3F && sequence_.size() < kLongestCsi) {
          sequence_ += c;
        } else {
          // Not an answer: what was read goes on as typed, and the byte starts afresh.
          keys += sequence_;
          state_ = State::kGround;
          Feed(std::string_view(&c, 1), keys);
        }
        break;
      case State::kApc:
        if (c == kEsc) {
          state_ = State::kApcEscape;
        } else if (sequence_.size() < kLongestApc) {
          sequence_ += c;
        }
        break;
      case State::kApcEscape:
        if (c == '\\') {
          EndApc();
          state_ = State::kGround;
        } else {
          state_ = State::kApc;  // an ESC inside the string: no terminal's answer has one
        }
        break;
    }
  }
}

void ReplyScanner::Finish(std::string& keys) {
  if (state_ == State::kEscape || state_ == State::kCsi) keys += sequence_;
  state_ = State::kGround;
  sequence_.clear();
}

void ReplyScanner::EndCsi(char final_byte, std::string& keys) {
  const std::string_view body = std::string_view(sequence_).substr(2);
  if (!body.empty() && body[0] == '?' && final_byte == 'c') {
    answers_.device_attributes = true;
    for (const int n : Numbers(body.substr(1))) answers_.sixel = answers_.sixel || n == 4;
    return;
  }
  if (!body.empty() && body[0] == '?' && final_byte == 'S') {
    const std::vector<int> n = Numbers(body.substr(1));
    if (n.size() >= 3 && n[1] == 0 && n[0] == 1) answers_.colour_registers = n[2];
    if (n.size() >= 4 && n[1] == 0 && n[0] == 2) {
      answers_.sixel_max_width = n[2];
      answers_.sixel_max_height = n[3];
    }
    return;
  }
  if (final_byte == 't') {
    const std::vector<int> n = Numbers(body);
    if (n.size() == 3 && n[0] == 4) {
      answers_.window_height = n[1];
      answers_.window_width = n[2];
      return;
    }
    if (n.size() == 3 && n[0] == 6) {
      answers_.cell_height = n[1];
      answers_.cell_width = n[2];
      return;
    }
  }
  keys += sequence_;  // a key: an arrow, a function key
  keys += final_byte;
}

void ReplyScanner::EndApc() {
  // "ESC _ G i=31;OK ESC \" says yes; an error message ("i=31;ENOTSUPPORTED:...") says no.
  const std::string_view body = std::string_view(sequence_).substr(2);
  if (body.empty() || body[0] != 'G') return;
  const std::string id = "i=" + std::to_string(kKittyQueryId);
  const std::size_t semi = body.find(';');
  if (semi == std::string_view::npos) return;
  std::string_view keys = body.substr(1, semi - 1);
  bool ours = false;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    ours = ours || keys.substr(0, comma) == id;
    keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
  }
  if (ours && body.substr(semi + 1) == "OK") answers_.kitty = true;
}

}  // namespace korvelan

#include "support/graphics_terminal.h"

#include <algorithm>

namespace korvelan::testing {
namespace {

int Number(std::string_view s, std::size_t& at) {
  int n = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') n = n * 10 + (s[at++] - '0');
  return n;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else {
      continue;  // padding
    }
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xFF);
    }
  }
  return out;
}

std::map<std::string, std::string> Keys(std::string_view keys) {
  std::map<std::string, std::string> out;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view pair = keys.substr(0, comma);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos) out[std::string(pair.substr(0, eq))] = pair.substr(eq + 1);
    keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
  }
  return out;
}

int Int(const std::map<std::string, std::string>& keys, const std::string& key, int fallback) {
  const auto it = keys.find(key);
  return it == keys.end() ? fallback : std::stoi(it->second);
}

}  // namespace

GraphicsTerminal::GraphicsTerminal(int cols, int rows, int cell_width, int cell_height)
    : cols_(cols),
      rows_(rows),
      cell_width_(cell_width),
      cell_height_(cell_height),
      canvas_(static_cast<std::size_t>(cols * cell_width) * rows * cell_height,
              kDefaultBackground) {}

void GraphicsTerminal::Fail(std::string what) {
  if (error_.empty()) error_ = std::move(what);
}

void GraphicsTerminal::Feed(std::string_view bytes) {
  partial_ += bytes;
  std::size_t at = 0;
  while (at < partial_.size()) {
    if (partial_[at] != '\x1b') {
      ++at;  // text: the painter sends none over the image
      continue;
    }
    if (at + 1 >= partial_.size()) break;
    const char kind = partial_[at + 1];
    if (kind == '[') {
      std::size_t end = at + 2;
      while (end < partial_.size() && !(partial_[end] >= 0x40 && partial_[end] <= 0x7E)) ++end;
      if (end >= partial_.size()) break;
      const std::string_view params(partial_.data() + at + 2, end - at - 2);
      if (partial_[end] == 'H') {
        std::size_t p = 0;
        cursor_row_ = std::max(1, Number(params, p)) - 1;
        if (p < params.size()) ++p;
        cursor_col_ = std::max(1, Number(params, p)) - 1;
      } else if (partial_[end] == 'J' && params == "2") {
        std::fill(canvas_.begin(), canvas_.end(), erase_colour_);
      } else if (partial_[end] == 'm') {
        Sgr(params);
      }
      at = end + 1;
    } else if (kind == '_' || kind == 'P') {
      const std::size_t end = partial_.find("\x1b\\", at + 2);
      if (end == std::string::npos) break;
      const std::string_view body(partial_.data() + at + 2, end - at - 2);
      if (kind == '_' && !body.empty() && body[0] == 'G') Kitty(body.substr(1));
      if (kind == 'P') Sixel(body);
      at = end + 2;
    } else {
      at += 2;
    }
  }
  partial_.erase(0, at);
}

// The background colour an erase fills with: SGR 0 and 49 the window's own, 48;2;r;g;b a
// 24-bit one.
void GraphicsTerminal::Sgr(std::string_view params) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (at <= params.size()) {
    numbers.push_back(Number(params, at));
    if (at >= params.size()) break;
    ++at;
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] == 0 || numbers[i] == 49) {
      erase_colour_ = kDefaultBackground;
    } else if (numbers[i] == 48 && i + 4 < numbers.size() && numbers[i + 1] == 2) {
      erase_colour_ = {static_cast<std::uint8_t>(numbers[i + 2]),
                       static_cast<std::uint8_t>(numbers[i + 3]),
                       static_cast<std::uint8_t>(numbers[i + 4])};
      i += 4;
    } else if (numbers[i] >= 40 && numbers[i] <= 47) {
      Fail("a background from the terminal's palette");
    }
  }
}

void GraphicsTerminal::Kitty(std::string_view body) {
  const std::size_t semi = body.find(';');
  const std::string_view key_text = body.substr(0, semi);
  const std::string_view payload = semi == std::string_view::npos ? "" : body.substr(semi + 1);
  std::map<std::string, std::string> keys = Keys(key_text);
  const bool continuing = !pending_keys_.empty();
  if (continuing) {
    // A later chunk carries only `m` (and `q`), and `a=f` when the data is a frame's: a chunk
    // without it is image data, and kitty would take the frame for the image's first frame.
    const bool frame = Keys(pending_keys_)["a"] == "f";
    for (const auto& [key, value] : keys) {
      if (key != "m" && key != "q" && !(frame && ((key == "a" && value == "f") || key == "r"))) {
        Fail("a later chunk with the key " + key + "=" + value);
      }
    }
    if (frame && keys["a"] != "f") Fail("a later chunk of a frame without a=f");
    pending_payload_ += payload;
    if (keys["m"] == "1") return;
    // kitty reads the frame to edit from the chunk that ends the data, not from the first: a
    // last chunk without `r` makes a new frame of the patch alone.
    const auto edit = keys.find("r");
    const std::string edit_frame = edit == keys.end() ? "" : edit->second;
    keys = Keys(pending_keys_);
    if (frame) {
      keys.erase("r");
      if (!edit_frame.empty()) keys["r"] = edit_frame;
    }
  } else if (keys.count("m") && keys["m"] == "1") {
    pending_keys_ = key_text;
    pending_payload_ = payload;
    return;
  } else {
    pending_payload_ = payload;
  }
  pending_keys_.clear();
  const std::string data = DecodeBase64(pending_payload_);
  pending_payload_.clear();
  if (keys.count("o")) return Fail("compressed payloads are not modelled");

  const std::string action = keys.count("a") ? keys["a"] : "t";
  const auto id = static_cast<std::uint32_t>(Int(keys, "i", 0));
  auto pixels_of = [&](int w, int h) {
    std::vector<Pixel> px(static_cast<std::size_t>(w) * h);
    if (data.size() != px.size() * 3) {
      Fail("payload of " + std::to_string(data.size()) + " bytes for " + std::to_string(w) + "x" +
           std::to_string(h));
      return px;
    }
    for (std::size_t i = 0; i < px.size(); ++i) {
      px[i] = {static_cast<std::uint8_t>(data[3 * i]), static_cast<std::uint8_t>(data[3 * i + 1]),
               static_cast<std::uint8_t>(data[3 * i + 2])};
    }
    return px;
  };
  if (action == "q") return;
  if (action == "t" || action == "T") {
    Image image;
    image.width = Int(keys, "s", 0);
    image.height = Int(keys, "v", 0);
    image.frames.push_back(pixels_of(image.width, image.height));
    images_[id] = std::move(image);
    return;
  }
  if (action == "d") {
    images_.erase(id);  // deleting what is not there does nothing
    return;
  }
  if (!images_.count(id)) return Fail("command " + action + " for an unknown image");
  Image& image = images_[id];
  if (action == "f") {
    const int w = Int(keys, "s", 0), h = Int(keys, "v", 0);
    const int x = Int(keys, "x", 0), y = Int(keys, "y", 0);
    const int edit = Int(keys, "r", 0);
    if (edit == 0) {
      // A new frame without `c` starts black, the patch over it.
      image.frames.emplace_back(image.frames.front().size());
    } else if (edit > static_cast<int>(image.frames.size())) {
      return Fail("edit of frame " + std::to_string(edit) + " that does not exist");
    }
    std::vector<Pixel>& frame = image.frames[edit == 0 ? image.frames.size() - 1 : edit - 1];
    const std::vector<Pixel> patch = pixels_of(w, h);
    if (x + w > image.width || y + h > image.height) return Fail("a patch beyond the image");
    for (int py = 0; py < h; ++py) {
      for (int px = 0; px < w; ++px) {
        frame[static_cast<std::size_t>(y + py) * image.width + x + px] = patch[py * w + px];
      }
    }
  } else if (action == "p") {
    image.placed = true;
    image.row = cursor_row_;
    image.col = cursor_col_;
  } else if (action == "a") {
    const int frame = Int(keys, "c", 0);
    if (frame < 1 || frame > static_cast<int>(image.frames.size())) return Fail("no such frame");
    image.shown = static_cast<std::size_t>(frame - 1);
  }
}

void GraphicsTerminal::Sixel(std::string_view body) {
  std::size_t at = body.find('q');
  if (at == std::string_view::npos) return Fail("a DCS that is not sixel");
  // P2 (the second parameter) 1 leaves the pixels not drawn as they are; 0 or 2 fill the
  // raster attributes' rectangle with register 0, as xterm and the VT340 do.
  std::size_t p2_at = body.find(';');
  const bool fills = !(p2_at < at && Number(body, ++p2_at) == 1);
  ++at;
  std::map<int, Pixel> registers;
  struct Dot {
    int x, y, colour;
  };
  std::vector<Dot> dots;  // drawn once the string ends: registers are read then, as xterm does
  int colour = 0, x = 0, band = 0, raster_width = 0, raster_height = 0;
  const int left = cursor_col_ * cell_width_, top = cursor_row_ * cell_height_;
  while (at < body.size()) {
    const char c = body[at++];
    if (c == '"') {
      for (int i = 0; i < 4; ++i) {
        const int n = Number(body, at);
        if (i == 2) raster_width = n;
        if (i == 3) raster_height = n;
        if (i < 3 && at < body.size() && body[at] == ';') ++at;
      }
    } else if (c == '#') {
      colour = Number(body, at);
      if (colour >= colour_registers_) return Fail("a colour register the terminal has not");
      if (at < body.size() && body[at] == ';') {
        ++at;
        if (Number(body, at) != 2) return Fail("a colour not in RGB");
        int v[3];
        for (int& component : v) {
          ++at;
          component = (Number(body, at) * 255 + 50) / 100;  // as xterm turns percent into 8 bits
        }
        registers[colour] = {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                             static_cast<std::uint8_t>(v[2])};
      }
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      band += 6;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int count = 1;
      char sixel = c;
      if (c == '!') {
        count = Number(body, at);
        sixel = body[at++];
      }
      for (int i = 0; i < count; ++i, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          if ((sixel - '?') >> bit & 1) dots.push_back({x, band + bit, colour});
        }
      }
    }
  }
  auto put = [&](int px, int py, int reg) {
    px += left;
    py += top;
    if (px < width() && py < height()) {
      canvas_[static_cast<std::size_t>(py) * width() + px] = registers[reg];
    }
  };
  // xterm draws nothing of a string that lights no pixel, not even the fill.
  if (fills && !dots.empty()) {
    for (int y = 0; y < raster_height; ++y) {
      for (int x0 = 0; x0 < raster_width; ++x0) put(x0, y, 0);
    }
  }
  for (const Dot& d : dots) put(d.x, d.y, d.colour);
}

Pixel GraphicsTerminal::At(int x, int y) const {
  for (const auto& [id, image] : images_) {
    if (!image.placed) continue;
    const int ix = x - image.col * cell_width_, iy = y - image.row * cell_height_;
    if (ix >= 0 && iy >= 0 && ix < image.width && iy < image.height) {
      return image.frames[image.shown][static_cast<std::size_t>(iy) * image.width + ix];
    }
  }
  return canvas_[static_cast<std::size_t>(y) * width() + x];
}

}  // namespace korvelan::testing

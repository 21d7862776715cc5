#include "terminal/image_protocols.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace korvelan {
namespace {

constexpr std::string_view kStringTerminator = "\x1b\\";
constexpr int kSixelBand = 6;
constexpr char kSixelZero = '?';  // the sixel of no pixel; a pixel in row r adds 1 << r
// A run of more sixels than this is shorter as "!count sixel".
constexpr int kSixelRepeatFrom = 4;
// The protocol's largest chunk of payload in one command.
constexpr std::size_t kKittyChunk = 4096;

void AppendNumber(std::string& out, long n) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
  out.append(digits.data(), end);
}

// 0-255 as the percentage a sixel colour register takes.
int Percent(std::uint8_t v) { return (v * 100 + 127) / 255; }

void AppendSixelRun(std::string& out, char sixel, int count) {
  if (count >= kSixelRepeatFrom) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One colour's sixels across a band; trailing empty sixels are left out (the carriage return
// that follows goes back to the band's start anyway).
void AppendSixelRow(std::span<const std::uint8_t> masks, std::string& out) {
  std::size_t end = masks.size();
  while (end > 0 && masks[end - 1] == 0) --end;
  std::size_t x = 0;
  while (x < end) {
    std::size_t run = x + 1;
    while (run < end && masks[run] == masks[x]) ++run;
    AppendSixelRun(out, static_cast<char>(kSixelZero + masks[x]), static_cast<int>(run - x));
    x = run;
  }
}

// The APC G command carrying `payload` in chunks, `keys` on the first. The later chunks carry
// only `m`, and `continuation_keys` before it: kitty takes a chunk without `a=f` for more of a
// transmitted image, and a frame's data continued so would replace the image's first frame.
void AppendKittyCommand(std::string_view keys, std::string_view payload, std::string& out,
                        std::string_view continuation_keys = {}) {
  std::string encoded;
  AppendBase64(payload, encoded);
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t size = std::min(kKittyChunk, encoded.size() - at);
    const bool more = at + size < encoded.size();
    out += "\x1b_G";
    if (first) {
      out += keys;
      if (more) out += ",m=1";
    } else {
      out += continuation_keys;
      out += more ? "m=1" : "m=0";
    }
    if (size > 0) {
      out += ';';
      out.append(encoded, at, size);
    }
    out += kStringTerminator;
    at += size;
    first = false;
  } while (at < encoded.size());
}

void AppendPixelKeys(const KittyPixels& pixels, std::string& keys) {
  keys += ",f=24,s=";
  AppendNumber(keys, pixels.width);
  keys += ",v=";
  AppendNumber(keys, pixels.height);
  if (pixels.zlib) keys += ",o=z";
}

}  // namespace

void AppendBase64(std::string_view bytes, std::string& out) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 |
                            static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left == 0) return;
  std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
  if (left == 2) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
  out += kDigits[v >> 18 & 63];
  out += kDigits[v >> 12 & 63];
  out += left == 2 ? kDigits[v >> 6 & 63] : '=';
  out += '=';
}

void AppendSixel(const IndexedImage& image, std::span<const Rgb> palette, PixelRect rect,
                 std::string& out) {
  rect.x = std::clamp(rect.x, 0, image.width);
  rect.y = std::clamp(rect.y, 0, image.height);
  rect.width = std::clamp(rect.width, 0, image.width - rect.x);
  rect.height = std::clamp(rect.height, 0, image.height - rect.y);
  const int colours = static_cast<int>(std::min<std::size_t>(palette.size(), 256));
  const auto width = static_cast<std::size_t>(rect.width);
  auto row_of = [&](int y) { return &image.pixels[std::size_t(y) * image.width + rect.x]; };

  // Counted in four tables, so that a run of one colour does not wait on one counter.
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::uint8_t* row = row_of(y);
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4) {
      ++counts[0][row[x]];
      ++counts[1][row[x + 1]];
      ++counts[2][row[x + 2]];
      ++counts[3][row[x + 3]];
    }
    for (; x < width; ++x) ++counts[0][row[x]];
  }
  std::array<std::size_t, 256> count{};
  for (int c = 0; c < 256; ++c)
    count[c] = counts[0][c] + counts[1][c] + counts[2][c] + counts[3][c];
  // The most common colour fills the rectangle as the background (register 0, which then
  // trades numbers with it) and is never sent as sixels.
  int fill = 0;
  for (int c = 1; c < colours; ++c) {
    if (count[c] > count[fill]) fill = c;
  }
  auto register_of = [fill](int c) { return c == fill ? 0 : c == 0 ? fill : c; };

  // P2 = 0: the raster attributes' rectangle (aspect 1:1, the size) is filled with register
  // 0 before the sixels are drawn over it.
  out.reserve(out.size() + width * static_cast<std::size_t>(rect.height) / 8);
  out += "\x1bP0;0;0q\"1;1;";
  AppendNumber(out, rect.width);
  out += ';';
  AppendNumber(out, rect.height);
  std::array<int, 256> by_register{};
  for (int c = 0; c < colours; ++c) by_register[register_of(c)] = c;
  for (int r = 0; r < colours; ++r) {
    const int c = by_register[r];
    if (count[c] == 0 && r != 0) continue;
    out += '#';
    AppendNumber(out, r);
    out += ";2;";
    AppendNumber(out, Percent(palette[c].r));
    out += ';';
    AppendNumber(out, Percent(palette[c].g));
    out += ';';
    AppendNumber(out, Percent(palette[c].b));
  }

  // Each band's sixels, one row of them for each colour the band has; only those rows are
  // cleared and read, so the cost follows the pixels and not the registers.
  std::vector<std::uint8_t> masks(static_cast<std::size_t>(colours) * width);
  std::array<bool, 256> in_band{};
  std::vector<int> band_registers;
  bool drew_sixels = false;
  auto mark = [&](std::uint8_t c, std::size_t x, std::uint8_t bits) {
    if (c >= colours || c == fill) return;
    if (!in_band[c]) {
      in_band[c] = true;
      band_registers.push_back(register_of(c));
      std::fill_n(masks.begin() + static_cast<std::ptrdiff_t>(c * width), width, 0);
    }
    masks[c * width + x] |= bits;
  };
  for (int top = rect.y; top < rect.y + rect.height; top += kSixelBand) {
    const int rows = std::min(kSixelBand, rect.y + rect.height - top);
    band_registers.clear();
    std::array<const std::uint8_t*, kSixelBand> band{};
    for (int r = 0; r < rows; ++r) band[r] = row_of(top + r);
    for (std::size_t x = 0; x < width; ++x) {
      // Mostly the six pixels of a column are one colour: one sixel of all bits.
      const std::uint8_t c = band[0][x];
      if (rows == kSixelBand && band[1][x] == c && band[2][x] == c && band[3][x] == c &&
          band[4][x] == c && band[5][x] == c) {
        mark(c, x, 0x3F);
        continue;
      }
      for (int r = 0; r < rows; ++r) mark(band[r][x], x, static_cast<std::uint8_t>(1 << r));
    }
    std::sort(band_registers.begin(), band_registers.end());
    drew_sixels = drew_sixels || !band_registers.empty();
    bool first = true;
    for (const int r : band_registers) {
      const int c = by_register[r];
      in_band[c] = false;
      if (!first) out += '$';
      first = false;
      out += '#';
      AppendNumber(out, r);
      AppendSixelRow(std::span(masks).subspan(c * width, width), out);
    }
    if (top + kSixelBand < rect.y + rect.height) out += '-';
  }
  // xterm draws nothing of a string without sixels, not even the fill: one pixel of the fill
  // colour, at the last band's start, has it fill the rectangle.
  if (!drew_sixels) out += "#0@";
  out += kStringTerminator;
}

std::string KittyQuery() {
  std::string out;
  std::string keys = "a=q,i=" + std::to_string(kKittyQueryId) + ",t=d";
  AppendPixelKeys(KittyPixels{1, 1, std::string_view("\0\0\0", 3), false}, keys);
  AppendKittyCommand(keys, std::string_view("\0\0\0", 3), out);
  return out;
}

void AppendKittyTransmit(std::uint32_t id, const KittyPixels& pixels, std::string& out) {
  std::string keys = "a=t,q=2,i=" + std::to_string(id);
  AppendPixelKeys(pixels, keys);
  AppendKittyCommand(keys, pixels.data, out);
}

void AppendKittyFrame(std::uint32_t id, const KittyPixels& pixels, int x, int y,
                      std::uint32_t edit_frame, std::string& out) {
  std::string keys = "a=f,q=2,i=" + std::to_string(id);
  AppendPixelKeys(pixels, keys);
  // kitty takes the frame to edit from each chunk's own `r` (without it, the chunk that ends
  // the data makes a new frame of the patch alone), so the later chunks of an edit carry it.
  std::string continuation_keys = "a=f,";
  if (edit_frame > 0) {
    const std::string frame = "r=" + std::to_string(edit_frame);
    keys += "," + frame + ",x=" + std::to_string(x) + ",y=" + std::to_string(y);
    continuation_keys += frame + ",";
  }
  AppendKittyCommand(keys, pixels.data, out, continuation_keys);
}

void AppendKittyPlace(std::uint32_t id, std::uint32_t placement, std::string& out) {
  out += "\x1b_Ga=p,q=2,C=1,i=" + std::to_string(id) + ",p=" + std::to_string(placement);
  out += kStringTerminator;
}

void AppendKittyShowFrame(std::uint32_t id, std::uint32_t frame, std::string& out) {
  out += "\x1b_Ga=a,q=2,s=1,i=" + std::to_string(id) + ",c=" + std::to_string(frame);
  out += kStringTerminator;
}

void AppendKittyDelete(std::uint32_t id, std::string& out) {
  out += "\x1b_Ga=d,q=2,d=I,i=" + std::to_string(id);
  out += kStringTerminator;
}

}  // namespace korvelan

// The bytes --pixels sends, beside the same protocol's encoding of the whole screen: for a
// change of one cell, and for a blink of a picture whose blinking cells fill one text row.
// The screen is a picture's final screen at scale 1, in a window that holds it.
//
//   korvelan_pixel_bytes PICTURE   prints one JSON object
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos_console.h"
#include "platform/host/deflate.h"
#include "platform/host/vga_font.h"
#include "terminal/pixel_painter.h"

namespace {

struct Figures {
  std::size_t whole = 0, cell = 0, blink = 0;
};

Figures Measure(korvelan::PixelProtocol protocol, const korvelan::Font& font,
                korvelan::Screen screen) {
  using korvelan::PixelPainter;
  PixelPainter painter(protocol, font, 9,
                       protocol == korvelan::PixelProtocol::kKitty
                           ? PixelPainter::Compressor(korvelan::ZlibDeflate)
                           : PixelPainter::Compressor());
  painter.Resize(korvelan::PixelWindow{100, 30, 900, 600});
  for (int col = 0; col < korvelan::kColumns; ++col) screen.at(12, col).attr |= 0x80;
  Figures f;
  std::string out;
  painter.Render(screen, true, true, false, out);
  f.whole = out.size();
  out.clear();
  screen.at(20, 33).ch = screen.at(20, 33).ch == 'K' ? 'Q' : 'K';
  painter.Render(screen, true, true, false, out);
  f.cell = out.size();
  out.clear();
  painter.Render(screen, true, false, false, out);
  f.blink = out.size();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const korvelan::FontLoad font = korvelan::LoadVgaFont();
  if (!font.font) {
    std::fprintf(stderr, "%s\n", font.error.c_str());
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  korvelan::Screen screen;
  korvelan::ConsoleKit kit(screen);
  korvelan::DosConsole console(kit);
  console.Write(bytes.substr(0, bytes.find('\x1a')));
  const Figures k = Measure(korvelan::PixelProtocol::kKitty, *font.font, screen);
  const Figures s = Measure(korvelan::PixelProtocol::kSixel, *font.font, screen);
  std::printf(
      "{\"kitty\": {\"whole\": %zu, \"cell\": %zu, \"blink\": %zu}, "
      "\"sixel\": {\"whole\": %zu, \"cell\": %zu, \"blink\": %zu}}\n",
      k.whole, k.cell, k.blink, s.whole, s.cell, s.blink);
  return 0;
}

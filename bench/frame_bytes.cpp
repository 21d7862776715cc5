// The bytes of one full frame of a picture's final screen, as the renderer sends it to a
// fresh 80 x 25 terminal in 24-bit colour: the anchor of the bytes the viewer sends while a
// tall picture is typed.
//
//   korvelan_frame_bytes FILE...   prints one count a line
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos_console.h"
#include "terminal/renderer.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    korvelan::Screen screen;
    korvelan::ConsoleKit kit(screen);
    korvelan::DosConsole console(kit);
    console.Write(bytes.substr(0, bytes.find('\x1a')));
    korvelan::Renderer renderer(korvelan::ColorMode::kTrueColor);
    renderer.Resize({korvelan::kRows, korvelan::kColumns});
    std::string out;
    renderer.Render(screen, true, true, out);
    std::printf("%zu\n", out.size());
  }
  return 0;
}

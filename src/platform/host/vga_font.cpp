#include "platform/host/vga_font.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/host/image_libraries.h"

namespace korvelan {
namespace {

// A console font is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxFontBytes = 1 << 20;

struct GzCloser {
  void operator()(gzFile file) const { Zlib()->gzclose(file); }
};

std::string MissingLine(const std::string& path, const std::string& why) {
  return "the VGA font " + path + " " + why + " (install the package " + kConsoleFontPackage + ")";
}

}  // namespace

FontLoad LoadConsoleFont(const std::string& path) {
  FontLoad load;
  std::string why;
  if (Zlib(&why) == nullptr) {
    load.error = MissingLine(path, "cannot be read: " + why);
    return load;
  }
  // gzopen reads a file that is not compressed as it is.
  std::unique_ptr<gzFile_s, GzCloser> file(Zlib()->gzopen(path.c_str(), "rb"));
  if (!file) {
    load.error = MissingLine(path, errno == ENOENT ? "is missing" : std::strerror(errno));
    return load;
  }
  std::vector<std::uint8_t> bytes(kMaxFontBytes + 1);
  const int got = Zlib()->gzread(file.get(), bytes.data(), static_cast<unsigned>(bytes.size()));
  if (got < 0) {
    int code = 0;
    load.error =
        MissingLine(path, std::string("cannot be read: ") + Zlib()->gzerror(file.get(), &code));
    return load;
  }
  if (static_cast<std::size_t>(got) > kMaxFontBytes) {
    load.error = MissingLine(path, "is too large for a console font");
    return load;
  }
  bytes.resize(static_cast<std::size_t>(got));
  FontParse parse = ParsePsfFont(bytes);
  if (!parse.font) {
    load.error = MissingLine(path, "is not a usable font: " + parse.error);
    return load;
  }
  load.font = *parse.font;
  return load;
}

FontLoad LoadVgaFont(const std::string& path) {
  FontLoad load = LoadConsoleFont(path);
  if (load.font) load.font = VgaFontFrom(*load.font);
  return load;
}

}  // namespace korvelan

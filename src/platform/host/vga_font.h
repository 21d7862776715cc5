// The VGA font on this host: the distribution's console font in code-page-437 order (console-
// data's default8x16, gzip-compressed), read at run time and never shipped, with the glyphs
// that the VGA draws differently put in.
#pragma once

#include <optional>
#include <string>

#include "pixels/font.h"

namespace korvelan {

inline constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/default8x16.psf.gz";
inline constexpr const char* kConsoleFontPackage = "console-data";

struct FontLoad {
  std::optional<Font> font;
  std::string error;  // one line, naming the file and what to install
};

// The console font at `path` as it is (gzip-compressed or plain PSF).
FontLoad LoadConsoleFont(const std::string& path = kConsoleFontPath);
// The VGA font: the console font with the VGA's own glyphs where they differ.
FontLoad LoadVgaFont(const std::string& path = kConsoleFontPath);

}  // namespace korvelan

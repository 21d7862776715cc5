// --pixels on the host: asks the terminal which image protocol it speaks and how large its
// window is in pixels, and draws the screen as an image through the pixel painter; where
// the terminal cannot, the viewer draws text and says why once it has ended.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pixels/font.h"
#include "platform/host/terminal.h"
#include "platform/view_options.h"
#include "terminal/pixel_painter.h"
#include "terminal/terminal_replies.h"

namespace korvelan {

class PixelOutput {
 public:
  // How long the terminal has to answer its queries.
  static constexpr int kAnswerMs = 200;

  // Asked for with `mode`; the font and compressor come from the program, which links the
  // font file's and zlib's code.
  void Configure(PixelMode mode, const Font& font, int cell_width,
                 PixelPainter::Compressor compress);
  bool wanted() const { return mode_ != PixelMode::kOff && !asked_; }
  bool active() const { return painter_ != nullptr; }
  void NotWanted() { asked_ = true; }

  // Asks the terminal (once); bytes typed meanwhile are appended to `typed`, in order.
  void Detect(Terminal& term, std::string& typed);
  // The window changed: the painter is laid out anew, or gives way to text when the screen no
  // longer fits. With `ask`, a sixel terminal is asked again for what changes with the
  // window (bytes typed meanwhile are appended to `typed`). False when the image is off from
  // now on.
  bool Resize(Terminal& term, std::string& typed, bool ask = true);
  void Render(const Screen& screen, bool blink_enabled, bool blink_on_phase, bool bright,
              std::string& out);
  // Takes the image off the terminal (the text renderer draws the last screen after it).
  void Leave(Terminal& term, std::string& out);

  // Why the screen was drawn as text, for standard error at the end; empty when it was not.
  const std::string& notice() const { return notice_; }

 private:
  void GiveWay(Terminal& term, const std::string& why);
  // Writes `queries` and reads the answers for at most kAnswerMs; false when the terminal
  // cannot be written to.
  bool Ask(Terminal& term, std::string_view queries, std::string& typed);

  PixelMode mode_ = PixelMode::kOff;
  std::optional<Font> font_;
  int cell_width_ = 9;
  PixelPainter::Compressor compress_;
  bool asked_ = false;
  TerminalAnswers answers_;
  std::unique_ptr<PixelPainter> painter_;
  std::string notice_;
};

}  // namespace korvelan

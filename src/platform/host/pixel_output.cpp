#include "platform/host/pixel_output.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace korvelan {
namespace {

std::int64_t NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool WantsKitty(PixelMode mode) { return mode == PixelMode::kAuto || mode == PixelMode::kKitty; }
bool WantsSixel(PixelMode mode) { return mode == PixelMode::kAuto || mode == PixelMode::kSixel; }

}  // namespace

void PixelOutput::Configure(PixelMode mode, const Font& font, int cell_width,
                            PixelPainter::Compressor compress) {
  mode_ = mode;
  font_ = font;
  cell_width_ = cell_width;
  compress_ = std::move(compress);
}

bool PixelOutput::Ask(Terminal& term, std::string_view queries, std::string& typed) {
  if (!term.Write(queries)) return false;
  ReplyScanner scanner;
  const std::int64_t deadline = NowMs() + kAnswerMs;
  std::array<char, 4096> buf{};
  while (!scanner.done()) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd fd{term.input_fd(), POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = ::read(term.input_fd(), buf.data(), buf.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    scanner.Feed(std::string_view(buf.data(), static_cast<std::size_t>(got)), typed);
  }
  scanner.Finish(typed);
  answers_ = scanner.answers();
  return true;
}

void PixelOutput::Detect(Terminal& term, std::string& typed) {
  asked_ = true;
  if (!term.input_is_tty() || !term.output_is_tty()) {
    notice_ = "--pixels: there is no terminal to ask; the screen was drawn as text";
    return;
  }
  if (!Ask(term, TerminalQueries(), typed)) return;

  std::optional<PixelProtocol> protocol;
  if (WantsKitty(mode_) && answers_.kitty) {
    protocol = PixelProtocol::kKitty;
  } else if (WantsSixel(mode_) && answers_.sixel) {
    protocol = PixelProtocol::kSixel;
  }
  if (!protocol) {
    std::string why;
    if (!answers_.device_attributes) {
      why = "the terminal did not answer within " + std::to_string(kAnswerMs) + " ms";
    } else if (mode_ == PixelMode::kKitty) {
      why = "the terminal does not speak the Kitty graphics protocol";
    } else if (mode_ == PixelMode::kSixel) {
      why = "the terminal does not list sixel graphics among its features";
    } else {
      why = "the terminal speaks neither the Kitty graphics protocol nor sixel";
    }
    notice_ = "--pixels: " + why + "; the screen was drawn as text";
    return;
  }
  if (*protocol == PixelProtocol::kSixel && answers_.colour_registers > 0 &&
      answers_.colour_registers < 16) {
    notice_ = "--pixels: the terminal has " + std::to_string(answers_.colour_registers) +
              " sixel colour registers, the screen needs 16; it was drawn as text";
    return;
  }
  painter_ = std::make_unique<PixelPainter>(
      *protocol, *font_, cell_width_,
      *protocol == PixelProtocol::kKitty ? compress_ : PixelPainter::Compressor());
  painter_->SetColourRegisters(answers_.colour_registers);
  Resize(term, typed, false);
}

bool PixelOutput::Resize(Terminal& term, std::string& typed, bool ask) {
  if (!painter_) return false;
  if (ask && painter_->protocol() == PixelProtocol::kSixel) {
    // xterm takes sixel images up to the window's size: the limit moves with the window.
    const TerminalAnswers before = answers_;
    Ask(term, WindowQueries(), typed);
    answers_.kitty = before.kitty;
    answers_.sixel = before.sixel;
    answers_.colour_registers = before.colour_registers;
  }
  const TermSize cells = term.QuerySize();
  PixelWindow window{cells.cols, cells.rows, 0, 0};
  const PixelSize pixels = term.QueryPixelSize();
  if (pixels.width > 0 && pixels.height > 0) {
    window.width = pixels.width;
    window.height = pixels.height;
  } else if (answers_.window_width > 0 && answers_.window_height > 0) {
    window.width = answers_.window_width;
    window.height = answers_.window_height;
  } else if (answers_.cell_width > 0 && answers_.cell_height > 0) {
    window.width = answers_.cell_width * cells.cols;
    window.height = answers_.cell_height * cells.rows;
  }
  if (!painter_->Resize(window, answers_.sixel_max_width, answers_.sixel_max_height)) {
    GiveWay(term, painter_->layout().why);
    return false;
  }
  std::string leave;
  painter_->Leave(leave);
  term.SetLeaveBytes(leave);
  return true;
}

void PixelOutput::GiveWay(Terminal& term, const std::string& why) {
  // `why` may be the painter's own text: the notice is made before the painter goes.
  notice_ = "--pixels: " + why + "; the screen was drawn as text";
  std::string leave;
  painter_->Leave(leave);
  term.Write(leave);
  term.SetLeaveBytes("");
  painter_.reset();
}

void PixelOutput::Render(const Screen& screen, bool blink_enabled, bool blink_on_phase, bool bright,
                         std::string& out) {
  painter_->Render(screen, blink_enabled, blink_on_phase, bright, out);
}

void PixelOutput::Leave(Terminal& term, std::string& out) {
  if (!painter_) return;
  painter_->Leave(out);
  term.SetLeaveBytes("");
  painter_.reset();
}

}  // namespace korvelan

// The platform on a POSIX host: the terminal is the screen and the keyboard, waits are
// poll() with a timeout (no busy loop), and a child program runs on a pseudo-terminal of
// its own whose output goes through the console driver into the Screen; TYPE by the viewer's
// own interpreter is done in the viewer, its bytes given to the console the same way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/builtin_type.h"
#include "platform/host/child_process.h"
#include "platform/host/host_files.h"
#include "platform/host/music_output.h"
#include "platform/host/pixel_output.h"
#include "platform/host/terminal.h"
#include "platform/host/view_host.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"

namespace korvelan {

class HostPlatform final : public HostFilePlatform {
 public:
  HostPlatform(int argc, char** argv);

  std::vector<std::string> Arguments() override { return arguments_; }

  bool KeyAvailable() override;
  std::uint16_t ReadKeyWord() override;
  std::uint8_t KeyboardFlags() override;
  void IdleInterrupt() override;
  void Delay(std::uint16_t ms) override;
  void ToneOn(std::uint16_t hertz) override;
  void ToneOff() override;
  void Execute(std::string_view program, std::string_view parameters) override;
  // The block keeps the host's PATH for the children; the viewer sees it in DOS form.
  LongString PathValue() override;
  std::string WholePathValue() override;
  void PictureStarts(std::string_view name) override;
  void PauseAfterPicture(std::uint32_t total_ms) override {
    view_.PauseAfterPicture(total_ms, NowMs());
  }
  void PauseModeChanged(bool on) override { view_.PauseModeChanged(on); }
  // --pixels: the screen as an image where the terminal can show one.
  void UsePixels(PixelMode mode, const Font& font, int cell_width,
                 PixelPainter::Compressor compress) {
    pixels_.Configure(mode, font, cell_width, std::move(compress));
  }
  void PauseModeKey(std::uint8_t key_code) override {
    if (view_.PauseModeKey(key_code)) Present();
  }

 protected:
  void EndProgram(int code) override;

 private:
  static std::uint64_t NowMs();
  static std::uint64_t NowUs();
  // One round of the event loop: renders what changed, waits up to `timeout_ms` (-1: until
  // something happens) and handles what came: keys, the child's output, signals, timers.
  void WaitEvents(std::int64_t timeout_ms);
  void WaitEventsUs(std::int64_t timeout_us);  // the same, to the microsecond
  // The steps of a round, in their order.
  struct Ready {
    bool signals = false;
    bool keys = false;
    bool child_output = false;
  };
  // With --modern: how the picture `name` is read, from its first bytes.
  void ChooseReading(std::string_view name);
  void PresentIfDue(std::uint64_t now_ms, bool waits);
  std::int64_t WaitLimitUs(std::uint64_t now_us, std::int64_t timeout_us, bool blinking);
  Ready Wait(std::int64_t timeout_us, bool take_output);
  void TakeSignals();
  void ReadKeyboard();
  void DecodeKeys(std::span<const std::uint8_t> bytes);
  void TakeKey(std::uint16_t word);
  void StartPixels();
  void ReadChildOutput(bool drain);
  void TypeBuiltinOutput();
  // Output is coming: from a child's terminal, or from the built-in TYPE.
  bool OutputComing() const { return child_.output_open() || builtin_.active(); }
  // Runs the command as the built-in when it is TYPE of one file by the viewer's own
  // interpreter; false when the interpreter must run.
  bool RunBuiltin(const std::string& program, const struct stat& status,
                  const std::string& parameters);
  // Whether TYPE of a picture will be the built-in: on, and COMSPEC names the viewer's own
  // interpreter. Then a pack's pictures are typed from their archive, never written out;
  // with --sauce, whose record sits at a picture's end, they are still taken out.
  bool TypesPacksInPlace();
  void DecodeLoneKeys(std::uint64_t now_ms);
  void StepBlink(std::uint64_t now_ms, bool blinking);
  void TendChild(std::uint64_t now_ms);

  void Present();
  void TerminalGone();

  // --- music strings (--music) ---
  // A string's SO was written: its notes are queued; true when the drawing must wait.
  bool MusicStringEnded(const music::Schedule& schedule);
  // The notes that held the drawing have played: what waited is drawn.
  void EndMusicHold(std::uint64_t now_us);
  // ESC while a string holds the drawing, or a break: the sound stops, the picture's later
  // strings sound and hold nothing, and what waited is drawn at once.
  void SkipMusic(std::uint64_t now_us);

  Terminal& term_;
  ChildProcess child_{term_};
  BuiltinType builtin_;
  OwnInterpreter own_interpreter_;
  bool builtin_wanted_;
  Renderer renderer_;
  PixelOutput pixels_;
  HostView view_{TheViewOptions, term_, renderer_};
  KeyDecoder decoder_;
  std::vector<std::string> arguments_;
  // Not cleared: a read fills what the console is given.
  std::array<std::uint8_t, 65536> child_buffer_;
  bool input_open_ = true;
  bool ending_ = false;
  bool break_ends_ = false;       // Ctrl+C ends the program (while the script is read)
  bool virtual_console_ = false;  // lock keys and the speaker are real only there
  bool tone_sounding_ = false;
  MusicOutput music_;
  std::uint64_t music_hold_until_us_ = 0;
  bool hold_shown_ = false;      // the screen as a hold began has been drawn
  bool releasing_hold_ = false;  // what a hold held back is being written
  bool music_skipped_ = false;   // until the next picture: strings hold nothing, sound nothing
  bool child_broken_ = false;    // Ctrl+C: the rest of its output is dropped
  bool blink_on_ = true;
  std::uint64_t next_blink_ = 0;
  std::uint64_t last_frame_ = 0;
  bool bell_pending_ = false;
  bool rang_yet_ = false;
  std::uint64_t last_bell_ = 0;
};

}  // namespace korvelan

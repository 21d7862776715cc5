#include "platform/host/host_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "art/picture_reading.h"
#include "command/cmd_line.h"
#include "platform/dos_path.h"
#include "platform/env_block.h"
#include "platform/host/exec_texts.h"
#include "platform/host/host_packs.h"
#include "platform/host/linux_console.h"
#include "platform/host/private_folder.h"
#include "terminal/color_mode.h"
#include "terminal/screen_text.h"

extern char** environ;

namespace korvelan {
namespace {

constexpr std::uint64_t kBlinkHalfPeriodMs = 228;  // VGA: 16 frames at 70 Hz
constexpr std::uint64_t kFrameMs = 16;
constexpr std::uint64_t kBellGapMs = 100;  // a flood of bells rings at most this often
constexpr int kReadsPerRound = 16;         // of a child's output, between looks at the keyboard

ColorMode DetectColorMode() {
  const char* colorterm = std::getenv("COLORTERM");
  const char* term = std::getenv("TERM");
  return ChooseColorMode(colorterm ? colorterm : "", term ? term : "");
}

// Asked of /proc once: the start needs it twice.
const std::string& OwnExecutable() {
  static const std::string path = [] {
    std::array<char, PATH_MAX> buf{};
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
  }();
  return path;
}

}  // namespace

HostPlatform::HostPlatform(int argc, char** argv)
    : term_(Terminal::Instance()),
      own_interpreter_(OwnExecutable()),
      builtin_wanted_(BuiltinWanted(std::getenv(OwnInterpreter::kOffVariable))),
      renderer_(DetectColorMode()) {
  term_.Open();  // first: it makes sure of descriptors 0-2 before anything is opened
  Terminal::SetEndingHook(&PrivateFolder::RemoveNow);
  // A wait ends when it is due: the kernel's default slack (50 us) is 5% of a 1 ms pause.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  for (int i = 1; i < argc; ++i) arguments_.push_back(ArgumentToDos(argv[i]));

  std::vector<std::string> host_entries;
  for (char** e = environ; e && *e; ++e) host_entries.emplace_back(*e);
  env_block_ = StartupEnvironmentBlock(host_entries, OwnExecutable());
  packs_->SetTypeInPlace([this] { return TypesPacksInPlace(); });

  renderer_.Resize(term_.QuerySize());
  term_.SetFinalRow(renderer_.last_row());
  virtual_console_ = term_.input_is_tty() && IsVirtualConsole(term_.input_fd());
  // A bell rings with the next frame and forces none of its own.
  console_.SetBell([this] { bell_pending_ = true; });
  view_.Start(console_, virtual_console_);
  if (TheViewOptions.music != MusicMode::kOff) {
    const int speaker = virtual_console_ ? term_.input_fd() : -1;
    music_.Start(TheViewOptions.music, TheViewOptions.music_wav, speaker, NowUs());
    if (TheViewOptions.music == MusicMode::kPlay) term_.SetSpeaker(speaker);
    dos_console_.SetMusicHandler(
        [this](const music::Schedule& schedule) { return MusicStringEnded(schedule); });
  }
  next_blink_ = NowMs() + kBlinkHalfPeriodMs;
  // The first frame waits for the first real wait (the start prompt), or a frame's time when
  // the start takes longer: a blank screen drawn and at once drawn over is a frame for nothing.
  last_frame_ = NowMs();
  // While a slide script is read, a break (Ctrl+C, a byte of its own in raw mode) ends the
  // program through its common exit, as the terminal hanging up does. Keys from anything
  // but a terminal wait until they are asked for; there Ctrl+C is the terminal's SIGINT.
  if (term_.input_is_tty()) {
    files_.SetKeyWatch({term_.input_fd(), [this] {
                          break_ends_ = true;
                          ReadKeyboard();
                          break_ends_ = false;
                          return input_open_;
                        }});
  }
}

std::uint64_t HostPlatform::NowUs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

std::uint64_t HostPlatform::NowMs() { return NowUs() / 1000u; }

void HostPlatform::Present() {
  last_frame_ = NowMs();
  view_.Presented(last_frame_);
  const bool bell = std::exchange(bell_pending_, false);
  // The terminal is asked first: text drawn before would stay beside the image.
  if (!term_.output_is_tty() || pixels_.wanted()) return;
  std::string out;
  const Screen& frame = view_.Frame(screen_, last_frame_);
  if (pixels_.active()) {
    pixels_.Render(frame, console_.blink(), blink_on_, renderer_.bright_backgrounds(), out);
  } else {
    renderer_.Render(frame, console_.blink(), blink_on_, out);
  }
  if (bell && (!rang_yet_ || last_frame_ - last_bell_ >= kBellGapMs)) {
    out += '\a';
    last_bell_ = last_frame_;
    rang_yet_ = true;
  }
  if (!out.empty() && !term_.Write(out)) TerminalGone();
}

void HostPlatform::WaitEvents(std::int64_t timeout_ms) {
  WaitEventsUs(timeout_ms < 0 ? -1 : timeout_ms * 1000);
}

void HostPlatform::WaitEventsUs(std::int64_t timeout_us) {
  const std::uint64_t start_us = NowUs();
  const std::uint64_t start = start_us / 1000u;
  // The terminal is asked at the first wait, which comes after the keyboard's start has
  // thrown away the keys typed before: keys typed while it answers are kept.
  if (pixels_.wanted() && timeout_us != 0) {
    StartPixels();
    if (!keys_.empty()) timeout_us = 0;  // a key typed meanwhile is waiting: no wait now
  }
  PresentIfDue(start, timeout_us != 0);
  const bool blinking = renderer_.Blinks(screen_, console_.blink());
  const std::int64_t wait_us = WaitLimitUs(start_us, timeout_us, blinking);
  // While a music string holds the drawing, nothing more is taken.
  const bool open = !dos_console_.holding();
  const bool take_output = open && child_.output_open() && view_.WantsOutput(start);
  // The built-in's file is always ready: while the line has room, the wait only looks.
  const bool type_now = open && builtin_.active() && view_.WantsOutput(start);

  const Ready ready = Wait(type_now ? 0 : wait_us, take_output);
  const std::uint64_t now_us = NowUs();
  const std::uint64_t now = now_us / 1000u;
  if (ready.signals) TakeSignals();
  // The hold ends first, so that a string right after it follows its notes without a gap.
  if (dos_console_.holding() && now_us >= music_hold_until_us_) EndMusicHold(now_us);
  music_.Tend(now_us);
  if (ready.keys) ReadKeyboard();
  if (ready.child_output) ReadChildOutput(false);
  // The line had no room for a byte when the wait began, and has now.
  const bool still_open = !dos_console_.holding();
  if (still_open && child_.output_open() && !take_output && view_.WantsOutput(now)) {
    ReadChildOutput(false);
  }
  if (still_open && builtin_.active() && view_.WantsOutput(now)) TypeBuiltinOutput();

  DecodeLoneKeys(now);
  StepBlink(now, blinking);
  TendChild(now);
}

// While a child writes, its frames are paced; otherwise what changed is shown at once, or
// within a frame when the caller only looks (a key test in a tight loop).
void HostPlatform::PresentIfDue(std::uint64_t now, bool waits) {
  // While a music string holds the drawing, what it holds back is shown at once.
  if (dos_console_.holding() && !hold_shown_) {
    hold_shown_ = true;
    Present();
    return;
  }
  if (OutputComing() ? view_.FrameDue(now) : waits || now - last_frame_ >= kFrameMs) {
    Present();
  }
}

// The caller's timeout, shortened to the first thing due: the end of a lone ESC, the next
// blink, the kill of an interrupted child, the view's next change. The deadlines are whole
// milliseconds of the same clock.
std::int64_t HostPlatform::WaitLimitUs(std::uint64_t now_us, std::int64_t timeout_us,
                                       bool blinking) {
  const std::uint64_t now = now_us / 1000u;
  auto limit = [&](std::uint64_t at_ms) {
    const std::uint64_t at = at_ms * 1000u;
    const std::int64_t left = at > now_us ? static_cast<std::int64_t>(at - now_us) : 0;
    if (timeout_us < 0 || left < timeout_us) timeout_us = left;
  };
  if (const auto d = decoder_.deadline()) limit(*d);
  if (blinking) limit(next_blink_);
  if (const auto d = child_.kill_deadline()) limit(*d);
  if (const std::optional<std::uint64_t> wake = view_.WakeAt(OutputComing(), now)) {
    limit(*wake);
  }
  // The music's own deadlines are to the microsecond.
  auto limit_us = [&](std::uint64_t at) {
    const std::int64_t left = at > now_us ? static_cast<std::int64_t>(at - now_us) : 0;
    if (timeout_us < 0 || left < timeout_us) timeout_us = left;
  };
  if (dos_console_.holding()) limit_us(music_hold_until_us_);
  if (const std::optional<std::uint64_t> wake = music_.WakeAt(now_us)) limit_us(*wake);
  return timeout_us;
}

// Waits up to `timeout_us` (-1: until something comes) for a signal, a key or, when
// `take_output`, the child's output.
HostPlatform::Ready HostPlatform::Wait(std::int64_t timeout_us, bool take_output) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  auto watch = [&](int fd) {
    fds[count] = {fd, POLLIN, 0};
    return &fds[count++];
  };
  const pollfd* signals = watch(term_.signal_fd());
  const pollfd* keys = input_open_ ? watch(term_.input_fd()) : nullptr;
  const pollfd* output = take_output ? watch(child_.output_fd()) : nullptr;

  timespec wait{};
  wait.tv_sec = static_cast<time_t>(timeout_us / 1000000);
  wait.tv_nsec = static_cast<long>(timeout_us % 1000000) * 1000;
  Ready ready;
  if (::ppoll(fds.data(), count, timeout_us < 0 ? nullptr : &wait, nullptr) <= 0) return ready;
  ready.signals = (signals->revents & POLLIN) != 0;
  ready.keys = keys != nullptr && keys->revents != 0;
  ready.child_output = output != nullptr && output->revents != 0;
  return ready;
}

void HostPlatform::TakeSignals() {
  char sigs[64];
  ssize_t got;
  while ((got = ::read(term_.signal_fd(), sigs, sizeof sigs)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      // Back from a stop, the terminal may have another size and surely other contents.
      if (sigs[i] == SIGWINCH || sigs[i] == SIGCONT) {
        renderer_.Resize(term_.QuerySize());
        term_.SetFinalRow(renderer_.last_row());
        std::string typed;
        pixels_.Resize(term_, typed);
        DecodeKeys(std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
        if (sigs[i] == SIGCONT) view_.Continued();
      }
      if (sigs[i] == SIGCHLD) child_.Reap();
    }
  }
}

// A lone ESC becomes a key once its sequence has had time to come.
void HostPlatform::DecodeLoneKeys(std::uint64_t now) {
  std::vector<std::uint16_t> words;
  decoder_.Idle(now, words);
  for (const std::uint16_t w : words) TakeKey(w);
}

void HostPlatform::StepBlink(std::uint64_t now, bool blinking) {
  if (blinking && now >= next_blink_) {
    blink_on_ = !blink_on_;
    next_blink_ = now + kBlinkHalfPeriodMs;
    Present();
  } else if (!blinking) {
    blink_on_ = true;
    next_blink_ = now + kBlinkHalfPeriodMs;
  }
}

void HostPlatform::TendChild(std::uint64_t now) {
  child_.KillIfDue(now);
  // While its terminal is open, a child that ends is heard of by SIGCHLD (see TakeSignals).
  if (!child_.output_open() || term_.signal_fd() < 0) child_.Reap();
}

void HostPlatform::StartPixels() {
  std::string typed;
  pixels_.Detect(term_, typed);
  DecodeKeys(std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
}

void HostPlatform::ReadKeyboard() {
  std::array<std::uint8_t, 4096> buf{};
  const ssize_t got = ::read(term_.input_fd(), buf.data(), buf.size());
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    // A terminal that hangs up is gone at once; input that merely ends (a file, a pipe)
    // ends the program when a key is next waited for.
    input_open_ = false;
    if (term_.input_is_tty()) TerminalGone();
    return;
  }
  DecodeKeys(std::span(buf).first(static_cast<std::size_t>(got)));
}

void HostPlatform::DecodeKeys(std::span<const std::uint8_t> bytes) {
  const std::uint64_t now = NowMs();
  // An ESC byte silences a string that holds the drawing at once, before the key decoder can
  // tell a lone ESC (which then draws the rest) from the start of a key's sequence.
  if (dos_console_.holding() && std::memchr(bytes.data(), 0x1B, bytes.size())) {
    music_.Stop(NowUs());
  }
  std::vector<std::uint16_t> words;
  for (const std::uint8_t byte : bytes) decoder_.Feed(byte, now, words);
  for (const std::uint16_t w : words) {
    // While a child runs it has the system's break handler: Ctrl+C ends the child. Its run
    // lasts until the line has carried what it wrote, even when it has ended before: the
    // break drops the rest, as the built-in's does.
    if (w == kWordCtrlC && (child_.running() || child_.output_open()) && vectors_swapped()) {
      child_.Interrupt(now);
      child_broken_ = true;
      view_.Interrupted();
      SkipMusic(NowUs());  // the break silences the picture's music with it
      continue;
    }
    // The built-in's file may be read to its end while a music string still holds back
    // what was read: the run is not over, and the break is the interpreter's.
    if (w == kWordCtrlC && (builtin_.active() || dos_console_.holding()) && vectors_swapped()) {
      builtin_.Stop();  // the interpreter's break: nothing more of the file
      view_.Interrupted();
      SkipMusic(NowUs());
      continue;
    }
    if (w == kWordCtrlC && break_ends_) Hangup();
    TakeKey(w);
  }
}

// A key into the show's buffer (a full buffer drops it, as the BIOS does). ESC while the
// drawing is held (a paced line, a music string) lifts the hold: the rest comes at full speed,
// the pause after it is cut, and the key is left alone in the buffer for the show, which ends
// by it as ESC ends it. Keys typed before it would have put the show into pause mode, whose
// flush would then have thrown the ESC away.
void HostPlatform::TakeKey(std::uint16_t word) {
  const bool music_holds = word == kWordEsc && dos_console_.holding();
  if (music_holds) SkipMusic(NowUs());
  if (word == kWordEsc && view_.LiftHolds(music_holds)) keys_.Clear();
  keys_.Push(word);
}

// What the child wrote, to the console: a few reads, so that keys are not kept waiting
// behind a flood, or everything there is when `drain`. Each read takes what the line's pace
// allows now, and a paced read stops where a frame may be due.
void HostPlatform::ReadChildOutput(bool drain) {
  for (int rounds = 0; child_.output_open() && (drain || rounds < kReadsPerRound); ++rounds) {
    const std::size_t budget =
        drain ? child_buffer_.size() : view_.ReadSize(child_buffer_.size(), NowMs());
    if (budget == 0) return;
    const std::size_t got = child_.ReadOutput(std::span(child_buffer_).first(budget));
    view_.Read(budget, static_cast<long>(got), NowMs());
    if (got == 0) return;
    if (child_broken_) continue;
    dos_console_.Write(std::span<const std::uint8_t>(child_buffer_.data(), got));
    if (!drain && (view_.caught_up() || dos_console_.holding())) return;
  }
}

// The built-in's bytes, to the console as a child's would go: as the line's pace allows, a
// few reads' worth between looks at the keyboard.
void HostPlatform::TypeBuiltinOutput() {
  for (int rounds = 0; builtin_.active() && rounds < kReadsPerRound; ++rounds) {
    const std::size_t budget = view_.ReadSize(child_buffer_.size(), NowMs());
    if (budget == 0) return;
    const std::span<const std::uint8_t> bytes = builtin_.Pending(budget);
    dos_console_.Write(bytes);
    builtin_.Took(bytes.size());
    view_.Read(budget, static_cast<long>(bytes.size()), NowMs());
    // All of it taken is the end of the output, as a child's terminal running dry.
    if (!builtin_.active()) view_.Read(budget, 0, NowMs());
    if (view_.caught_up() || dos_console_.holding()) return;
  }
}

void HostPlatform::TerminalGone() {
  if (ending_) return;  // already on the way out: nothing more to draw on
  input_open_ = false;
  child_.Kill();
  Hangup();
}

bool HostPlatform::KeyAvailable() {
  view_.PauseOver();
  WaitEvents(0);
  // A lone ESC is told from a sequence only after a short wait; the answer waits for it.
  while (decoder_.holding() && input_open_)
    WaitEvents(static_cast<std::int64_t>(KeyDecoder::kLoneEscMs));
  return !keys_.empty();
}

std::uint16_t HostPlatform::ReadKeyWord() {
  view_.PauseOver();
  while (keys_.empty()) {
    if (!input_open_) TerminalGone();
    WaitEvents(-1);
  }
  return keys_.Pop();
}

std::uint8_t HostPlatform::KeyboardFlags() {
  return virtual_console_ ? LockKeyFlags(term_.input_fd()) : 0;
}

// Lock keys send nothing, so on a virtual console the wait looks at them now and then.
void HostPlatform::IdleInterrupt() {
  if (!input_open_ && keys_.empty()) TerminalGone();
  WaitEvents(virtual_console_ ? 50 : -1);
}

// Timed to the microsecond: a pause of 1 ms lasts 1 ms, not up to the next two ticks.
void HostPlatform::Delay(std::uint16_t ms) {
  if (view_.pause_cut()) return;  // ESC lifted the hold on the picture before this pause
  const std::uint64_t deadline = NowUs() + std::uint64_t{ms} * 1000u;
  for (std::uint64_t now = NowUs(); now < deadline; now = NowUs()) {
    WaitEventsUs(static_cast<std::int64_t>(deadline - now));
  }
}

LongString HostPlatform::PathValue() { return LongString(WholePathValue()); }

std::string HostPlatform::WholePathValue() {
  const char* path = std::getenv("PATH");
  return HostPathListToDos(path ? path : "");
}

void HostPlatform::ToneOn(std::uint16_t hertz) {
  if (virtual_console_ && SpeakerOn(term_.input_fd(), hertz)) {
    tone_sounding_ = true;
    return;
  }
  if (!tone_sounding_) console_.Bell();  // one bell for each beep elsewhere
  tone_sounding_ = true;
}

void HostPlatform::ToneOff() {
  if (virtual_console_) SpeakerOff(term_.input_fd());
  tone_sounding_ = false;
}

// With --modern, how the picture's bytes are to be read is decided before it is typed.
void HostPlatform::ChooseReading(std::string_view name) {
  if (!TheViewOptions.modern) return;
  PictureReading reading;
  std::string host_path;
  bool exists = false;
  if (const std::vector<std::uint8_t>* head = packs_->HeadInPlace(name)) {
    reading = PrepareReading(*head);
  } else if (files_.paths().Resolve(name, host_path, exists) == DosError::kNone && exists) {
    reading = ReadingOfFile(host_path);
  }
  dos_console().SetReading(reading);
}

void HostPlatform::Execute(std::string_view program_text, std::string_view parameter_text) {
  const ExecTexts texts = CutExecTexts(files_.paths(), program_text, parameter_text);
  const std::string& program = texts.program;
  const std::string& parameters = texts.parameters;
  view_.PauseOver();
  SetDosError(DosError::kNone);

  // The program file as DOS would find it: no PATH search, no extension added.
  std::string host_path;
  struct stat st {};
  DosError e = program.empty() ? DosError::kFileNotFound
                               : files_.paths().ResolveExisting(program, host_path, st);
  if (e == DosError::kInvalidDrive) e = DosError::kPathNotFound;
  if (e == DosError::kNone && S_ISDIR(st.st_mode)) e = DosError::kAccessDenied;
  if (e != DosError::kNone) {
    SetDosError(e);
    return;
  }

  if (RunBuiltin(host_path, st, parameters)) return;

  std::vector<std::string> args = SplitAtBlanks(parameters);
  args.insert(args.begin(), host_path);
  std::vector<std::string> env = EnvironmentEntries(env_block_);
  // First, so that it stands before any the viewer inherited.
  if (std::string hint = SpellingHintEntry(files_.paths(), parameters); !hint.empty()) {
    env.insert(env.begin(), std::move(hint));
  }
  // A program the show ships runs from the descriptor its check opened.
  const UniqueFd checked = files_.TakeShippedProgram(host_path);
  e = checked.valid() ? child_.StartFile(checked, std::move(args), std::move(env))
                      : child_.Start(std::move(args), std::move(env));
  if (e != DosError::kNone) {
    SetDosError(e);
    return;
  }

  // Until the child has ended (and, on a paced line, its output has been taken); then what
  // it wrote is drained.
  child_broken_ = false;
  view_.ChildStarts(NowMs());
  while (child_.running() || dos_console_.holding() ||
         (view_.paced() && child_.output_open() && !view_.dry())) {
    WaitEvents(-1);
  }
  ReadChildOutput(true);
  child_.CloseOutput();
  // What the child left behind a music string is drawn as its notes allow.
  while (dos_console_.holding()) WaitEvents(-1);
  view_.ChildEnds();
  Present();
}

bool HostPlatform::RunBuiltin(const std::string& program, const struct stat& status,
                              const std::string& parameters) {
  if (!builtin_wanted_ || !own_interpreter_.Is(program, status)) return false;
  const TypeSourceLookup in_place = [this](std::string_view name) {
    return packs_->TypeInPlace(name);
  };
  if (!builtin_.Start(parameters, files_.paths(), in_place)) return false;
  // As a child's run: until its last byte went to the console at the line's pace.
  view_.ChildStarts(NowMs());
  while (builtin_.active() || dos_console_.holding()) WaitEvents(-1);
  view_.ChildEnds();
  Present();
  return true;
}

bool HostPlatform::TypesPacksInPlace() {
  if (!builtin_wanted_ || TheViewOptions.sauce) return false;
  std::string comspec;
  for (const std::string& entry : EnvironmentEntries(env_block_)) {
    if (entry.starts_with("COMSPEC=")) comspec = entry.substr(8);
  }
  const ExecTexts texts = CutExecTexts(files_.paths(), comspec, "");
  std::string host_path;
  struct stat st {};
  return !texts.program.empty() &&
         files_.paths().ResolveExisting(texts.program, host_path, st) == DosError::kNone &&
         own_interpreter_.Is(host_path, st);
}

void HostPlatform::PictureStarts(std::string_view name) {
  // The pause after the last picture is over: its music with it.
  const std::uint64_t now_us = NowUs();
  music_.Stop(now_us);
  if (dos_console_.holding()) EndMusicHold(now_us);
  music_skipped_ = false;
  dos_console_.ResetMusic();
  view_.PictureStarts(name, files_.paths());
  ChooseReading(name);
}

bool HostPlatform::MusicStringEnded(const music::Schedule& schedule) {
  if (music_skipped_) return false;
  const std::uint64_t now_us = NowUs();
  // Strings that the end of a hold lets through follow the notes that held them back, even
  // when the wake-up came a little late.
  const std::optional<std::uint64_t> until = music_.Queue(schedule, now_us, releasing_hold_);
  if (!until || *until <= now_us) return false;
  music_hold_until_us_ = *until;
  hold_shown_ = false;
  return true;
}

void HostPlatform::EndMusicHold(std::uint64_t now_us) {
  // The line was quiet while the notes played: it saves no credit for a burst after them.
  view_.MusicHoldEnded(now_us / 1000u);
  releasing_hold_ = true;
  dos_console_.Release();
  releasing_hold_ = false;
}

void HostPlatform::SkipMusic(std::uint64_t now_us) {
  music_.Stop(now_us);
  music_skipped_ = true;
  view_.Interrupted();  // the rest at once, paced or not
  dos_console_.Release();
}

void HostPlatform::EndProgram(int code) {
  ending_ = true;  // a terminal that fails the last frame must not lead back here
  child_.Kill();
  const std::string music_notice = music_.Finish(NowUs());
  pixels_.NotWanted();  // never asked (no wait came): the screen is drawn as text
  if (pixels_.active()) {
    // The image goes; the last screen stays behind as text, as without --pixels.
    std::string leave;
    pixels_.Leave(term_, leave);
    term_.Write(leave);
    renderer_.Resize(term_.QuerySize());
  }
  Present();
  // The host cursor goes below the screen; when the bottom row is empty (after the usage
  // screen) it stands in that row, so that nothing scrolls away.
  term_.SetFinalRow(renderer_.last_row(), !BottomRowBlank(screen_));
  term_.Restore();
  // Standard output is not the terminal shown on: the screen's text, as plain lines.
  if (term_.text_to_standard_output()) Terminal::WriteStandardOutput(ScreenTextLines(screen_));
  if (const std::optional<TermSize>& cut = renderer_.cut_size()) {
    std::fprintf(stderr,
                 "korvelan: the terminal was %dx%d; the screen needs 80x25, so part of it "
                 "was not shown\n",
                 cut->cols, cut->rows);
  }
  if (!music_notice.empty()) std::fprintf(stderr, "korvelan: %s\n", music_notice.c_str());
  if (!pixels_.notice().empty()) std::fprintf(stderr, "korvelan: %s\n", pixels_.notice().c_str());
  for (const std::string& line : packs_->UnreadableNotices()) {
    std::fprintf(stderr, "korvelan: %s\n", line.c_str());
  }
  std::exit(code);
}

}  // namespace korvelan

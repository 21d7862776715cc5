#include "platform/host/view_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/host/unique_fd.h"

namespace korvelan {
namespace {

// The terminal's window-title stack (XTWINOPS).
constexpr std::string_view kPushTitle = "\x1b[22;0t";
constexpr std::string_view kPopTitle = "\x1b[23;0t";

// TERM values of terminals without a window title.
constexpr std::string_view kNoTitlePrefixes[] = {"dumb", "linux", "vt", "cons", "ansi"};

}  // namespace

std::optional<SauceRecord> ReadSauceOfFile(const std::string& host_path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  UniqueFd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::array<std::uint8_t, kSauceRecordSize> tail{};
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, tail.size()));
  std::size_t have = 0;
  while (have < want) {
    const ssize_t got = RetryOnEintr([&] {
      return ::pread(fd.get(), tail.data() + have, want - have,
                     static_cast<off_t>(size - want + have));
    });
    if (got <= 0) return std::nullopt;  // shrank or failed while read: no credits
    have += static_cast<std::size_t>(got);
  }
  return ReadSauce(std::span(tail.data(), have), size);
}

PictureReading ReadingOfFile(const std::string& host_path) {
  // Non-blocking, as for the record: a FIFO is read as CP437, not waited for.
  UniqueFd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::vector<std::uint8_t> head(kPictureHeadBytes);
  std::size_t have = 0;
  while (have < head.size()) {
    const ssize_t got =
        RetryOnEintr([&] { return ::read(fd.get(), head.data() + have, head.size() - have); });
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  const std::optional<SauceRecord> sauce = ReadSauceOfFile(host_path);
  return PrepareReading(std::span(head.data(), have),
                        sauce ? sauce->Characters() : DeclaredCharacters::kUnsaid);
}

bool TerminalHasWindowTitle(const char* term, bool virtual_console) {
  if (virtual_console || term == nullptr || *term == '\0') return false;
  const std::string_view name(term);
  return std::none_of(std::begin(kNoTitlePrefixes), std::end(kNoTitlePrefixes),
                      [&](std::string_view p) { return name.starts_with(p); });
}

void HostView::Start(ConsoleKit& console, bool virtual_console) {
  console.SetScrollHook([this](std::span<const Cell, kColumns> row) { session_.RowLeft(row); });
  renderer_.SetBrightBackgrounds(options_.ice);
  if (options_.sauce && term_.output_is_tty() &&
      TerminalHasWindowTitle(std::getenv("TERM"), virtual_console)) {
    title_pushed_ = term_.PushWindowTitle();
  }
}

void HostView::PictureStarts(std::string_view dos_name, HostPaths& paths) {
  session_.PictureStarts();
  if (!options_.sauce) return;
  std::optional<SauceRecord> record;
  std::string host_path;
  bool exists = false;
  if (paths.Resolve(dos_name, host_path, exists) == DosError::kNone && exists) {
    record = ReadSauceOfFile(host_path);
  }
  renderer_.SetBrightBackgrounds(UseBrightBackgrounds(options_, record ? &*record : nullptr));
  ShowTitle(record ? SauceWindowTitle(*record) : std::string());
}

void HostView::Continued() {
  // The stop popped the picture's title and the continue pushed the found one again.
  if (!title_.empty()) ShowTitle(title_);
}

void HostView::ShowTitle(const std::string& title) {
  if (!title_pushed_) return;
  title_ = title;
  // An empty title brings back the one the terminal had: popped, and saved again.
  const std::string out = title.empty() ? std::string(kPopTitle) + std::string(kPushTitle)
                                        : "\x1b]2;" + title + "\x1b\\";
  term_.Write(out);
}

std::size_t HostView::ReadSize(std::size_t room, std::uint64_t now_ms) const {
  return std::min(room, session_.line().Allowance(now_ms));
}

void HostView::Read(std::size_t asked, long got, std::uint64_t now_ms) {
  // A pseudo-terminal hands over its output a few KB at a time: a short read is no sign that
  // the child has paused, only a read that found nothing is.
  dry_ = got <= 0;
  session_.line().Carried(dry_ ? 0 : static_cast<std::size_t>(got), now_ms, dry_);
  if (!dry_) session_.frames().Changed(now_ms);
  caught_up_ = dry_ || ReadSize(asked, now_ms) == 0;
}

std::optional<std::uint64_t> HostView::WakeAt(bool child_writing, std::uint64_t now_ms) {
  std::optional<std::uint64_t> at = session_.NextViewChangeAt(now_ms);
  auto earliest = [&](std::optional<std::uint64_t> t) {
    if (t && (!at || *t < *at)) at = t;
  };
  if (child_writing) {
    earliest(session_.frames().DueAt(caught_up_));
    if (!WantsOutput(now_ms)) {
      // The line wakes the reader no more often than a frame is drawn.
      const std::optional<std::uint64_t> byte = session_.line().NextByteAt();
      if (byte) earliest(std::max(*byte, now_ms + FramePacer::kFrameIntervalMs));
    }
  }
  return at;
}

}  // namespace korvelan

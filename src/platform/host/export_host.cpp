#include "platform/host/export_host.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/safe_text.h"
#include "pixels/animation.h"
#include "pixels/frame_palette.h"
#include "pixels/palette.h"
#include "platform/dos_path.h"
#include "platform/env_block.h"
#include "platform/host/exec_texts.h"
#include "platform/host/host_packs.h"
#include "platform/host/image_files.h"
#include "platform/host/private_folder.h"
#include "platform/host/terminal.h"
#include "platform/host/view_host.h"
#include "terminal/view_session.h"

extern char** environ;

namespace korvelan {

ImageJobs::ImageJobs(unsigned workers, std::size_t row_budget) : row_budget_(row_budget) {
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

ImageJobs::~ImageJobs() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ImageJobs::Add(std::function<void()> job, std::size_t rows) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return queue_.size() < threads_.size() && (rows_held_ == 0 || rows_held_ + rows <= row_budget_);
  });
  rows_held_ += rows;
  queue_.push_back({std::move(job), rows});
  changed_.notify_all();
}

std::shared_ptr<std::vector<ScreenRow>> ImageJobs::TakeRows() {
  std::lock_guard lock(mutex_);
  if (spare_rows_.empty()) return std::make_shared<std::vector<ScreenRow>>();
  std::shared_ptr<std::vector<ScreenRow>> rows = std::move(spare_rows_.back());
  spare_rows_.pop_back();
  return rows;
}

void ImageJobs::GiveBackRows(std::shared_ptr<std::vector<ScreenRow>>& rows) {
  // A tall picture's buffer is let go: kept, a few of them would hold the memory of a few
  // tall pictures for the rest of the show.
  if (rows->capacity() > 4 * std::size_t{kRows}) {
    rows.reset();
    return;
  }
  std::lock_guard lock(mutex_);
  if (spare_rows_.size() < 2 * threads_.size()) spare_rows_.push_back(std::move(rows));
}

void ImageJobs::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

void ImageJobs::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    changed_.notify_all();
    job.run();
    {
      std::lock_guard lock(mutex_);
      --running_;
      rows_held_ -= job.rows;
    }
    changed_.notify_all();
  }
}

namespace {

constexpr std::uint16_t kEscKeyWord = 0x011B;
constexpr std::size_t kReadSize = 65536;

std::string OwnExecutable() {
  std::array<char, PATH_MAX> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// The components of a path, split at each "/" (empty ones dropped).
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    if (slash > i) out.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return out;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::span<const Cell> ScreenRowCells(const Screen& screen, int row, int col = 0,
                                     int cols = kColumns) {
  return std::span(screen.cells()).subspan(std::size_t(row) * kColumns + col, cols);
}

}  // namespace

bool PrepareExportFolder(const std::string& dir, std::string& error) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(dir.c_str(), 0777) != 0) {
      error = "cannot create the folder " + dir + ": " + std::strerror(errno);
      return false;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    error = dir + " is not a folder";
    return false;
  }
  PendingFile probe;
  return probe.Create(dir + "/probe", error);
}

ExportPlatform::ExportPlatform(int argc, char** argv, ExportSettings settings, const Font& font)
    : settings_(std::move(settings)),
      font_(font),
      term_(Terminal::Instance()),
      own_interpreter_(OwnExecutable()),
      builtin_wanted_(BuiltinWanted(std::getenv(OwnInterpreter::kOffVariable))) {
  // Ended by a signal, the run leaves no half-written image and no private folder.
  Terminal::SetEndingHook([] {
    PendingFile::RemoveAllNow();
    PrivateFolder::RemoveNow();
  });
  Terminal::HandleEndingSignals();
  for (int i = 1; i < argc; ++i) arguments_.push_back(ArgumentToDos(argv[i]));
  std::vector<std::string> host_entries;
  for (char** e = environ; e && *e; ++e) host_entries.emplace_back(*e);
  env_block_ = StartupEnvironmentBlock(host_entries, OwnExecutable());
  console_.SetScrollHook([this](std::span<const Cell, kColumns> row) { store_.Push(row); });
  dir_fd_.Reset(::open(settings_.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TakeOutFault ExportPlatform::TakeOutPicture(std::size_t pack, std::size_t item,
                                            std::string& dos_name) {
  const TakeOutFault fault = HostFilePlatform::TakeOutPicture(pack, item, dos_name);
  pack_path_ = fault == TakeOutFault::kNone ? packs_->PathInPack(pack, item) : std::string();
  return fault;
}

bool ExportPlatform::ImageFile::Exists() const {
  struct stat st {};
  return ::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::shared_ptr<const UniqueFd> ExportPlatform::OpenFolderUnder(std::string_view relative) {
  UniqueFd folder(::fcntl(dir_fd_.get(), F_DUPFD_CLOEXEC, 0));
  std::string shown = settings_.dir;
  if (!folder.valid()) {
    Complain("cannot write in " + shown + ": " + std::strerror(errno));
    return nullptr;
  }
  const std::size_t last_slash = relative.rfind('/');
  const std::string_view folders =
      last_slash == std::string_view::npos ? std::string_view() : relative.substr(0, last_slash);
  // Every picture of a folder that cannot be had would say the same: said once.
  const auto refuse = [&](const std::string& line) {
    if (folders_refused_.insert(shown).second) Complain(line);
  };
  for (const std::string_view part : Components(folders)) {
    if (part == ".") continue;
    shown += '/';
    shown += part;
    // A pack's names were checked before its show; this stands guard where files are made.
    if (part == "..") {
      refuse(shown + ": a name that leaves " + settings_.dir + "; nothing written there");
      return nullptr;
    }
    const std::string name(part);
    if (::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      refuse("cannot make the folder " + shown + ": " + std::strerror(errno));
      return nullptr;
    }
    UniqueFd sub(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.valid()) {
      refuse(shown + (errno == ELOOP || errno == ENOTDIR
                          ? std::string(" is not a folder (a link is not followed)")
                          : ": " + std::string(std::strerror(errno))));
      return nullptr;
    }
    folder = std::move(sub);
  }
  return std::make_shared<const UniqueFd>(std::move(folder));
}

// Nothing waits for a key in an export; should anything ask, it hears ESC and ends.
std::uint16_t ExportPlatform::ReadKeyWord() { return kEscKeyWord; }

void ExportPlatform::Execute(std::string_view program_text, std::string_view parameter_text) {
  const ExecTexts texts = CutExecTexts(files_.paths(), program_text, parameter_text);
  SetDosError(DosError::kNone);
  std::string host_path;
  struct stat st {};
  DosError e = texts.program.empty() ? DosError::kFileNotFound
                                     : files_.paths().ResolveExisting(texts.program, host_path, st);
  if (e == DosError::kInvalidDrive) e = DosError::kPathNotFound;
  if (e == DosError::kNone && S_ISDIR(st.st_mode)) e = DosError::kAccessDenied;
  if (e != DosError::kNone) {
    SetDosError(e);
    return;
  }
  // TYPE by the viewer's own interpreter, done here as the show does it.
  if (builtin_wanted_ && own_interpreter_.Is(host_path, st) &&
      builtin_.Start(texts.parameters, files_.paths())) {
    while (builtin_.active() && !cut_) {
      const std::span<const std::uint8_t> bytes = builtin_.Pending(kReadSize);
      Take(bytes);
      builtin_.Took(bytes.size());
    }
    builtin_.Stop();
    if (cut_) Complain(host_path_ + ": cut after 64 MB, as a picture that does not end");
    return;
  }
  std::vector<std::string> args = SplitAtBlanks(texts.parameters);
  args.insert(args.begin(), host_path);
  std::vector<std::string> env = EnvironmentEntries(env_block_);
  if (std::string hint = SpellingHintEntry(files_.paths(), texts.parameters); !hint.empty()) {
    env.insert(env.begin(), std::move(hint));
  }
  e = child_.Start(std::move(args), std::move(env));
  if (e != DosError::kNone) {
    SetDosError(e);
    return;
  }
  // As fast as the child writes, until its terminal's end (every writer gone) or the cut.
  std::vector<std::uint8_t> buffer(kReadSize);
  while (child_.output_open() && !cut_) {
    const std::size_t got = child_.ReadOutput(buffer);
    if (got > 0) {
      Take(std::span(buffer).first(got));
      continue;
    }
    if (!child_.output_open()) break;
    pollfd fd{child_.output_fd(), POLLIN, 0};
    ::poll(&fd, 1, 100);
    child_.Reap();
  }
  if (cut_) {
    child_.Kill();
    Complain(host_path_ + ": cut after 64 MB, as a picture that does not end");
  }
  while (child_.running()) {
    ::poll(nullptr, 0, 5);
    child_.Reap();
  }
  child_.CloseOutput();
}

void ExportPlatform::Take(std::span<const std::uint8_t> bytes) {
  const std::uint64_t room = kMaxPictureBytes - picture_bytes_;
  if (bytes.size() >= room) {
    bytes = bytes.first(static_cast<std::size_t>(room));
    cut_ = true;
  }
  picture_bytes_ += bytes.size();
  if (settings_.view.baud != 0) {
    drawing_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } else {
    dos_console_.Write(bytes);
  }
}

void ExportPlatform::PictureStarts(std::string_view name) {
  host_path_.clear();
  // A pack's names may hold control bytes (and bytes that are not UTF-8), which no file the
  // export makes is to hold: they are written as every message shows them ("^[", "\x9B").
  output_name_ = SafeText(std::exchange(pack_path_, std::string()), Charset::kUtf8);
  bool exists = false;
  files_.paths().Resolve(name, host_path_, exists);
  store_.Clear();
  picture_bytes_ = 0;
  cut_ = false;
  drawing_.clear();
  std::optional<SauceRecord> sauce;
  if (settings_.view.sauce) sauce = ReadSauceOfFile(host_path_);
  // With --modern, read as its first bytes and its record say, as in the show.
  if (settings_.view.modern) {
    dos_console_.SetReading(exists ? ReadingOfFile(host_path_) : PictureReading{});
  }
  bright_backgrounds_ = UseBrightBackgrounds(settings_.view, sauce ? &*sauce : nullptr);
}

RasterStyle ExportPlatform::Style(bool blink_on_phase) const {
  return RasterStyle{.cell_width = settings_.font_width,
                     .blink_enabled = console_.blink() && !bright_backgrounds_,
                     .blink_on_phase = blink_on_phase};
}

void ExportPlatform::Complain(const std::string& line) {
  std::fprintf(stderr, "korvelan: %s\n", SafeText(line).c_str());
}

void ExportPlatform::PauseAfterPicture(std::uint32_t) {
  struct stat st {};
  if (::stat(host_path_.c_str(), &st) == 0 &&
      !files_written_.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second) {
    // Played twice in the show: written once. A later play still draws on the screen.
    if (settings_.view.baud != 0) dos_console_.Write(drawing_);
    return;
  }
  // A picture of a script, or named alone, by its file name; a pack's by its path in the pack.
  const std::string name =
      output_name_.empty() ? SafeText(BaseName(host_path_), Charset::kUtf8) : output_name_;
  const std::string base = settings_.dir + "/" + name;
  std::shared_ptr<const UniqueFd> folder;
  if (!names_written_.insert(name).second) {
    Complain(base + ".png: another picture of the show has the name " + name + "; kept the first");
  } else {
    folder = OpenFolderUnder(name);
  }
  if (folder == nullptr) {
    if (settings_.view.baud != 0) dos_console_.Write(drawing_);
    failed_ = true;
    return;
  }
  const std::string file_name = BaseName(name);
  auto image = [&](const char* extension) {
    return ImageFile{folder, file_name + extension, base + extension};
  };
  bool gif_ok = true;
  if (settings_.view.baud != 0) {
    gif_ok = WriteDrawingGif(image(".gif"));
  } else if (AnyBlinks(screen_.cells(), font_, Style(true))) {
    gif_ok = WriteBlinkGif(image(".gif"));
  }
  if (!gif_ok) failed_ = true;
  QueuePicturePng(image(".png"), gif_ok);
}

void ExportPlatform::Finish() { jobs_.Wait(); }

bool ExportPlatform::WriteImage(const ImageFile& file,
                                const std::function<bool(int, std::string&)>& write) {
  if (!settings_.overwrite && file.Exists()) {
    Complain(file.shown + " exists: kept (--overwrite replaces it)");
    return false;
  }
  return WriteNewImage(file, write);
}

// Safe from any thread.
bool ExportPlatform::WriteNewImage(const ImageFile& image,
                                   const std::function<bool(int, std::string&)>& write) {
  std::string error;
  PendingFile file;
  if (!file.Create(image.folder->get(), image.name, image.shown, error)) {
    Complain(error);
    return false;
  }
  if (!write(file.fd(), error)) {
    Complain("cannot write " + image.shown + ": " + error);
    return false;
  }
  switch (file.Finish(settings_.overwrite, error)) {
    case PendingFile::Commit::kDone: ++images_written_; return true;
    case PendingFile::Commit::kExists:
      Complain(image.shown + " exists: kept (--overwrite replaces it)");
      return false;
    case PendingFile::Commit::kFailed: Complain(error); return false;
  }
  return false;
}

// The picture's whole height: the rows it scrolled off, then the final screen, in the
// colours it uses. Compressing is most of an export's time, so the rows are handed to a
// worker and the show goes on with the next picture.
void ExportPlatform::QueuePicturePng(const ImageFile& file, bool picture_ok) {
  if (!settings_.overwrite && file.Exists()) {
    Complain(file.shown + " exists: kept (--overwrite replaces it)");
    failed_ = true;
    return;
  }
  // A buffer the workers gave back, so that the rows of a long show of pictures are not
  // allocated by one thread and freed by another, picture after picture.
  std::shared_ptr<std::vector<ScreenRow>> rows = jobs_.TakeRows();
  rows->clear();
  rows->reserve(store_.size() + kRows);
  for (std::size_t r = 0; r < store_.size(); ++r) rows->push_back(store_.row(r));
  for (int r = 0; r < kRows; ++r) {
    rows->emplace_back();
    const std::span<const Cell> cells = ScreenRowCells(screen_, r);
    std::copy(cells.begin(), cells.end(), rows->back().begin());
  }
  const RasterStyle style = Style(true);
  jobs_.Add(
      [this, file, rows, style, picture_ok]() mutable {
        const bool ok = WritePicturePng(file, *rows, style);
        if (ok && picture_ok) ++pictures_written_;
        if (!ok) failed_ = true;
        jobs_.GiveBackRows(rows);
      },
      rows->size());
}

bool ExportPlatform::WritePicturePng(const ImageFile& file, const std::vector<ScreenRow>& rows,
                                     const RasterStyle& style) {
  const int width = PixelWidth(kColumns, style);
  const int height = static_cast<int>(rows.size() * kGlyphHeight);
  // --modern's exact colours: a true-colour image.
  if (std::any_of(rows.begin(), rows.end(), [](const ScreenRow& r) { return AnyExactColour(r); })) {
    return WriteNewImage(file, [&](int fd, std::string& error) {
      return WritePng(
          fd, width, height, {},
          [&](int y, std::span<std::uint8_t> out) {
            RasterizePixelRowRgb(rows[std::size_t(y) / kGlyphHeight], y % kGlyphHeight, font_,
                                 style, kVgaPalette, out);
          },
          error);
    });
  }
  std::uint16_t used = 0;
  for (const ScreenRow& row : rows) used |= ColoursUsed(row, font_, style);
  // Only the colours used, in the palette's order.
  std::vector<Rgb> colours;
  std::array<std::uint8_t, 16> compact{};
  for (int i = 0; i < 16; ++i) {
    if (used & (1u << i)) {
      compact[i] = static_cast<std::uint8_t>(colours.size());
      colours.push_back(kVgaPalette[i]);
    }
  }
  if (colours.empty()) colours.push_back(kVgaPalette[0]);
  return WriteNewImage(file, [&](int fd, std::string& error) {
    return WritePng(
        fd, width, height, colours,
        [&](int y, std::span<std::uint8_t> out) {
          RasterizePixelRow(rows[std::size_t(y) / kGlyphHeight], y % kGlyphHeight, font_, style,
                            out);
          for (std::uint8_t& index : out) index = compact[index];
        },
        error);
  });
}

namespace {

// One frame of the screen: the cells of `rect` in `style`.
bool AddScreenFrame(GifWriter& gif, const Screen& screen, const Font& font,
                    const RasterStyle& style, CellRect rect, std::uint16_t delay_cs,
                    std::string& error) {
  const GifWriter::Rect pixels{rect.col * style.cell_width, rect.row * kGlyphHeight,
                               rect.cols * style.cell_width, rect.rows * kGlyphHeight};
  bool exact = false;
  for (int row = rect.row; row < rect.row + rect.rows && !exact; ++row) {
    exact = AnyExactColour(ScreenRowCells(screen, row, rect.col, rect.cols));
  }
  if (exact) {
    // --modern's exact colours: the frame in 24 bits, then in a palette of its own colours.
    const std::size_t row_bytes = std::size_t(pixels.width) * 3;
    std::vector<std::uint8_t> rgb(row_bytes * std::size_t(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
      RasterizePixelRowRgb(ScreenRowCells(screen, rect.row + y / kGlyphHeight, rect.col, rect.cols),
                           y % kGlyphHeight, font, style, kVgaPalette,
                           std::span(rgb).subspan(std::size_t(y) * row_bytes, row_bytes));
    }
    const IndexedColours indexed = IndexColours(rgb);
    const std::size_t width = std::size_t(pixels.width);
    return gif.AddFrame(
        pixels, delay_cs,
        [&](int y, std::span<std::uint8_t> out) {
          std::copy_n(indexed.pixels.begin() + std::ptrdiff_t(std::size_t(y) * width), width,
                      out.begin());
        },
        error, indexed.colours);
  }
  return gif.AddFrame(
      pixels, delay_cs,
      [&](int y, std::span<std::uint8_t> out) {
        RasterizePixelRow(ScreenRowCells(screen, rect.row + y / kGlyphHeight, rect.col, rect.cols),
                          y % kGlyphHeight, font, style, out);
      },
      error);
}

constexpr CellRect kWholeScreen{0, 0, kRows, kColumns};

}  // namespace

// The final screen in its two phases, each as long as the viewer shows it.
bool ExportPlatform::WriteBlinkGif(const ImageFile& file) {
  const RasterStyle on = Style(true), off = Style(false);
  return WriteImage(file, [&](int fd, std::string& error) {
    GifWriter gif;
    const std::optional<CellRect> blinking = ChangedCells(screen_, on, screen_, off, font_);
    return gif.Open(fd, PixelWidth(kColumns, on), kRows * kGlyphHeight, kVgaPalette, error) &&
           AddScreenFrame(gif, screen_, font_, on, kWholeScreen, kBlinkPhaseCs, error) &&
           AddScreenFrame(gif, screen_, font_, off, blinking.value_or(CellRect{0, 0, 1, 1}),
                          kBlinkPhaseCs, error) &&
           gif.Close(error);
  });
}

// The screen while the picture is drawn over the line: its bytes go to the console frame by
// frame, each frame is the part of the screen that changed, and a frame that changes nothing
// lengthens the one before it.
bool ExportPlatform::WriteDrawingGif(const ImageFile& file) {
  const std::vector<DrawingFrame> frames = DrawingFrames(drawing_.size(), settings_.view.baud);
  std::size_t fed = 0;
  auto feed_to = [&](std::uint64_t bytes) {
    dos_console_.Write(std::string_view(drawing_).substr(fed, bytes - fed));
    fed = bytes;
  };
  if (!settings_.overwrite && file.Exists()) {
    feed_to(drawing_.size());  // the picture is still drawn for its PNG
    Complain(file.shown + " exists: kept (--overwrite replaces it)");
    return false;
  }
  const bool written = WriteImage(file, [&](int fd, std::string& error) {
    GifWriter gif;
    if (!gif.Open(fd, PixelWidth(kColumns, Style(true)), kRows * kGlyphHeight, kVgaPalette,
                  error)) {
      return false;
    }
    // The frame waiting for its delay to be known: the screen it shows and where it changed.
    struct Pending {
      Screen screen;
      RasterStyle style;
      CellRect rect;
      std::uint32_t delay_cs = 0;
    };
    std::optional<Pending> pending;
    // A delay longer than a GIF frame holds goes on in frames that redraw one cell as it is.
    auto emit = [&](const Pending& p) {
      std::uint32_t left = p.delay_cs;
      CellRect rect = p.rect;
      do {
        const auto delay = static_cast<std::uint16_t>(std::min<std::uint32_t>(left, 65535));
        if (!AddScreenFrame(gif, p.screen, font_, p.style, rect, delay, error)) return false;
        left -= delay;
        rect = CellRect{0, 0, 1, 1};
      } while (left > 0);
      return true;
    };
    for (const DrawingFrame& frame : frames) {
      feed_to(frame.bytes);
      const std::uint64_t line_ms = frame.bytes * 10000 / settings_.view.baud;
      const RasterStyle style = Style((line_ms / kBlinkPhaseMs) % 2 == 0);
      if (!pending) {
        pending = Pending{screen_, style, kWholeScreen};
      } else if (const std::optional<CellRect> changed =
                     ChangedCells(pending->screen, pending->style, screen_, style, font_)) {
        if (!emit(*pending)) return false;
        pending = Pending{screen_, style, *changed};
      }
      pending->delay_cs += frame.delay_cs;
    }
    return (!pending || emit(*pending)) && gif.Close(error);
  });
  feed_to(drawing_.size());
  return written;
}

void ExportPlatform::EndProgram(int code) {
  child_.Kill();
  jobs_.Wait();
  std::exit(code);
}

}  // namespace korvelan

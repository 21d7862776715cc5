#include "platform/host/image_files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/host/image_libraries.h"

namespace korvelan {
namespace {

// The libraries' functions, once the function that starts an image has loaded them.
const PngLibrary& Png() { return *Libpng(); }
const GifLibrary& Gif() { return *Giflib(); }

// The temporary files being written, in plain memory that a signal handler reads: an export
// ended by a signal removes them. A slot holds a name while its state is kNamed; the handler
// may then find the file already renamed or removed, which costs a failed unlinkat.
struct PendingSlot {
  enum : int { kFree, kTaken, kNamed };
  std::atomic<int> state{kFree};
  int folder_fd = -1;
  char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
// More than the image writers ever have open at once.
PendingSlot g_pending[64];

int TakePendingSlot() {
  for (int i = 0; i < static_cast<int>(std::size(g_pending)); ++i) {
    int free = PendingSlot::kFree;
    if (g_pending[i].state.compare_exchange_strong(free, PendingSlot::kTaken)) return i;
  }
  return -1;
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// libpng reports errors by a long jump; the message is kept for the caller.
struct PngErrorState {
  std::jmp_buf jump;
  char message[200] = {};
};

void PngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(Png().png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  std::longjmp(state->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct PngSink {
  int fd;
  std::vector<std::uint8_t> buffer;
  bool failed = false;
  int error = 0;
  void Flush() {
    if (!failed && !buffer.empty() &&
        !WriteAll(fd,
                  std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()))) {
      failed = true;
      error = errno;
    }
    buffer.clear();
  }
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(Png().png_get_io_ptr(png));
  sink->buffer.insert(sink->buffer.end(), data, data + length);
  if (sink->buffer.size() >= (1u << 16)) sink->Flush();
}

void PngFlush(png_structp png) { static_cast<PngSink*>(Png().png_get_io_ptr(png))->Flush(); }

// The rows handed to libpng, filled between its calls (so no long jump crosses them).
struct PngRows {
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> packed;
};

// Only libpng's calls stand between the jump's setting and its landing.
bool WritePngRows(png_structp png, png_infop info, int width, int height,
                  std::span<const Rgb> palette, const IndexRows& rows, PngRows& buffers,
                  PngErrorState& state) {
  if (setjmp(state.jump)) return false;
  const bool rgb = palette.empty();
  const int depth = rgb ? 8 : palette.size() <= 2 ? 1 : palette.size() <= 4 ? 2 : 4;
  Png().png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     depth, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  }
  if (!rgb) Png().png_set_PLTE(png, info, colours, static_cast<int>(palette.size()));
  // Palette pictures of flat colour pack best unfiltered. Level 8 is within a few percent of
  // level 9 on real art (and of what optipng -o2 makes), in half its time.
  Png().png_set_filter(png, PNG_FILTER_TYPE_BASE, rgb ? PNG_FILTER_UP : PNG_FILTER_NONE);
  Png().png_set_compression_level(png, 8);
  Png().png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    rows(y, buffers.indices);
    if (rgb) {
      Png().png_write_row(png, buffers.indices.data());
      continue;
    }
    const int per_byte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    for (int x = 0, byte = 0; x < width; x += per_byte, ++byte) {
      unsigned packed = 0;
      for (int i = 0; i < per_byte; ++i) {
        const unsigned index = x + i < width ? buffers.indices[x + i] & mask : 0;
        packed = packed << depth | index;
      }
      buffers.packed[byte] = static_cast<std::uint8_t>(packed);
    }
    Png().png_write_row(png, buffers.packed.data());
  }
  Png().png_write_end(png, info);
  return true;
}

}  // namespace

PendingFile::~PendingFile() {
  if (!temp_name_.empty()) ::unlinkat(folder_.get(), temp_name_.c_str(), 0);
  Forget();
}

void PendingFile::Forget() {
  if (slot_ >= 0) g_pending[slot_].state = PendingSlot::kFree;
  slot_ = -1;
}

void PendingFile::RemoveAllNow() {
  for (PendingSlot& slot : g_pending) {
    if (slot.state == PendingSlot::kNamed) ::unlinkat(slot.folder_fd, slot.name, 0);
  }
}

bool PendingFile::Create(const std::string& final_path, std::string& error) {
  const std::string folder = Folder(final_path);
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    error = "cannot write in " + folder + ": " + std::strerror(errno);
    return false;
  }
  return Create(fd.get(), BaseName(final_path), final_path, error);
}

bool PendingFile::Create(int folder_fd, const std::string& name, const std::string& shown_path,
                         std::string& error) {
  final_path_ = shown_path;
  final_name_ = name;
  folder_.Reset(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  // A name no other writer picks: this process's, and a number of its own.
  static std::atomic<std::uint32_t> serial{0};
  const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  int fd = -1;
  std::string temp;
  Forget();
  slot_ = TakePendingSlot();
  for (int attempt = 0; folder_.valid() && fd < 0 && attempt < 100; ++attempt) {
    temp = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    // Named before it exists, so that a signal from now on removes it.
    PendingSlot* slot = slot_ >= 0 && temp.size() <= NAME_MAX ? &g_pending[slot_] : nullptr;
    if (slot != nullptr) {
      slot->state = PendingSlot::kTaken;
      slot->folder_fd = folder_.get();
      std::memcpy(slot->name, temp.c_str(), temp.size() + 1);
      slot->state = PendingSlot::kNamed;
    }
    fd = ::openat(folder_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0644 & ~mask);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    Forget();
    error = "cannot write in " + Folder(shown_path) + ": " + std::strerror(errno);
    return false;
  }
  fd_.Reset(fd);
  temp_name_ = temp;
  return true;
}

PendingFile::Commit PendingFile::Finish(bool replace, std::string& error) {
  const Commit commit = Rename(replace, error);
  if (commit != Commit::kDone) ::unlinkat(folder_.get(), temp_name_.c_str(), 0);
  temp_name_.clear();
  Forget();
  return commit;
}

PendingFile::Commit PendingFile::Rename(bool replace, std::string& error) {
  if (::fsync(fd_.get()) != 0 && errno != EINVAL) {
    error = "cannot write " + final_path_ + ": " + std::strerror(errno);
    return Commit::kFailed;
  }
  fd_.Reset();
  const int folder = folder_.get();
  const int renamed = replace ? ::renameat(folder, temp_name_.c_str(), folder, final_name_.c_str())
                              : ::renameat2(folder, temp_name_.c_str(), folder, final_name_.c_str(),
                                            RENAME_NOREPLACE);
  if (renamed == 0) return Commit::kDone;
  if (!replace && errno == EEXIST) return Commit::kExists;
  error = "cannot write " + final_path_ + ": " + std::strerror(errno);
  return Commit::kFailed;
}

bool WritePng(int fd, int width, int height, std::span<const Rgb> palette, const IndexRows& rows,
              std::string& error) {
  if (palette.size() > 16) {
    error = "a palette of at most 16 colours";
    return false;
  }
  if (Libpng(&error) == nullptr) return false;
  PngErrorState state;
  png_structp png =
      Png().png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, &PngError, &PngWarning);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = Png().png_create_info_struct(png);
  PngSink sink{fd, {}};
  Png().png_set_write_fn(png, &sink, &PngWrite, &PngFlush);
  PngRows buffers{
      std::vector<std::uint8_t>(static_cast<std::size_t>(width) * (palette.empty() ? 3 : 1)),
      std::vector<std::uint8_t>(static_cast<std::size_t>(width + 1) / 2)};
  bool ok =
      info != nullptr && WritePngRows(png, info, width, height, palette, rows, buffers, state);
  Png().png_destroy_write_struct(&png, &info);
  sink.Flush();
  if (!ok) {
    error = state.message[0] ? state.message : "out of memory";
  } else if (sink.failed) {
    error = std::strerror(sink.error);
    ok = false;
  }
  return ok;
}

GifWriter::~GifWriter() {
  if (gif_ != nullptr) {
    int code = 0;
    Gif().EGifCloseFile(static_cast<GifFileType*>(gif_), &code);
  }
}

bool GifWriter::Open(int fd, int width, int height, const Palette& palette, std::string& error) {
  if (Giflib(&error) == nullptr) return false;
  // giflib closes the descriptor it is given: it gets one of its own.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    error = std::strerror(errno);
    return false;
  }
  int code = 0;
  GifFileType* gif = Gif().EGifOpenFileHandle(own, &code);
  if (gif == nullptr) {
    ::close(own);
    error = Gif().GifErrorString(code);
    return false;
  }
  gif_ = gif;
  width_ = width;
  height_ = height;
  Gif().EGifSetGifVersion(gif, true);
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  ColorMapObject* map = Gif().GifMakeMapObject(16, colours);
  const bool ok =
      map != nullptr && Gif().EGifPutScreenDesc(gif, width, height, 4, 0, map) == GIF_OK;
  Gif().GifFreeMapObject(map);
  // The application block that makes a browser play the frames over and over.
  static const GifByteType kLoopName[] = "NETSCAPE2.0";
  static const GifByteType kLoopForever[] = {1, 0, 0};
  if (!ok || Gif().EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      Gif().EGifPutExtensionBlock(gif, 11, kLoopName) != GIF_OK ||
      Gif().EGifPutExtensionBlock(gif, 3, kLoopForever) != GIF_OK ||
      Gif().EGifPutExtensionTrailer(gif) != GIF_OK) {
    error = Gif().GifErrorString(gif->Error);
    return false;
  }
  return true;
}

bool GifWriter::AddFrame(Rect rect, std::uint16_t delay_cs, const IndexRows& rows,
                         std::string& error, std::span<const Rgb> colours) {
  auto* gif = static_cast<GifFileType*>(gif_);
  if (colours.size() > 256) {
    error = "a frame of more than 256 colours";
    return false;
  }
  // A frame's own colour table holds a power of two of them; the rest is never used.
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(nullptr, Gif().GifFreeMapObject);
  if (!colours.empty()) {
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> table(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) {
      table[i] = {colours[i].r, colours[i].g, colours[i].b};
    }
    map.reset(Gif().GifMakeMapObject(size, table.data()));
    if (map == nullptr) {
      error = "out of memory";
      return false;
    }
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = Gif().EGifGCBToExtension(&control, extension);
  if (Gif().EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
          GIF_OK ||
      Gif().EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, map.get()) !=
          GIF_OK) {
    error = Gif().GifErrorString(gif->Error);
    return false;
  }
  std::vector<std::uint8_t> line(static_cast<std::size_t>(rect.width));
  for (int y = 0; y < rect.height; ++y) {
    rows(y, line);
    if (Gif().EGifPutLine(gif, line.data(), rect.width) != GIF_OK) {
      error = Gif().GifErrorString(gif->Error);
      return false;
    }
  }
  return true;
}

bool GifWriter::Close(std::string& error) {
  auto* gif = static_cast<GifFileType*>(gif_);
  gif_ = nullptr;
  int code = 0;
  if (Gif().EGifCloseFile(gif, &code) != GIF_OK) {
    error = Gif().GifErrorString(code);
    return false;
  }
  return true;
}

}  // namespace korvelan

#include "platform/host/image_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/host/image_libraries.h"

namespace korvelan {
namespace {

// The libraries' functions, once the function that starts an image has loaded them.
const PngLibrary& Png() { return *Libpng(); }
const GifLibrary& Gif() { return *Giflib(); }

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
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

bool PendingFile::Create(const std::string& final_path, std::string& error) {
  final_path_ = final_path;
  std::string pattern = Folder(final_path) + "/." + BaseName(final_path) + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write in " + Folder(final_path) + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(
      fd, 0644 & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
      }());
  fd_.Reset(fd);
  temp_path_ = pattern;
  return true;
}

PendingFile::Commit PendingFile::Finish(bool replace, std::string& error) {
  const Commit commit = Rename(replace, error);
  if (commit != Commit::kDone) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  return commit;
}

PendingFile::Commit PendingFile::Rename(bool replace, std::string& error) {
  if (::fsync(fd_.get()) != 0 && errno != EINVAL) {
    error = "cannot write " + final_path_ + ": " + std::strerror(errno);
    return Commit::kFailed;
  }
  fd_.Reset();
  const int renamed = replace ? ::rename(temp_path_.c_str(), final_path_.c_str())
                              : ::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD,
                                            final_path_.c_str(), RENAME_NOREPLACE);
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
                         std::string& error) {
  auto* gif = static_cast<GifFileType*>(gif_);
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = Gif().EGifGCBToExtension(&control, extension);
  if (Gif().EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
          GIF_OK ||
      Gif().EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, nullptr) !=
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

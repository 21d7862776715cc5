#include "support/image_read.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace korvelan::testing {
namespace {

struct PngFile {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngFile() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

bool ReadRows(PngFile& f, PngInfo& out,
              const std::function<bool(int, const std::vector<std::uint8_t>&)>& row,
              std::vector<std::uint8_t>& buffer) {
  if (setjmp(png_jmpbuf(f.png))) return false;
  png_init_io(f.png, f.file);
  png_read_info(f.png, f.info);
  out.width = static_cast<int>(png_get_image_width(f.png, f.info));
  out.height = static_cast<int>(png_get_image_height(f.png, f.info));
  out.bit_depth = png_get_bit_depth(f.png, f.info);
  out.color_type = png_get_color_type(f.png, f.info);
  png_colorp palette = nullptr;
  if (png_get_PLTE(f.png, f.info, &palette, &out.palette_size) == 0) out.palette_size = 0;
  if (out.color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(f.png);
  if (out.bit_depth < 8) png_set_packing(f.png);
  png_read_update_info(f.png, f.info);
  buffer.resize(png_get_rowbytes(f.png, f.info));
  for (int y = 0; y < out.height; ++y) {
    png_read_row(f.png, buffer.data(), nullptr);
    if (!row(y, buffer)) return true;
  }
  return true;
}

}  // namespace

PngInfo ReadPngRows(const std::string& path,
                    const std::function<bool(int, const std::vector<std::uint8_t>&)>& row) {
  PngInfo out;
  PngFile f;
  f.file = std::fopen(path.c_str(), "rb");
  if (!f.file) {
    out.error = "cannot open " + path + ": " + std::strerror(errno);
    return out;
  }
  f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  f.info = png_create_info_struct(f.png);
  std::vector<std::uint8_t> buffer;
  if (!ReadRows(f, out, row, buffer)) out.error = "not a whole PNG: " + path;
  return out;
}

GifRead ReadGif(const std::string& path, const GifFrameSeen& each) {
  GifRead out;
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) {
    out.error = "cannot open " + path + ": " + GifErrorString(code);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    out.error = "not a whole GIF: " + path;
    DGifCloseFile(gif, &code);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<std::uint8_t> canvas(std::size_t(out.width) * out.height * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
        out.loops = true;
      }
    }
    GifFrame frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) frame.delay_cs = control.DelayTime;
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (image.ImageDesc.ColorMap) frame.own_colours = image.ImageDesc.ColorMap->ColorCount;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const int index = image.RasterBits[y * frame.width + x];
        const GifColorType c = map->Colors[index];
        std::uint8_t* p = &canvas[(std::size_t(frame.top + y) * out.width + frame.left + x) * 3];
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
      }
    }
    if (each) each(out.frames.size(), frame, canvas);
    out.frames.push_back(frame);
  }
  DGifCloseFile(gif, &code);
  return out;
}

}  // namespace korvelan::testing

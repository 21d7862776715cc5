// libpng, giflib and zlib, loaded the first time an image is written or the VGA font read
// (--export, --pixels; platform/host/shared_library.h): a show on a terminal needs none of
// them, and mapping them cost its start a quarter of its time.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <string>

#include "platform/host/shared_library.h"

namespace korvelan {

#define KORVELAN_LIBPNG_FUNCTIONS(F) \
  F(png_create_write_struct)         \
  F(png_create_info_struct)          \
  F(png_destroy_write_struct)        \
  F(png_set_write_fn)                \
  F(png_get_error_ptr)               \
  F(png_get_io_ptr)                  \
  F(png_set_IHDR)                    \
  F(png_set_PLTE)                    \
  F(png_set_filter)                  \
  F(png_set_compression_level)       \
  F(png_write_info)                  \
  F(png_write_row)                   \
  F(png_write_end)

#define KORVELAN_GIFLIB_FUNCTIONS(F) \
  F(EGifOpenFileHandle)              \
  F(EGifCloseFile)                   \
  F(EGifSetGifVersion)               \
  F(EGifPutScreenDesc)               \
  F(EGifPutExtensionLeader)          \
  F(EGifPutExtensionBlock)           \
  F(EGifPutExtensionTrailer)         \
  F(EGifGCBToExtension)              \
  F(EGifPutExtension)                \
  F(EGifPutImageDesc)                \
  F(EGifPutLine)                     \
  F(GifMakeMapObject)                \
  F(GifFreeMapObject)                \
  F(GifErrorString)

#define KORVELAN_ZLIB_FUNCTIONS(F) \
  F(compressBound)                 \
  F(compress2)                     \
  F(gzopen)                        \
  F(gzread)                        \
  F(gzclose)                       \
  F(gzerror)

struct PngLibrary {
  KORVELAN_LIBPNG_FUNCTIONS(KORVELAN_LIBRARY_SLOT)
};
struct GifLibrary {
  KORVELAN_GIFLIB_FUNCTIONS(KORVELAN_LIBRARY_SLOT)
};
struct ZlibLibrary {
  KORVELAN_ZLIB_FUNCTIONS(KORVELAN_LIBRARY_SLOT)
};

// Each library, loaded on the first call; nullptr when it cannot be loaded or lacks a
// function, and then the reason in `*why` when given.
const PngLibrary* Libpng(std::string* why = nullptr);
const GifLibrary* Giflib(std::string* why = nullptr);
const ZlibLibrary* Zlib(std::string* why = nullptr);

}  // namespace korvelan

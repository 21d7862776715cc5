// The two ways a terminal takes an image: the Kitty graphics protocol (APC G commands carrying
// RGB pixels, optionally zlib-compressed by the caller) and sixel (a DCS string of six-pixel
// bands over colour registers). Pure: the encoders only append bytes to a string; which
// protocol a terminal speaks, and what it can hold, is asked elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pixels/palette.h"
#include "pixels/rasterizer.h"

namespace korvelan {

// A rectangle of an image, in its pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// --- sixel ---
// Appends a complete sixel string (DCS ... ST) for `rect` of `image`, its colour registers
// defined from `palette` (only those the rectangle uses). Pixels are placed 1:1 (aspect 1:1)
// at the cursor. The rectangle's most common colour is the string's background (register
// 0): the terminal fills the whole rectangle with it and only the other colours go as sixels,
// so every pixel of the rectangle is painted and nothing of what stood there shows through.
void AppendSixel(const IndexedImage& image, std::span<const Rgb> palette, PixelRect rect,
                 std::string& out);

// --- Kitty ---
// The id the detection query uses; never one of the viewer's images.
inline constexpr std::uint32_t kKittyQueryId = 31;
// A query answered "OK" by a terminal that speaks the protocol (a 1x1 RGB image, not kept).
std::string KittyQuery();

// The pixel data of one transmission: 24-bit RGB, row by row (`zlib` when the caller has
// compressed it with deflate in the zlib format).
struct KittyPixels {
  int width = 0;
  int height = 0;
  std::string_view data;
  bool zlib = false;
};

// Transmits image `id` (its first frame) without showing it.
void AppendKittyTransmit(std::uint32_t id, const KittyPixels& pixels, std::string& out);
// Adds a new frame to image `id` (a whole frame), or, with `edit_frame` > 0, writes `pixels`
// into that frame at (`x`, `y`).
void AppendKittyFrame(std::uint32_t id, const KittyPixels& pixels, int x, int y,
                      std::uint32_t edit_frame, std::string& out);
// Shows image `id` at the cursor (placement `placement`), leaving the cursor where it is.
void AppendKittyPlace(std::uint32_t id, std::uint32_t placement, std::string& out);
// Makes `frame` (1-based) the frame image `id` shows, the animation stopped.
void AppendKittyShowFrame(std::uint32_t id, std::uint32_t frame, std::string& out);
// Deletes image `id`, its placements and its data.
void AppendKittyDelete(std::uint32_t id, std::string& out);

// Base64 with padding, as the Kitty payload carries it.
void AppendBase64(std::string_view bytes, std::string& out);

}  // namespace korvelan

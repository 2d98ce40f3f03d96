// The drawing target that stands in for a device context: a block of 32-bit
// pixels that the banner control owns and hands to the decoder and to the
// advertising module. Plain C so a module written in C can use it too.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Pixels are stored top row first, each as the bytes blue, green, red, alpha
// (the little-endian form of 0xAARRGGBB). A device context has no alpha, so
// whoever draws writes 255 there; readers ignore it.
typedef struct OrvinePixelSurface {
  uint8_t* pixels;  // height rows of stride bytes; not owned by the struct
  int32_t width;    // pixels per row that belong to the picture
  int32_t height;   // rows
  int32_t stride;   // bytes from one row to the next, at least 4 * width
} OrvinePixelSurface;

#ifdef __cplusplus
}  // extern "C"

#include <cstddef>

namespace orvine {

using PixelSurface = OrvinePixelSurface;

constexpr int kPixelBytes = 4;

// The pixel at (x, y); the caller keeps x and y inside the surface.
inline uint8_t* PixelAt(const PixelSurface& surface, int x, int y) {
  return surface.pixels + static_cast<std::ptrdiff_t>(y) * surface.stride +
         static_cast<std::ptrdiff_t>(x) * kPixelBytes;
}

inline void PutPixel(const PixelSurface& surface, int x, int y, uint8_t red, uint8_t green,
                     uint8_t blue) {
  uint8_t* p = PixelAt(surface, x, y);
  p[0] = blue;
  p[1] = green;
  p[2] = red;
  p[3] = 255;
}

}  // namespace orvine
#endif

// GIF pictures (87a and 89a) for the banner: the file is read into a
// description of its frames, and the first frame is decoded from its LZW data
// at every drawing and stretched into a pixel surface. There is no animation;
// delays, disposal and loop counts are read past.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "banner/pixel_surface.h"

namespace orvine {

constexpr int kGifPaletteEntries = 256;
constexpr int kGifPaletteBytes = kGifPaletteEntries * 3;  // red, green, blue per entry
// The frame list is an ordinary record list, which holds at most this many;
// frames beyond it are read past and dropped.
constexpr int kGifMaxFrames = 16380;
constexpr int kGifMaxCodeBits = 12;
constexpr int kGifMaxCodes = 1 << kGifMaxCodeBits;  // 4096
// The largest minimum code size: its clear and end codes and the first free
// code still lie in the table (2048, 2049, 2050), read with 12 bits.
constexpr int kGifMaxMinimumCodeSize = kGifMaxCodeBits - 1;

using GifPalette = std::array<uint8_t, kGifPaletteBytes>;

struct GifFrame {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool interlaced = false;
  int32_t localCount = 0;                    // 0 when the frame has no table of its own
  std::unique_ptr<GifPalette> localPalette;  // entries beyond localCount are zero
  bool transparent = false;                  // pixels of transparentIndex are not drawn
  uint8_t transparentIndex = 0;
  int32_t dataOffset = 0;  // offset of the LZW minimum code size byte in the block
  int32_t dataLength = 0;  // from there up to and including the terminating empty sub-block
};

struct GifImage {
  int32_t width = 0;  // logical screen
  int32_t height = 0;
  GifPalette globalPalette{};  // all zero when the file has none
  uint8_t background = 0;
  std::vector<GifFrame> frames;   // in file order
  const uint8_t* data = nullptr;  // the caller's block; not owned, must outlive the image
  int32_t length = 0;
};

// Reads the block's description. None when it does not begin with "GIF87a" or
// "GIF89a"; any block that does gives an image, also one without frames (cut
// or unknown data after the header ends the reading, keeping what was read).
std::unique_ptr<GifImage> LoadGif(std::span<const uint8_t> data);

// Releases the frames and the image, never the data block. None is allowed.
void DestroyGif(std::unique_ptr<GifImage> image);

// Decodes the first frame onto a canvas of the logical screen (background
// index first, transparent pixels skipped, the frame clipped to the screen)
// and stretches it into the rectangle (x, y, width, height) of the surface,
// colour on colour: rows and columns are dropped or repeated, never blended.
// Pixel data that fails to decode leaves what decoded before the failure; the
// rest shows the background. Nothing outside the surface is written.
// Draws nothing for an image without frames or an empty rectangle.
void DrawGif(const PixelSurface& dc, int x, int y, int width, int height, const GifImage* image);

}  // namespace orvine

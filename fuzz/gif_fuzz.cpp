// GIF pictures come from files a banner author or a module hands over.
// Reads arbitrary bytes and draws them the way the banner does (stretched to
// 468 x 60) and the way `orvine-cli gif render` does (unscaled, for small
// screens), into surfaces with a guard band that must stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "banner/gif.h"

namespace {

constexpr int kGuard = 4;
constexpr uint8_t kPattern = 0x5A;
constexpr long long kMaxUnscaledPixels = 256 * 256;

void Require(bool ok) {
  if (!ok) std::abort();
}

void DrawGuarded(const orvine::GifImage& image, int width, int height, int x, int y, int w, int h) {
  const int outer = width + 2 * kGuard;
  std::vector<uint8_t> bytes(static_cast<size_t>(outer) * (height + 2 * kGuard) * 4, kPattern);
  orvine::PixelSurface surface{bytes.data() + (static_cast<size_t>(kGuard) * outer + kGuard) * 4,
                               width, height, outer * 4};
  for (int row = 0; row < height; ++row)
    for (int i = 0; i < width * 4; ++i) surface.pixels[row * surface.stride + i] = 0;
  orvine::DrawGif(surface, x, y, w, h, &image);
  for (int row = 0; row < height + 2 * kGuard; ++row)
    for (int col = 0; col < outer; ++col) {
      bool inside = row >= kGuard && row < kGuard + height && col >= kGuard && col < kGuard + width;
      if (inside) continue;
      const uint8_t* p = &bytes[(static_cast<size_t>(row) * outer + col) * 4];
      Require(p[0] == kPattern && p[1] == kPattern && p[2] == kPattern && p[3] == kPattern);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The image keeps pointing into the block, so it gets a copy of its own
  // that lives exactly as long as the image.
  std::vector<uint8_t> block(data, data + size);
  auto image = orvine::LoadGif(std::span<const uint8_t>(block));
  if (!image) return 0;
  Require(image->width >= 0 && image->width <= 65535 && image->height >= 0 &&
          image->height <= 65535);
  for (const orvine::GifFrame& f : image->frames) {
    Require(f.localCount >= 0 && f.localCount <= orvine::kGifPaletteEntries);
    Require((f.localCount > 0) == (f.localPalette != nullptr));
    Require(f.dataOffset >= 0 && f.dataLength >= 0 &&
            static_cast<size_t>(f.dataOffset) + f.dataLength <= size);
  }
  DrawGuarded(*image, 468, 60, 0, 0, 468, 60);
  DrawGuarded(*image, 40, 20, -5, -3, 50, 30);
  if (static_cast<long long>(image->width) * image->height <= kMaxUnscaledPixels)
    DrawGuarded(*image, image->width, image->height, 0, 0, image->width, image->height);
  orvine::DestroyGif(std::move(image));
  return 0;
}

// The built-in default picture: what the banner shows while no module paints.
#include <gtest/gtest.h>

#include <set>
#include <span>

#include "banner/gif.h"
#include "store/builtin_texts.h"

namespace orvine {
namespace {

TEST(DefaultBanner, BuiltInPictureIsA468By60GifThatDecodesFully) {
  std::string_view text = BuiltInText(TextId::kDefaultBannerImage);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  auto image = LoadGif(bytes);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 468);
  EXPECT_EQ(image->height, 60);
  ASSERT_EQ(image->frames.size(), 1u);

  std::vector<uint8_t> pixels(468 * 60 * 4, 0);
  PixelSurface surface{pixels.data(), 468, 60, 468 * 4};
  DrawGif(surface, 0, 0, 468, 60, image.get());
  // A real picture: more than a couple of colours, and the last row drawn
  // (a cut or damaged picture leaves the lower rows in the background colour).
  std::set<uint32_t> colours, last_row;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 468; ++x) {
      const uint8_t* p = PixelAt(surface, x, y);
      uint32_t c = p[0] | p[1] << 8 | p[2] << 16;
      colours.insert(c);
      if (y == 59) last_row.insert(c);
    }
  EXPECT_GE(colours.size(), 8u);
  EXPECT_GE(last_row.size(), 2u);
  EXPECT_EQ(BuiltInText(TextId::kDefaultBannerAddress).substr(0, 8), "https://");
}

}  // namespace
}  // namespace orvine

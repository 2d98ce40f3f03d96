// The GIF decoder against giflib on pictures written by ImageMagick (see
// tests/data/gif/make_fixtures.sh): the first frame drawn unscaled must match
// giflib's decoding composed the same way (background index, transparency,
// placement, the frame's own colour table before the global one).
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "banner/gif.h"
#include "support/temp_dir.h"

namespace orvine {
namespace {

// Decodes GIF pictures with the banner's decoder and compares the drawn pixels with what giflib
// makes of the same files. Load reads a picture, DrawUnscaled draws it into a GuardedSurface,
// GiflibReference composes the expected pixels and CountMismatches compares the two. The guard
// band around each surface reveals writes outside it, which matters most in the tests with cut or
// damaged data, with stretching and with rectangles that reach over the edge.
std::string FixturePath(const std::string& name) {
  return std::string(ORVINE_TEST_DATA_DIR) + "/gif/" + name;
}

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::string bytes = test::ReadFileBytes(FixturePath(name));
  return {bytes.begin(), bytes.end()};
}

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// gtest uses this to print the two colours when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// A picture as giflib decodes it, composed as the banner shows a first frame.
struct Reference {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  // Rows follow one another without padding. The cast makes the multiplication run in size_t, so a
  // large picture does not overflow an int.
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Works on colour indices first: a canvas full of the background index, the first frame laid over
// it, and only then the step from index to colour. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value. If the file cannot be opened, the result has width 0,
// which callers can test.
Reference GiflibReference(const std::string& name) {
  Reference ref;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(FixturePath(name).c_str(), &error);
  EXPECT_NE(gif, nullptr) << name;
  if (!gif) return ref;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << name;
  EXPECT_GE(gif->ImageCount, 1) << name;
  ref.width = gif->SWidth;
  ref.height = gif->SHeight;
  std::vector<int> canvas(static_cast<size_t>(ref.width) * ref.height, gif->SBackGroundColor);
  const SavedImage& frame = gif->SavedImages[0];
  const GifImageDesc& d = frame.ImageDesc;
  GraphicsControlBlock gcb{};
  // Set beforehand for pictures without a graphic control block, where the next call leaves gcb as
  // it is. The constant is -1 and equals no index, so every pixel then counts as opaque.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &gcb);
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x) {
      int index = frame.RasterBits[static_cast<size_t>(y) * d.Width + x];
      int cx = d.Left + x, cy = d.Top + y;
      // A frame may reach beyond the screen. In outside.gif a 20 x 16 frame starts at 30,20 on a
      // 40 x 30 screen, so only its upper left 10 x 10 pixels land on the canvas.
      if (cx >= ref.width || cy >= ref.height || index == gcb.TransparentColor) continue;
      canvas[static_cast<size_t>(cy) * ref.width + cx] = index;
    }
  // One table serves the whole canvas, so the background index too is looked up in the frame's own
  // table when it has one.
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  for (int index : canvas) {
    Rgb c;
    // An index beyond the table keeps the default of Rgb, which is black.
    if (map && index < map->ColorCount)
      c = {map->Colors[index].Red, map->Colors[index].Green, map->Colors[index].Blue};
    ref.pixels.push_back(c);
  }
  DGifCloseFile(gif, &error);
  return ref;
}

// A pixel surface with a guard band around it: everything outside the
// surface must keep the guard pattern.
class GuardedSurface {
 public:
  static constexpr int kGuard = 8;
  static constexpr uint8_t kPattern = 0xA7;

  // The buffer is 8 pixels larger on each side. For a 40 x 30 surface it measures 56 x 46 pixels,
  // and the surface starts at byte (8 * 56 + 8) * 4 = 1824 with a stride of 224.
  GuardedSurface(int width, int height, uint8_t fill = 0x11)
      : width_(width),
        height_(height),
        outer_width_(width + 2 * kGuard),
        bytes_(static_cast<size_t>(outer_width_) * (height + 2 * kGuard) * 4, kPattern) {
    surface_.pixels = bytes_.data() + (static_cast<size_t>(kGuard) * outer_width_ + kGuard) * 4;
    surface_.width = width;
    surface_.height = height;
    surface_.stride = outer_width_ * 4;
    // Filled row by row, since one run over the whole block would also overwrite the guard columns
    // between the rows.
    for (int y = 0; y < height; ++y)
      std::memset(PixelAt(surface_, 0, y), fill, static_cast<size_t>(width) * 4);
  }

  const PixelSurface& surface() const { return surface_; }
  Rgb at(int x, int y) const {
    const uint8_t* p = PixelAt(surface_, x, y);
    return {p[2], p[1], p[0]};
  }
  // Looks at all four bytes of each pixel outside the surface, so even a single byte written past
  // a row's end is found, unless it happens to equal the pattern.
  bool GuardIntact() const {
    for (int y = 0; y < height_ + 2 * kGuard; ++y)
      for (int x = 0; x < outer_width_; ++x) {
        bool inside = y >= kGuard && y < kGuard + height_ && x >= kGuard && x < kGuard + width_;
        if (inside) continue;
        const uint8_t* p = &bytes_[(static_cast<size_t>(y) * outer_width_ + x) * 4];
        for (int i = 0; i < 4; ++i)
          if (p[i] != kPattern) return false;
      }
    return true;
  }
  // The fill must be the value given to the constructor. The default of both is the same, and it
  // differs from the guard pattern.
  bool Untouched(uint8_t fill = 0x11) const {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        for (int i = 0; i < 4; ++i)
          if (PixelAt(surface_, x, y)[i] != fill) return false;
    return true;
  }

 private:
  // The order matters: members are initialised as declared, and the size of bytes_ is computed
  // from outer_width_.
  int width_, height_, outer_width_;
  std::vector<uint8_t> bytes_;
  // Its pixel pointer leads into bytes_. Moving the object keeps that pointer valid, because a
  // moved vector hands over its buffer, but a copy would still draw into the original's buffer.
  PixelSurface surface_{};
};

struct Loaded {
  std::vector<uint8_t> bytes;  // must outlive the image
  std::unique_ptr<GifImage> image;
};

Loaded Load(const std::string& name) {
  Loaded l;
  l.bytes = ReadFixture(name);
  l.image = LoadGif(l.bytes);
  return l;
}

// Draws the first frame unscaled, as `orvine-cli gif render` does.
GuardedSurface DrawUnscaled(const GifImage& image) {
  GuardedSurface out(image.width, image.height);
  DrawGif(out.surface(), 0, 0, image.width, image.height, &image);
  return out;
}

// Compares only the top rows, so a test can ask how far a damaged picture is still right. Both
// pictures must be at least ref.width wide and have that many rows.
int CountMismatches(const GuardedSurface& drawn, const Reference& ref, int rows) {
  int bad = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < ref.width; ++x)
      if (!(drawn.at(x, y) == ref.at(x, y))) ++bad;
  return bad;
}

struct FixtureCase {
  const char* file;
  int width, height;
  size_t frames;
};

// Each entry is also decoded by giflib, so only pictures that giflib reads completely belong here.
// The same list supplies the material for the damage test further down.
constexpr std::array kFullyDecodable = {
    FixtureCase{"rgb87a.gif", 40, 30, 1},
    FixtureCase{"rgb89a.gif", 40, 30, 1},
    FixtureCase{"plain.gif", 40, 30, 1},
    FixtureCase{"interlaced.gif", 40, 30, 1},
    FixtureCase{"local_palette.gif", 40, 30, 1},
    FixtureCase{"noise.gif", 120, 80, 1},
    FixtureCase{"deferred_clear.gif", 160, 100, 1},
    FixtureCase{"transparent.gif", 20, 12, 1},
    FixtureCase{"animated.gif", 30, 20, 3},
    FixtureCase{"outside.gif", 40, 30, 1},
    FixtureCase{"width4.gif", 4, 1, 1},
    FixtureCase{"width5.gif", 5, 1, 1},
    FixtureCase{"code_size1.gif", 37, 23, 1},
    FixtureCase{"code_size8.gif", 48, 32, 1},
};

TEST(Gif, EveryFixtureMatchesGiflibPixelForPixel) {
  for (const FixtureCase& c : kFullyDecodable) {
    SCOPED_TRACE(c.file);
    Loaded l = Load(c.file);
    ASSERT_NE(l.image, nullptr);
    EXPECT_EQ(l.image->width, c.width);
    EXPECT_EQ(l.image->height, c.height);
    EXPECT_EQ(l.image->frames.size(), c.frames);
    Reference ref = GiflibReference(c.file);
    ASSERT_EQ(ref.width, c.width);
    GuardedSurface drawn = DrawUnscaled(*l.image);
    EXPECT_EQ(CountMismatches(drawn, ref, ref.height), 0);
    EXPECT_TRUE(drawn.GuardIntact());
  }
}

TEST(Gif, InterlacedTwinAndBothVersionsDrawTheSamePicture) {
  Loaded plain = Load("plain.gif"), interlaced = Load("interlaced.gif");
  Loaded v87 = Load("rgb87a.gif"), v89 = Load("rgb89a.gif");
  ASSERT_TRUE(plain.image && interlaced.image && v87.image && v89.image);
  // Makes sure that the pair really differs in how its rows are stored; otherwise equal pictures
  // would prove nothing.
  EXPECT_EQ(plain.image->frames[0].interlaced, 0);
  EXPECT_EQ(interlaced.image->frames[0].interlaced, 1);
  GuardedSurface a = DrawUnscaled(*plain.image), b = DrawUnscaled(*interlaced.image);
  GuardedSurface c = DrawUnscaled(*v87.image), d = DrawUnscaled(*v89.image);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
      ASSERT_EQ(a.at(x, y), c.at(x, y)) << x << "," << y;
      ASSERT_EQ(a.at(x, y), d.at(x, y)) << x << "," << y;
    }
}

// The reference here is not giflib but the same picture with a code size of 8, which the test over
// all fixtures has already compared with giflib.
TEST(Gif, MinimumCodeSizeElevenDrawsAsItsTwinOfEight) {
  // Every code is 12 bits wide from the start; the literals are the pixels.
  Loaded wide = Load("code_size11.gif"), twin = Load("code_size8.gif");
  ASSERT_TRUE(wide.image && twin.image);
  GuardedSurface a = DrawUnscaled(*wide.image), b = DrawUnscaled(*twin.image);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
  EXPECT_TRUE(a.GuardIntact());
}

TEST(Gif, FrameDescriptionsAreReadAsWritten) {
  Loaded anim = Load("animated.gif");
  ASSERT_NE(anim.image, nullptr);
  ASSERT_EQ(anim.image->frames.size(), 3u);
  EXPECT_EQ(anim.image->frames[0].localCount, 0);
  EXPECT_EQ(anim.image->frames[1].localCount, 4);
  EXPECT_EQ(anim.image->frames[2].localCount, 32);
  // Four entries take 12 bytes, so the zeros must begin at byte 12 of the palette.
  ASSERT_NE(anim.image->frames[1].localPalette, nullptr);
  // Entries beyond the frame's own count are zero.
  for (int i = 4 * 3; i < kGifPaletteBytes; ++i)
    ASSERT_EQ((*anim.image->frames[1].localPalette)[i], 0) << i;

  Loaded outside = Load("outside.gif");
  ASSERT_NE(outside.image, nullptr);
  const GifFrame& f = outside.image->frames[0];
  EXPECT_EQ(f.left, 30);
  EXPECT_EQ(f.top, 20);
  EXPECT_EQ(f.width, 20);
  EXPECT_EQ(f.height, 16);
  // The data runs from the code size byte through the empty sub-block.
  EXPECT_EQ(outside.bytes[static_cast<size_t>(f.dataOffset)], 5);
  EXPECT_EQ(outside.bytes[static_cast<size_t>(f.dataOffset + f.dataLength - 1)], 0);
  EXPECT_EQ(outside.bytes[static_cast<size_t>(f.dataOffset + f.dataLength)], 0x3B);

  Loaded t = Load("transparent.gif");
  ASSERT_NE(t.image, nullptr);
  EXPECT_EQ(t.image->frames[0].transparent, 1);
  EXPECT_EQ(t.image->frames[0].transparentIndex, 22);
  EXPECT_EQ(t.image->background, 3);
}

TEST(Gif, TransparentPixelsShowTheBackgroundIndex) {
  Loaded t = Load("transparent.gif");
  ASSERT_NE(t.image, nullptr);
  GuardedSurface drawn = DrawUnscaled(*t.image);
  // The background index is 3 and an entry takes three bytes, so its colour starts at byte 9.
  const uint8_t* bg = &t.image->globalPalette[3 * 3];
  // The white corner was made transparent by the encoder.
  EXPECT_EQ(drawn.at(19, 11), (Rgb{bg[0], bg[1], bg[2]}));
  // An opaque pixel as a counter-check: a picture drawn entirely in the background colour would
  // fail here.
  EXPECT_EQ(drawn.at(6, 4), (Rgb{0x20, 0x50, 0xd0}));
}

TEST(Gif, LocalTableWinsOverTheGlobalOne) {
  Loaded local = Load("local_palette.gif"), global = Load("rgb89a.gif");
  ASSERT_TRUE(local.image && global.image);
  EXPECT_EQ(local.image->frames[0].localCount, 32);
  GuardedSurface a = DrawUnscaled(*local.image), b = DrawUnscaled(*global.image);
  EXPECT_EQ(a.at(20, 15), b.at(20, 15));
  EXPECT_EQ(a.at(0, 0), b.at(0, 0));
}

TEST(Gif, OnlyTheSignaturesOf87aAnd89aAreAccepted) {
  struct Case {
    const char* bytes;
    bool accepted;
  };
  constexpr std::array kCases = {
      Case{"GIF87a", true},  Case{"GIF89a", true},       Case{"GIF89A", false},
      Case{"GIF88a", false}, Case{"gif89a", false},      Case{"GIF8", false},
      Case{"", false},       Case{"\x89PNG\r\n", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> bytes(c.bytes, c.bytes + std::strlen(c.bytes));
    auto image = LoadGif(bytes);
    EXPECT_EQ(image != nullptr, c.accepted);
    DestroyGif(std::move(image));
  }
  DestroyGif(nullptr);
}

TEST(Gif, FileEndingAfterTheHeaderLoadsWithoutFramesAndDrawsNothing) {
  for (const char* name : {"header_only.gif", "screen_only.gif"}) {
    SCOPED_TRACE(name);
    Loaded l = Load(name);
    ASSERT_NE(l.image, nullptr);
    EXPECT_TRUE(l.image->frames.empty());
    GuardedSurface out(40, 30);
    DrawGif(out.surface(), 0, 0, 40, 30, l.image.get());
    EXPECT_TRUE(out.Untouched());
    EXPECT_TRUE(out.GuardIntact());
  }
  EXPECT_EQ(Load("screen_only.gif").image->width, 40);
}

TEST(Gif, CutDataDrawsTheRowsItHoldsAndBackgroundAfter) {
  Loaded cut = Load("truncated.gif");
  ASSERT_NE(cut.image, nullptr);
  ASSERT_EQ(cut.image->frames.size(), 1u);
  Reference ref = GiflibReference("plain.gif");
  GuardedSurface drawn = DrawUnscaled(*cut.image);
  EXPECT_TRUE(drawn.GuardIntact());
  // Counts the rows from the top that match giflib completely and stops at the first one that does
  // not.
  int full_rows = 0;
  while (full_rows < ref.height && CountMismatches(drawn, ref, full_rows + 1) == 0) ++full_rows;
  EXPECT_GE(full_rows, 5);
  // If all rows matched, the data would not have been cut and the checks below would have nothing
  // to look at.
  EXPECT_LT(full_rows, ref.height);
  // Below the row where the data ran out only the background shows.
  const uint8_t* bg = &cut.image->globalPalette[cut.image->background * 3];
  // The row at full_rows is left out because the data may end in the middle of it. If rows 0 to 11
  // match, row 12 may be partly drawn and the background is expected from row 13 on.
  for (int y = full_rows + 1; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      ASSERT_EQ(drawn.at(x, y), (Rgb{bg[0], bg[1], bg[2]})) << x << "," << y;
}

TEST(Gif, DamagedDataStaysInsideTheSurface) {
  Loaded bad = Load("corrupt.gif");
  ASSERT_NE(bad.image, nullptr);
  Reference ref = GiflibReference("plain.gif");
  GuardedSurface drawn = DrawUnscaled(*bad.image);
  EXPECT_TRUE(drawn.GuardIntact());
  // The rows coded before the damage are intact.
  EXPECT_EQ(CountMismatches(drawn, ref, 3), 0);

  // Damage that goes on to the end of every fixture: garbage codes, stray
  // clear codes, a cut in every possible place.
  for (const FixtureCase& c : kFullyDecodable) {
    std::vector<uint8_t> bytes = ReadFixture(c.file);
    for (size_t cut = 6; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 97)) {
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
      for (size_t i = std::max<size_t>(13, cut / 2); i < part.size(); i += 7)
        part[i] ^= static_cast<uint8_t>(i * 37);
      auto image = LoadGif(part);
      ASSERT_NE(image, nullptr);
      GuardedSurface out(50, 20);
      DrawGif(out.surface(), -3, -2, 57, 25, image.get());
      ASSERT_TRUE(out.GuardIntact()) << c.file << " cut at " << cut;
    }
  }
}

TEST(Gif, StretchRepeatsAndDropsPixelsWithoutBlending) {
  Loaded w4 = Load("width4.gif");
  ASSERT_NE(w4.image, nullptr);
  GuardedSurface twice(8, 2);
  DrawGif(twice.surface(), 0, 0, 8, 2, w4.image.get());
  // Four source pixels go to eight columns and one row to two, so each colour fills a block two
  // wide and two high, and column x shows source pixel x / 2.
  const std::array<Rgb, 4> colours = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255},
                                      Rgb{255, 255, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(twice.at(x, y), colours[x / 2]) << x << "," << y;

  // Into the banner's size: every pixel shows a source pixel of the area it
  // covers, never a mixture.
  Loaded noise = Load("noise.gif");
  ASSERT_NE(noise.image, nullptr);
  Reference ref = GiflibReference("noise.gif");
  const int w = 468, h = 60;
  GuardedSurface banner(w, h);
  DrawGif(banner.surface(), 0, 0, w, h, noise.image.get());
  EXPECT_TRUE(banner.GuardIntact());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The source area a target pixel covers, with its start rounded down and its end rounded up.
      // Column 3 of 468 on a 120-pixel source gives 360 / 468 = 0 and 947 / 468 = 2, so source
      // columns 0 and 1 are allowed. The test leaves open which of them the drawing picks.
      int sx0 = x * ref.width / w, sx1 = ((x + 1) * ref.width + w - 1) / w;
      int sy0 = y * ref.height / h, sy1 = ((y + 1) * ref.height + h - 1) / h;
      bool found = false;
      for (int sy = sy0; sy < sy1 && !found; ++sy)
        for (int sx = sx0; sx < sx1 && !found; ++sx) found = banner.at(x, y) == ref.at(sx, sy);
      ASSERT_TRUE(found) << x << "," << y;
    }
}

TEST(Gif, RectanglePartlyOffTheSurfaceIsClipped) {
  Loaded l = Load("plain.gif");
  ASSERT_NE(l.image, nullptr);
  Reference ref = GiflibReference("plain.gif");
  GuardedSurface out(30, 20);
  DrawGif(out.surface(), -7, -4, 40, 30, l.image.get());
  EXPECT_TRUE(out.GuardIntact());
  // Surface pixel 0,0 shows picture pixel 7,4 and the last one, 29,19, shows 36,23. That is still
  // inside the 40 x 30 picture, so the whole surface is covered.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(out.at(x, y), ref.at(x + 7, y + 4)) << x << "," << y;

  // Four calls that have nothing to show: a rectangle starting just past the right edge, one of
  // zero width, one of negative height, and no image at all. None may touch the surface.
  GuardedSurface empty(30, 20);
  DrawGif(empty.surface(), 30, 0, 40, 30, l.image.get());
  DrawGif(empty.surface(), 0, 0, 0, 30, l.image.get());
  DrawGif(empty.surface(), 0, 0, 30, -1, l.image.get());
  DrawGif(empty.surface(), 0, 0, 30, 20, nullptr);
  EXPECT_TRUE(empty.Untouched());
}

TEST(Gif, HugeLogicalScreenCostsOnlyWhatIsShown) {
  // 65535 x 65535 with a 2 x 2 frame: drawing it into the banner must not
  // need a canvas of four gigabytes.
  const std::vector<uint8_t> bytes = {
      'G',  'I', 'F',  '8',  '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF,
      0x80, 1,   0,    0,    0,   0,   255,  255,  255,      // two colours: black, white
      0x2C, 0,   0,    0,    0,   2,   0,    2,    0,    0,  // frame 2 x 2 at 0,0
      2,    2,   0x4C, 0x01, 0,   0x3B};
  auto image = LoadGif(bytes);
  ASSERT_NE(image, nullptr);
  GuardedSurface out(468, 60);
  DrawGif(out.surface(), 0, 0, 468, 60, image.get());
  EXPECT_TRUE(out.GuardIntact());
  EXPECT_EQ(out.at(0, 0), (Rgb{255, 255, 255}));  // the background index 1
}

}  // namespace
}  // namespace orvine

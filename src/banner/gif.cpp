#include "banner/gif.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orvine {

namespace {

constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr int kMaxSubBlock = 255;

// A read-only cursor over the caller's block. A read that wants more bytes
// than remain fails and consumes nothing, so a cut file simply stops the
// reading where it is cut.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, int32_t size) : data_(data), size_(size) {}

  int32_t position() const { return position_; }
  bool AtEnd() const { return position_ >= size_; }
  void SkipToEnd() { position_ = size_; }

  bool Read(uint8_t* out, int32_t count) {
    if (count < 0 || count > size_ - position_) return false;
    if (count > 0) std::memcpy(out, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return true;
  }
  bool ReadByte(uint8_t& out) { return Read(&out, 1); }
  // Little-endian 16 bits; the value is left as it was when the bytes are missing.
  bool ReadWord(int32_t& out) {
    uint8_t b[2];
    if (!Read(b, 2)) return false;
    out = b[0] | (b[1] << 8);
    return true;
  }

  // Skips sub-blocks up to and including the empty one that ends them. A cut
  // sub-block ends the data: the cursor goes to the end of the block.
  void SkipSubBlocks() {
    uint8_t size = 0;
    while (ReadByte(size) && size != 0) {
      if (size > size_ - position_) {
        SkipToEnd();
        return;
      }
      position_ += size;
    }
  }

 private:
  const uint8_t* data_;
  int32_t size_;
  int32_t position_ = 0;
};

// Reads up to count palette entries; stops at the first incomplete one.
void ReadPalette(ByteCursor& in, GifPalette& palette, int count) {
  for (int i = 0; i < count; ++i)
    if (!in.Read(&palette[static_cast<size_t>(i) * 3], 3)) return;
}

struct GraphicControl {
  bool present = false;
  uint8_t flags = 0;
  uint8_t transparentIndex = 0;
};

void ReadImageDescriptor(ByteCursor& in, const GraphicControl& control, GifImage& image) {
  GifFrame frame;
  uint8_t flags = 0;
  in.ReadWord(frame.left);
  in.ReadWord(frame.top);
  in.ReadWord(frame.width);
  in.ReadWord(frame.height);
  in.ReadByte(flags);
  frame.interlaced = (flags & 0x40) != 0;
  if (flags & 0x80) {
    frame.localCount = std::min(2 << (flags & 7), kGifPaletteEntries);
    frame.localPalette = std::make_unique<GifPalette>();
    frame.localPalette->fill(0);
    ReadPalette(in, *frame.localPalette, frame.localCount);
  }
  if (control.present) {
    frame.transparent = (control.flags & 1) != 0;
    frame.transparentIndex = control.transparentIndex;
  }
  frame.dataOffset = in.position();
  uint8_t codeSize = 0;
  in.ReadByte(codeSize);
  in.SkipSubBlocks();
  frame.dataLength = in.position() - frame.dataOffset;
  if (image.frames.size() < static_cast<size_t>(kGifMaxFrames))
    image.frames.push_back(std::move(frame));
}

void ReadExtension(ByteCursor& in, GraphicControl& control, bool& stop) {
  uint8_t label = 0;
  if (!in.ReadByte(label)) {
    stop = true;
    return;
  }
  if (label == kGraphicControlLabel) {
    // Size byte, flags, delay, transparent index, terminator: the delay and
    // the disposal bits are of no use without animation.
    uint8_t size = 0, terminator = 0;
    int32_t delay = 0;
    in.ReadByte(size);
    in.ReadByte(control.flags);
    in.ReadWord(delay);
    in.ReadByte(control.transparentIndex);
    in.ReadByte(terminator);
    control.present = true;
    return;
  }
  if (label == kApplicationLabel) {
    // The identifier block, then data sub-blocks. The "NETSCAPE2.0" loop
    // count is one of those and is skipped like the rest: it has no effect.
    uint8_t size = 0;
    if (!in.ReadByte(size) || size == 0) return;  // a zero size is already the terminator
    uint8_t identifier[kMaxSubBlock];
    if (!in.Read(identifier, size)) {
      in.SkipToEnd();
      return;
    }
    in.SkipSubBlocks();
    return;
  }
  in.SkipSubBlocks();  // plain text, comment and labels we do not know
}

// The pixel rows of the logical screen, as the rows of an 8-bit bottom-up
// bitmap (row 0 is the bottom row, S = width rounded up to 4 bytes). Only the
// rows that the stretch will sample are stored; placing a line into any other
// row is a no-op, so a huge logical screen costs no more than what is shown.
class Canvas {
 public:
  Canvas(int32_t width, int32_t height, uint8_t background)
      : width_(width),
        height_(height),
        stride_((width + 3) & ~3),
        background_(background),
        slot_(static_cast<size_t>(height), -1) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  void Keep(int32_t row) {
    if (slot_[static_cast<size_t>(row)] < 0) slot_[static_cast<size_t>(row)] = kept_++;
  }
  void Allocate() { pixels_.assign(static_cast<size_t>(kept_) * stride_, background_); }

  // Null for rows outside the canvas and rows nobody will look at.
  uint8_t* Row(int64_t row) {
    if (row < 0 || row >= height_) return nullptr;
    int32_t slot = slot_[static_cast<size_t>(row)];
    return slot < 0 ? nullptr : pixels_.data() + static_cast<size_t>(slot) * stride_;
  }

 private:
  int32_t width_;
  int32_t height_;
  int32_t stride_;
  uint8_t background_;
  std::vector<int32_t> slot_;
  int32_t kept_ = 0;
  std::vector<uint8_t> pixels_;
};

// The LZW decoder of one frame drawing: codes least significant bit first
// across the sub-blocks, the code size growing up to 12 bits, a full table
// kept until the next clear code. It delivers one line at a time and keeps
// its state between lines.
class LzwDecoder {
 public:
  LzwDecoder(const uint8_t* data, int32_t length, int64_t pixels)
      : in_(data, length), pixelsLeft_(pixels) {
    uint8_t m = 0;
    // The clear and end codes must leave room in a 12-bit table. A canvas
    // pixel is one byte: literals past 255 (a minimum code size above 8)
    // keep their low byte, which is all the colour table can index anyway.
    if (!in_.ReadByte(m) || m < 1 || m > kGifMaxMinimumCodeSize) {
      broken_ = true;
      return;
    }
    minCodeSize_ = m;
    clearCode_ = 1 << m;
    endCode_ = clearCode_ + 1;
    Reset();
  }

  // Fills line[0..width-1]. On failure the pixels decoded before it are in
  // the line and decoded says how many.
  bool DecodeLine(uint8_t* line, int32_t width, int32_t& decoded) {
    decoded = 0;
    for (int32_t i = 0; i < width; ++i) {
      if (pixelsLeft_ <= 0) return false;
      if (stackTop_ == 0 && !Expand()) return false;
      line[i] = stack_[--stackTop_];
      --pixelsLeft_;
      decoded = i + 1;
    }
    if (pixelsLeft_ == 0) in_.SkipSubBlocks();
    return true;
  }

 private:
  void Reset() {
    codeSize_ = minCodeSize_ + 1;
    nextFree_ = clearCode_ + 2;
    oldCode_ = -1;
  }

  // The next code, or -1 when the data ends (an empty sub-block or a cut one).
  int ReadCode() {
    while (bitCount_ < codeSize_) {
      if (blockPos_ == blockLength_) {
        uint8_t size = 0;
        if (dataEnded_ || !in_.ReadByte(size) || size == 0) {
          dataEnded_ = true;
          return -1;
        }
        if (!in_.Read(block_, size)) {
          // A cut sub-block: whatever is there still decodes.
          int32_t rest = 0;
          while (!in_.AtEnd() && rest < size) in_.ReadByte(block_[rest++]);
          size = static_cast<uint8_t>(rest);
          if (size == 0) {
            dataEnded_ = true;
            return -1;
          }
        }
        blockLength_ = size;
        blockPos_ = 0;
      }
      bitBuffer_ |= static_cast<uint32_t>(block_[blockPos_++]) << bitCount_;
      bitCount_ += 8;
    }
    int code = static_cast<int>(bitBuffer_ & ((1u << codeSize_) - 1));
    bitBuffer_ >>= codeSize_;
    bitCount_ -= codeSize_;
    return code;
  }

  // Reads codes until one yields pixels; they go onto the output stack, last
  // pixel first.
  bool Expand() {
    if (broken_) return false;
    for (;;) {
      int code = ReadCode();
      if (code < 0) return Break();
      if (code == clearCode_) {
        Reset();
        continue;
      }
      if (code == endCode_) return Break();  // before the frame's last pixel
      if (oldCode_ < 0) {
        if (code >= clearCode_) return Break();  // no string defined yet
        stack_[stackTop_++] = static_cast<uint8_t>(code);
        oldCode_ = code;
        firstChar_ = static_cast<uint8_t>(code);
        // The first code adds no string, but the width grows after it as
        // after any other: with a minimum code size of 1 the first free code
        // (4) already needs 3 bits, so the second code is read with 3.
        GrowCodeSize();
        return true;
      }
      if (code > nextFree_ || (code == nextFree_ && nextFree_ >= kGifMaxCodes)) return Break();
      int current = code;
      if (code == nextFree_) {
        // The string not yet in the table: the previous one plus its own first pixel.
        stack_[stackTop_++] = firstChar_;
        current = oldCode_;
      }
      int chain = 0;
      while (current >= clearCode_) {
        if (++chain > kGifMaxCodes) return Break();
        stack_[stackTop_++] = suffix_[current];
        current = prefix_[current];
      }
      firstChar_ = static_cast<uint8_t>(current);
      stack_[stackTop_++] = firstChar_;
      if (nextFree_ < kGifMaxCodes) {
        prefix_[nextFree_] = static_cast<uint16_t>(oldCode_);
        suffix_[nextFree_] = firstChar_;
        ++nextFree_;
        GrowCodeSize();
      }
      oldCode_ = code;
      return true;
    }
  }

  void GrowCodeSize() {
    if (nextFree_ >= (1 << codeSize_) && codeSize_ < kGifMaxCodeBits) ++codeSize_;
  }

  bool Break() {
    broken_ = true;
    stackTop_ = 0;
    return false;
  }

  ByteCursor in_;
  int64_t pixelsLeft_;
  bool broken_ = false;
  bool dataEnded_ = false;
  int minCodeSize_ = 0;
  int clearCode_ = 0;
  int endCode_ = 0;
  int codeSize_ = 0;
  int nextFree_ = 0;
  int oldCode_ = -1;
  uint8_t firstChar_ = 0;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  uint8_t block_[kMaxSubBlock] = {};
  int blockLength_ = 0;
  int blockPos_ = 0;
  uint16_t prefix_[kGifMaxCodes] = {};
  uint8_t suffix_[kGifMaxCodes] = {};
  // A chain is at most one entry per code, plus the repeated first pixel.
  uint8_t stack_[kGifMaxCodes + 2] = {};
  int stackTop_ = 0;
};

void PlaceLine(Canvas& canvas, const GifFrame& f, int32_t y, const uint8_t* line, int32_t count) {
  uint8_t* row = canvas.Row(static_cast<int64_t>(canvas.height()) - 1 - (f.top + y));
  if (!row) return;
  int32_t end = std::min<int32_t>(count, canvas.width() - f.left);
  for (int32_t j = 0; j < end; ++j) {
    if (f.transparent && line[j] == f.transparentIndex) continue;
    row[f.left + j] = line[j];
  }
}

void DecodeFrame(const GifImage& image, const GifFrame& f, Canvas& canvas) {
  if (f.width <= 0 || f.height <= 0) return;
  auto decoder = std::make_unique<LzwDecoder>(image.data + f.dataOffset, f.dataLength,
                                              int64_t{f.width} * f.height);
  std::vector<uint8_t> line(static_cast<size_t>(f.width));
  int32_t decoded = 0;
  if (!f.interlaced) {
    for (int32_t y = 0; y < f.height; ++y) {
      bool ok = decoder->DecodeLine(line.data(), f.width, decoded);
      PlaceLine(canvas, f, y, line.data(), decoded);
      if (!ok) return;
    }
    return;
  }
  struct Pass {
    int32_t start, step;
  };
  constexpr Pass kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const Pass& pass : kPasses) {
    for (int32_t y = pass.start; y < f.height; y += pass.step) {
      bool ok = decoder->DecodeLine(line.data(), f.width, decoded);
      PlaceLine(canvas, f, y, line.data(), decoded);
      if (!ok) break;
    }
  }
}

// The source pixel a destination pixel shows when `source` pixels are
// stretched over `destination` ones: the one under the destination pixel's
// centre, so rows and columns are dropped or repeated evenly.
int32_t SourceIndex(int64_t d, int64_t destination, int64_t source) {
  return static_cast<int32_t>(((2 * d + 1) * source) / (2 * destination));
}

}  // namespace

std::unique_ptr<GifImage> LoadGif(std::span<const uint8_t> data) {
  int32_t length = static_cast<int32_t>(
      std::min<size_t>(data.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
  ByteCursor in(data.data(), length);
  uint8_t signature[3], version[3];
  if (!in.Read(signature, 3) || std::memcmp(signature, "GIF", 3) != 0) return nullptr;
  if (!in.Read(version, 3) ||
      (std::memcmp(version, "87a", 3) != 0 && std::memcmp(version, "89a", 3) != 0))
    return nullptr;

  auto image = std::make_unique<GifImage>();
  image->data = data.data();
  image->length = length;
  uint8_t flags = 0, aspect = 0;
  in.ReadWord(image->width);
  in.ReadWord(image->height);
  in.ReadByte(flags);
  in.ReadByte(image->background);
  in.ReadByte(aspect);
  if (flags & 0x80) ReadPalette(in, image->globalPalette, 2 << (flags & 7));

  GraphicControl control;
  bool stop = false;
  uint8_t introducer = 0;
  while (!stop && in.ReadByte(introducer)) {
    if (introducer == kImageSeparator)
      ReadImageDescriptor(in, control, *image);
    else if (introducer == kExtensionIntroducer)
      ReadExtension(in, control, stop);
    else
      stop = true;  // the trailer, or a byte that introduces nothing we know
  }
  return image;
}

void DestroyGif(std::unique_ptr<GifImage> image) {
  image.reset();
}

void DrawGif(const PixelSurface& dc, int x, int y, int width, int height, const GifImage* image) {
  if (!image || image->frames.empty()) return;
  const GifFrame& f = image->frames.front();
  const int32_t W = image->width, H = image->height;
  if (W <= 0 || H <= 0 || width <= 0 || height <= 0 || !dc.pixels) return;

  // Only the part of the rectangle that lies on the surface is drawn.
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + width, dc.width);
  const int64_t y0 = std::max<int64_t>(y, 0),
                y1 = std::min<int64_t>(int64_t{y} + height, dc.height);
  if (x0 >= x1 || y0 >= y1) return;

  Canvas canvas(W, H, image->background);
  for (int64_t dy = y0; dy < y1; ++dy) canvas.Keep(H - 1 - SourceIndex(dy - y, height, H));
  canvas.Allocate();
  DecodeFrame(*image, f, canvas);

  const GifPalette& palette = f.localCount >= 1 ? *f.localPalette : image->globalPalette;
  std::vector<int32_t> column(static_cast<size_t>(x1 - x0));
  for (int64_t dx = x0; dx < x1; ++dx)
    column[static_cast<size_t>(dx - x0)] = SourceIndex(dx - x, width, W);
  for (int64_t dy = y0; dy < y1; ++dy) {
    const uint8_t* row = canvas.Row(H - 1 - SourceIndex(dy - y, height, H));
    for (int64_t dx = x0; dx < x1; ++dx) {
      const uint8_t* entry = &palette[static_cast<size_t>(row[column[dx - x0]]) * 3];
      PutPixel(dc, static_cast<int>(dx), static_cast<int>(dy), entry[0], entry[1], entry[2]);
    }
  }
}

}  // namespace orvine

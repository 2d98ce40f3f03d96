// orvine-cli gif: see a GIF picture the way the banner decodes it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "banner/gif.h"
#include "cli/cli.h"
#include "store/record_stream.h"

namespace orvine::cli {

namespace {

// The largest logical screen rendered (width x height): a picture past it
// would need gigabytes for its pixels, and no banner is that large.
constexpr long long kMaxRenderPixels = 1LL << 26;

// The "oversized" limit is set by kMaxRenderPixels and tested in GifRender: 8192 x 8192 is exactly
// 1 << 26 pixels and still passes, one more column does not.
const char kGifUsage[] =
    "usage: orvine-cli gif render FILE OUT.ppm\n"
    "\n"
    "  render FILE OUT.ppm   decode the GIF picture FILE (87a or 89a) as the\n"
    "               banner does and draw its first frame unscaled, at the size\n"
    "               of its logical screen, into OUT.ppm (binary PPM, P6). Use it\n"
    "               to see what the program will show for a banner picture:\n"
    "               the background colour, transparency, the frame's place on\n"
    "               the screen and, for damaged data, how far it decodes.\n"
    "\n"
    "Exit status: 0 on success, 1 when FILE cannot be read or is not a GIF, holds\n"
    "no frame or an empty or oversized logical screen, OUT.ppm cannot be written,\n"
    "or the arguments are wrong.\n";

// Checks run from cheap to costly, and the pixel buffer is allocated only once the size is known
// to be positive and within the limit. OUT.ppm is opened last, so a bad FILE never touches it.
int GifRender(const Args& args) {
  if (args.size() != 2)
    return Fail("gif render: expects FILE and OUT.ppm (see orvine-cli gif --help)");
  const std::string& in_path = args[0];
  const std::string& out_path = args[1];
  std::string text;
  // Cleared so that a failure that sets no errno is reported as EIO, not as some earlier call's
  // error.
  errno = 0;
  if (ReadWholeFile(in_path, text) != kDone)
    return Fail("gif render: cannot read '" + in_path + "': " + std::strerror(errno ? errno : EIO));
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  std::unique_ptr<GifImage> image = LoadGif(bytes);
  if (!image) return Fail("gif render: '" + in_path + "' is not a GIF picture");
  if (image->frames.empty()) return Fail("gif render: '" + in_path + "' holds no frame to draw");
  const int W = image->width, H = image->height;
  if (W <= 0 || H <= 0) return Fail("gif render: '" + in_path + "' has an empty logical screen");
  // The product is widened before multiplying: 65535 x 65535 is 4294836225, which a 32-bit int
  // cannot hold.
  if (static_cast<long long>(W) * H > kMaxRenderPixels)
    return Fail("gif render: the logical screen of '" + in_path + "' (" + std::to_string(W) +
                " x " + std::to_string(H) + ") is too large to render");

  // Starts at zero, so a pixel that DrawGif leaves alone comes out black.
  std::vector<uint8_t> pixels(static_cast<size_t>(W) * H * kPixelBytes, 0);
  // The surface borrows the vector's memory, so pixels must outlive it and not be resized. Rows
  // follow each other without padding, which the single loop below relies on.
  PixelSurface surface{pixels.data(), W, H, W * kPixelBytes};
  DrawGif(surface, 0, 0, W, H, image.get());

  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(W) * H * 3);
  // The surface holds blue, green, red, while PPM wants red first: bytes 10, 20, 30 become 30, 20,
  // 10. Whatever else a pixel holds is dropped.
  for (size_t i = 0; i < pixels.size(); i += kPixelBytes) {
    rgb.push_back(pixels[i + 2]);
    rgb.push_back(pixels[i + 1]);
    rgb.push_back(pixels[i]);
  }
  // Written beside OUT.ppm and renamed over it when complete, so a failed
  // write leaves a picture rendered before as it was.
  errno = 0;
  std::unique_ptr<StreamDevice> out = OpenFileForReplacing(out_path);
  if (!out)
    return Fail("gif render: cannot write '" + out_path +
                "': " + std::strerror(errno ? errno : EIO));
  // For a 468 x 60 picture this is "P6", "468 60" and "255" on three lines; 255 as the maximum
  // means one byte per sample.
  const std::string header = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  bool written = out->Write(reinterpret_cast<const uint8_t*>(header.data()), header.size()) &&
                 out->Write(rgb.data(), rgb.size());
  // Saved at once, because Abandon() below may change errno before the message is built.
  int why = errno;
  if (written) {
    // Commit can fail even after good writes, so its result and its errno replace the earlier
    // ones.
    written = out->Commit();
    why = errno;
  } else {
    out->Abandon();
  }
  if (!written)
    return Fail("gif render: cannot write '" + out_path + "': " + std::strerror(why ? why : EIO));
  return 0;
}

int Gif(const Args& args);

// The command names Gif and Gif names the command for its help text, hence the declaration of Gif
// ahead of both.
const Command kGifCommand{"gif", "draw a GIF picture as the banner shows it", kGifUsage, Gif};

int Gif(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kGifCommand);
  return RunSubcommand(args, {{"render", GifRender}}, "gif");
}

}  // namespace

ORVINE_CLI_COMMAND(kGifCommand);

}  // namespace orvine::cli

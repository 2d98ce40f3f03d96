// Orvine's own advertising module: house banners only. It shows the picture
// the program hands over in _UseDefaultAd (ad468x60.png next to the program,
// opening the address of ad468x60.url when clicked) and its own built-in
// picture when that file is missing or unreadable. It fetches nothing: the
// proxy and the bandwidth limit are recorded and would only matter to a
// module that goes on the network.
#include <png.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "banner/advert_abi.h"

extern "C" {
extern const unsigned char advert_module_default_png[];
extern const size_t advert_module_default_png_size;
extern char** environ;
}

namespace {

// Where a click goes while no house banner names another address.
constexpr char kHomePage[] = "https://orvine.example.org/";
// Pictures larger than this on either side are refused: a banner is 468 x 60
// and the file must not make us allocate without bounds.
constexpr png_uint_32 kMaxPictureSide = 4096;
// Longest address taken from a .url file; the file itself is read up to kMaxUrlFile.
constexpr size_t kMaxAddress = 2048;
constexpr size_t kMaxUrlFile = 16384;
// What shows around a picture smaller than the banner.
constexpr uint8_t kFillRed = 0xEE, kFillGreen = 0xF1, kFillBlue = 0xF4;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // width * height * 4, straight alpha
};

struct ModuleState {
  bool started = false;
  OrvineAdContextCell* context = nullptr;
  void* library = nullptr;
  int32_t bannerId = 0;
  OrvineBannerRepaintFn repaint = nullptr;
  void* control = nullptr;
  int32_t throttle = 0;
  bool proxySet = false;
  std::string proxyHost;
  int32_t proxyPort = 0;
  std::string proxyText;
  Picture own;
  Picture house;
  std::string houseUrl;
  std::vector<pid_t> children;  // openers not yet reaped
  std::string description;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

bool Running(OrvineAdContextCell* context) {
  return State().started && context == State().context;
}

bool FinishRead(png_image& image, Picture& out) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide ||
      image.height > kMaxPictureSide) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.bgra.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out = std::move(p);
  return true;
}

bool ReadPngFile(const char* path, Picture& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  return FinishRead(image, out);
}

bool ReadPngMemory(const unsigned char* data, size_t size, Picture& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  return FinishRead(image, out);
}

std::string Trim(std::string s) {
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  return s.substr(start);
}

// The click target of a .url file: its "URL=" line (an Internet shortcut), or
// else its first line that is neither empty nor a [section] header.
std::string ReadUrlFile(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return "";
  std::string text(kMaxUrlFile, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  std::string first;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.size() > 4 && (line[0] == 'U' || line[0] == 'u') &&
        (line[1] == 'R' || line[1] == 'r') && (line[2] == 'L' || line[2] == 'l') &&
        line[3] == '=') {
      first = Trim(line.substr(4));
      break;
    }
    if (first.empty() && !line.empty() && line[0] != '[') first = line;
  }
  if (first.size() > kMaxAddress) first.resize(kMaxAddress);
  return first;
}

const Picture& Shown() {
  const ModuleState& s = State();
  return s.house.width > 0 ? s.house : s.own;
}

uint8_t Over(uint8_t value, uint8_t alpha, uint8_t background) {
  return static_cast<uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

void PaintPicture(OrvinePixelSurface* dc, int x, int y, const Picture& picture) {
  if (!dc || !dc->pixels || dc->width <= 0 || dc->height <= 0) return;
  for (int row = 0; row < dc->height; ++row) {
    uint8_t* p = dc->pixels + static_cast<ptrdiff_t>(row) * dc->stride;
    for (int col = 0; col < dc->width; ++col, p += 4) {
      p[0] = kFillBlue;
      p[1] = kFillGreen;
      p[2] = kFillRed;
      p[3] = 255;
    }
  }
  int64_t x0 = std::max<int64_t>(x, 0),
          x1 = std::min<int64_t>(int64_t{x} + picture.width, dc->width);
  int64_t y0 = std::max<int64_t>(y, 0),
          y1 = std::min<int64_t>(int64_t{y} + picture.height, dc->height);
  for (int64_t row = y0; row < y1; ++row) {
    uint8_t* out = dc->pixels + row * dc->stride + x0 * 4;
    const uint8_t* in =
        &picture.bgra[static_cast<size_t>(((row - y) * picture.width + (x0 - x)) * 4)];
    for (int64_t col = x0; col < x1; ++col, out += 4, in += 4) {
      out[0] = Over(in[0], in[3], kFillBlue);
      out[1] = Over(in[1], in[3], kFillGreen);
      out[2] = Over(in[2], in[3], kFillRed);
      out[3] = 255;
    }
  }
}

void ReapChildren() {
  auto& children = State().children;
  children.erase(std::remove_if(children.begin(), children.end(),
                                [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                 children.end());
}

// xdg-open with the address as its one argument; never through a shell, and
// an address that could pass for an option is refused.
bool OpenAddress(const std::string& address) {
  if (address.empty() || address[0] == '-') return false;
  ReapChildren();
  std::string program = "xdg-open";
  std::vector<char*> argv = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  State().children.push_back(pid);
  return true;
}

void RequestRepaint() {
  const ModuleState& s = State();
  if (s.repaint) s.repaint(s.control);
}

}  // namespace

extern "C" {

ORVINE_AD_EXPORT uint8_t AdStartup(OrvineAdContextCell* context, void* library, int32_t reserved,
                                   int32_t banner_id, int32_t version, int32_t extra)
    ORVINE_AD_SYMBOL(ORVINE_AD_STARTUP);
ORVINE_AD_EXPORT uint8_t AdShutdown(OrvineAdContextCell* context)
    ORVINE_AD_SYMBOL(ORVINE_AD_SHUTDOWN);
ORVINE_AD_EXPORT uint8_t AdPaint(OrvineAdContextCell* context, OrvinePixelSurface* surface,
                                 int32_t x, int32_t y) ORVINE_AD_SYMBOL(ORVINE_AD_PAINT);
ORVINE_AD_EXPORT uint8_t AdOnClick(OrvineAdContextCell* context)
    ORVINE_AD_SYMBOL(ORVINE_AD_ON_CLICK);
ORVINE_AD_EXPORT uint8_t AdSetCallback(OrvineAdContextCell* context, OrvineBannerRepaintFn repaint,
                                       void* control) ORVINE_AD_SYMBOL(ORVINE_AD_SET_CALLBACK);
ORVINE_AD_EXPORT uint8_t AdSetBandwidthThrottle(OrvineAdContextCell* context, int32_t throttle)
    ORVINE_AD_SYMBOL(ORVINE_AD_SET_BANDWIDTH_THROTTLE);
ORVINE_AD_EXPORT uint8_t AdSetProxy(OrvineAdContextCell* context, const char* host, int32_t port,
                                    const char* text) ORVINE_AD_SYMBOL(ORVINE_AD_SET_PROXY);
ORVINE_AD_EXPORT uint8_t AdUseDefaultAd(OrvineAdContextCell* context, const char* image_path,
                                        const char* url_path)
    ORVINE_AD_SYMBOL(ORVINE_AD_USE_DEFAULT_AD);
// Not an entry point: a one-line account of what the module was told, for
// people and tests looking at a running module.
ORVINE_AD_EXPORT const char* OrvineAdvertDescribe(void);

uint8_t AdStartup(OrvineAdContextCell* context, void* library, int32_t, int32_t banner_id, int32_t,
                  int32_t) {
  if (!context) return 0;
  ModuleState& s = State();
  if (s.started) return context == s.context ? 1 : 0;
  s = ModuleState{};
  if (!ReadPngMemory(advert_module_default_png, advert_module_default_png_size, s.own)) return 0;
  s.started = true;
  s.context = context;
  s.library = library;
  s.bannerId = banner_id;
  return 1;
}

uint8_t AdShutdown(OrvineAdContextCell* context) {
  if (!Running(context)) return 0;
  ReapChildren();
  State() = ModuleState{};
  return 1;
}

uint8_t AdPaint(OrvineAdContextCell* context, OrvinePixelSurface* surface, int32_t x, int32_t y) {
  if (!Running(context)) return 0;
  PaintPicture(surface, x, y, Shown());
  return 1;
}

uint8_t AdOnClick(OrvineAdContextCell* context) {
  if (!Running(context)) return 0;
  const ModuleState& s = State();
  return OpenAddress(s.house.width > 0 && !s.houseUrl.empty() ? s.houseUrl : kHomePage) ? 1 : 0;
}

uint8_t AdSetCallback(OrvineAdContextCell* context, OrvineBannerRepaintFn repaint, void* control) {
  if (!Running(context)) return 0;
  State().repaint = repaint;
  State().control = control;
  return 1;
}

uint8_t AdSetBandwidthThrottle(OrvineAdContextCell* context, int32_t throttle) {
  if (!Running(context)) return 0;
  State().throttle = throttle;
  return 1;
}

uint8_t AdSetProxy(OrvineAdContextCell* context, const char* host, int32_t port, const char* text) {
  if (!Running(context)) return 0;
  ModuleState& s = State();
  s.proxySet = true;
  s.proxyHost = host ? host : "";
  s.proxyPort = port;
  s.proxyText = text ? text : "";
  return 1;
}

uint8_t AdUseDefaultAd(OrvineAdContextCell* context, const char* image_path, const char* url_path) {
  if (!Running(context)) return 0;
  ModuleState& s = State();
  Picture house;
  bool ok = image_path && ReadPngFile(image_path, house);
  s.house = ok ? std::move(house) : Picture{};
  s.houseUrl = ok && url_path ? ReadUrlFile(url_path) : "";
  RequestRepaint();
  return ok ? 1 : 0;
}

const char* OrvineAdvertDescribe(void) {
  ModuleState& s = State();
  s.description =
      std::string("started=") + (s.started ? "1" : "0") + " banner=" + std::to_string(s.bannerId) +
      " throttle=" + std::to_string(s.throttle) + " callback=" + (s.repaint ? "1" : "0") +
      " picture=" + (s.house.width > 0 ? "house" : "own") +
      " url=" + (s.house.width > 0 && !s.houseUrl.empty() ? s.houseUrl : kHomePage) +
      " proxy=" + (s.proxySet ? s.proxyHost + ":" + std::to_string(s.proxyPort) : "-") +
      " proxytext=" + s.proxyText;
  return s.description.c_str();
}

}  // extern "C"

// A stand-in advertising module for the tests, built in several variants:
//   ORVINE_TEST_STARTUP_ANSWER    what _Startup answers (default 1)
//   ORVINE_TEST_CALLBACK_ANSWER   what _SetCallback answers (default 1)
//   ORVINE_TEST_WITHOUT_PAINT     leave out _Paint
// Every call is appended to a log that the tests read through TestModuleLog
// (after dlopen of the same file): one line per call, name and arguments.
#include <cstdint>
#include <cstdio>
#include <string>

#include "banner/advert_abi.h"

#ifndef ORVINE_TEST_STARTUP_ANSWER
#define ORVINE_TEST_STARTUP_ANSWER 1
#endif
#ifndef ORVINE_TEST_CALLBACK_ANSWER
#define ORVINE_TEST_CALLBACK_ANSWER 1
#endif

namespace {

std::string& Log() {
  static std::string log;
  return log;
}

OrvineBannerRepaintFn g_repaint = nullptr;
void* g_control = nullptr;

void Record(const std::string& line) {
  Log() += line + "\n";
}

std::string Hex(const void* p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}

// The context cell must point at a 32-bit word holding 0.
std::string Context(OrvineAdContextCell* context) {
  if (!context) return "null";
  if (!*context) return "cell->null";
  return "cell->" + std::to_string(**context);
}

}  // namespace

extern "C" {

ORVINE_AD_EXPORT uint8_t TStartup(OrvineAdContextCell*, void*, int32_t, int32_t, int32_t, int32_t)
    ORVINE_AD_SYMBOL(ORVINE_AD_STARTUP);
ORVINE_AD_EXPORT uint8_t TShutdown(OrvineAdContextCell*) ORVINE_AD_SYMBOL(ORVINE_AD_SHUTDOWN);
#ifndef ORVINE_TEST_WITHOUT_PAINT
ORVINE_AD_EXPORT uint8_t TPaint(OrvineAdContextCell*, OrvinePixelSurface*, int32_t, int32_t)
    ORVINE_AD_SYMBOL(ORVINE_AD_PAINT);
#endif
ORVINE_AD_EXPORT uint8_t TOnClick(OrvineAdContextCell*) ORVINE_AD_SYMBOL(ORVINE_AD_ON_CLICK);
ORVINE_AD_EXPORT uint8_t TSetCallback(OrvineAdContextCell*, OrvineBannerRepaintFn, void*)
    ORVINE_AD_SYMBOL(ORVINE_AD_SET_CALLBACK);
ORVINE_AD_EXPORT uint8_t TSetBandwidthThrottle(OrvineAdContextCell*, int32_t)
    ORVINE_AD_SYMBOL(ORVINE_AD_SET_BANDWIDTH_THROTTLE);
ORVINE_AD_EXPORT uint8_t TSetProxy(OrvineAdContextCell*, const char*, int32_t, const char*)
    ORVINE_AD_SYMBOL(ORVINE_AD_SET_PROXY);
ORVINE_AD_EXPORT uint8_t TUseDefaultAd(OrvineAdContextCell*, const char*, const char*)
    ORVINE_AD_SYMBOL(ORVINE_AD_USE_DEFAULT_AD);
ORVINE_AD_EXPORT const char* TestModuleLog(void);
ORVINE_AD_EXPORT void TestModuleClearLog(void);
// Calls the repaint function handed over in _SetCallback, as a module does
// when its picture changes.
ORVINE_AD_EXPORT void TestModuleRequestRepaint(void);

uint8_t TStartup(OrvineAdContextCell* context, void* library, int32_t reserved, int32_t banner_id,
                 int32_t version, int32_t extra) {
  Record("_Startup " + Context(context) + " library=" + Hex(library) + " " +
         std::to_string(reserved) + " " + std::to_string(banner_id) + " " +
         std::to_string(version) + " " + std::to_string(extra));
  return ORVINE_TEST_STARTUP_ANSWER;
}

uint8_t TShutdown(OrvineAdContextCell* context) {
  Record("_Shutdown " + Context(context));
  g_repaint = nullptr;
  g_control = nullptr;
  return 1;
}

#ifndef ORVINE_TEST_WITHOUT_PAINT
uint8_t TPaint(OrvineAdContextCell* context, OrvinePixelSurface* surface, int32_t x, int32_t y) {
  Record("_Paint " + Context(context) + " " + std::to_string(surface ? surface->width : -1) + "x" +
         std::to_string(surface ? surface->height : -1) + " " + std::to_string(x) + " " +
         std::to_string(y));
  // A recognisable picture: a colour per column band, so the test can see
  // the module's pixels reached the screen.
  if (surface && surface->pixels)
    for (int row = 0; row < surface->height; ++row)
      for (int col = 0; col < surface->width; ++col) {
        uint8_t* p = surface->pixels + row * surface->stride + col * 4;
        p[0] = 0x30;                                           // blue
        p[1] = static_cast<uint8_t>(col < 234 ? 0xC0 : 0x40);  // green
        p[2] = 0x10;                                           // red
        p[3] = 255;
      }
  return 1;
}
#endif

uint8_t TOnClick(OrvineAdContextCell* context) {
  Record("_OnClick " + Context(context));
  return 1;
}

uint8_t TSetCallback(OrvineAdContextCell* context, OrvineBannerRepaintFn repaint, void* control) {
  Record("_SetCallback " + Context(context) + " repaint=" + (repaint ? "set" : "null") +
         " control=" + Hex(control));
  g_repaint = repaint;
  g_control = control;
  return ORVINE_TEST_CALLBACK_ANSWER;
}

uint8_t TSetBandwidthThrottle(OrvineAdContextCell* context, int32_t throttle) {
  Record("_SetBandwidthThrottle " + Context(context) + " " + std::to_string(throttle));
  return 1;
}

uint8_t TSetProxy(OrvineAdContextCell* context, const char* host, int32_t port, const char* text) {
  Record("_SetProxy " + Context(context) + " " + (host ? host : "(null)") + " " +
         std::to_string(port) + " [" + (text ? text : "(null)") + "]");
  return 1;
}

uint8_t TUseDefaultAd(OrvineAdContextCell* context, const char* image_path, const char* url_path) {
  Record("_UseDefaultAd " + Context(context) + " " + (image_path ? image_path : "(null)") + " " +
         (url_path ? url_path : "(null)"));
  return 1;
}

const char* TestModuleLog(void) {
  return Log().c_str();
}
void TestModuleClearLog(void) {
  Log().clear();
}
void TestModuleRequestRepaint(void) {
  if (g_repaint) g_repaint(g_control);
}

}  // extern "C"

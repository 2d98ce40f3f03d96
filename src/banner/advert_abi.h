// The calls between the banner control and an advertising module, a shared
// library loaded at run time (libadvert.so in the program directory). Every
// module exports these eight functions under exactly these names; a module
// that lacks one of them is not used at all. Plain C so a module can be
// written in C or C++ without any of our libraries.
//
// Every call takes first the address of the control's context cell, a
// pointer to a 32-bit word holding 0. The answers are true/false bytes.
#pragma once

#include <stdint.h>

#include "banner/pixel_surface.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t* OrvineAdContextCell;

// What the module calls whenever the banner is to be drawn again; control is
// the third argument it got in _SetCallback. Only on the user-interface thread.
typedef void (*OrvineBannerRepaintFn)(void* control);

// _Startup(context, the module's own library handle, 0, banner id, 1, 0):
// non-zero when the module runs and will paint.
typedef uint8_t (*OrvineAdStartupFn)(OrvineAdContextCell* context, void* library, int32_t reserved,
                                     int32_t banner_id, int32_t version, int32_t extra);
// _Shutdown(context): the control goes away; the answer is not used.
typedef uint8_t (*OrvineAdShutdownFn)(OrvineAdContextCell* context);
// _Paint(context, surface, x, y): draw the banner with its top left corner at (x, y).
typedef uint8_t (*OrvineAdPaintFn)(OrvineAdContextCell* context, OrvinePixelSurface* surface,
                                   int32_t x, int32_t y);
// _OnClick(context): the user clicked the banner.
typedef uint8_t (*OrvineAdOnClickFn)(OrvineAdContextCell* context);
// _SetCallback(context, repaint, control).
typedef uint8_t (*OrvineAdSetCallbackFn)(OrvineAdContextCell* context,
                                         OrvineBannerRepaintFn repaint, void* control);
// _SetBandwidthThrottle(context, bytes per second; 2147483647 means no limit).
typedef uint8_t (*OrvineAdSetBandwidthThrottleFn)(OrvineAdContextCell* context, int32_t throttle);
// _SetProxy(context, host, port, text): the HTTP proxy the user configured.
typedef uint8_t (*OrvineAdSetProxyFn)(OrvineAdContextCell* context, const char* host, int32_t port,
                                      const char* text);
// _UseDefaultAd(context, path of ad468x60.png, path of ad468x60.url): the house
// banner next to the program, shown when the module has nothing else.
typedef uint8_t (*OrvineAdUseDefaultAdFn)(OrvineAdContextCell* context, const char* image_path,
                                          const char* url_path);

#define ORVINE_AD_STARTUP "_Startup"
#define ORVINE_AD_SHUTDOWN "_Shutdown"
#define ORVINE_AD_PAINT "_Paint"
#define ORVINE_AD_ON_CLICK "_OnClick"
#define ORVINE_AD_SET_CALLBACK "_SetCallback"
#define ORVINE_AD_SET_BANDWIDTH_THROTTLE "_SetBandwidthThrottle"
#define ORVINE_AD_SET_PROXY "_SetProxy"
#define ORVINE_AD_USE_DEFAULT_AD "_UseDefaultAd"

// A module declares each entry point under a name of its choosing and exports
// it under the fixed one (identifiers with a leading underscore and a capital
// are reserved in C and C++), e.g.
//   ORVINE_AD_EXPORT uint8_t AdPaint(...) ORVINE_AD_SYMBOL(ORVINE_AD_PAINT);
#define ORVINE_AD_EXPORT __attribute__((visibility("default")))
#define ORVINE_AD_SYMBOL(name) __asm__(name)

#ifdef __cplusplus
}  // extern "C"
#endif

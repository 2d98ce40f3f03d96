// Loading an advertising module: a shared library with the eight entry points
// of banner/advert_abi.h, looked up by name. The library is used only when all
// eight are there.
#pragma once

#include <string>

#include "banner/advert_abi.h"

namespace orvine {

// The module's file in the program directory (DESIGN: libadvert.so stands
// for advert.dll).
inline constexpr const char kAdvertModuleFileName[] = "libadvert.so";

struct AdvertEntryPoints {
  OrvineAdStartupFn Startup = nullptr;
  OrvineAdShutdownFn Shutdown = nullptr;
  OrvineAdPaintFn Paint = nullptr;
  OrvineAdOnClickFn OnClick = nullptr;
  OrvineAdSetCallbackFn SetCallback = nullptr;
  OrvineAdSetBandwidthThrottleFn SetBandwidthThrottle = nullptr;
  OrvineAdSetProxyFn SetProxy = nullptr;
  OrvineAdUseDefaultAdFn UseDefaultAd = nullptr;
};

// The full path the banner loads the module from: kAdvertModuleFileName in
// the module directory (ModuleLibraryPath). Always a path with a directory, so the dynamic loader's
// search path plays no part.
std::string AdvertModulePath();

class AdvertModule {
 public:
  AdvertModule() = default;
  ~AdvertModule() { Unload(); }
  AdvertModule(const AdvertModule&) = delete;
  AdvertModule& operator=(const AdvertModule&) = delete;

  // dlopen of the path and dlsym of the eight names. True when all were found;
  // otherwise the library is closed again and nothing is kept. True at once
  // when a module is already loaded.
  bool Load(const std::string& path);
  // dlclose; nothing when not loaded.
  void Unload();

  bool loaded() const { return handle_ != nullptr; }
  // The library handle, handed to the module's _Startup as its own handle.
  void* handle() const { return handle_; }
  const AdvertEntryPoints& entry() const { return entry_; }
  // Why the last Load failed (the loader's message, or the missing name).
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  AdvertEntryPoints entry_;
  std::string error_;
};

}  // namespace orvine

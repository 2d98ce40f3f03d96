// Loading an advertising module: a shared library with the eight entry points
// of banner/advert_abi.h, looked up by name. The library is used only when all
// eight are there.
//
// Loading a library runs its code, before any entry point is looked up: a
// module is loaded only when no one but its owner (root or the user running
// the program) can have put it there. The file must be a regular file owned
// by root or by the user and writable by neither group nor others, and the
// folder it lies in the same. The checks are made on the opened file, and it
// is that file which is loaded (through /proc/self/fd), so it cannot be
// swapped between the check and the load.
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

// Why path may not be loaded as a module, from the open file fd and its
// folder; empty when it may. uid is the user running the program.
std::string ModuleFileRefusal(int fd, const std::string& path, unsigned uid);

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
  // The last Load refused the file before loading it (it or its folder is
  // not safe to load from); error() says why.
  bool refused() const { return refused_; }

 private:
  void* handle_ = nullptr;
  int fd_ = -1;  // the checked file, open while it is loaded
  AdvertEntryPoints entry_;
  std::string error_;
  bool refused_ = false;
};

}  // namespace orvine

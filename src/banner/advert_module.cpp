/*
 * Opens a shared library and resolves its entry points into a table that is kept only when
 * complete. Load and Unload call none of those functions, so starting the module and shutting it
 * down before Unload stay with the caller.
 */
#include "banner/advert_module.h"

#include <dlfcn.h>

#include "base/program_files.h"

namespace orvine {

namespace {

template <typename Fn>
bool Find(void* handle, const char* name, Fn& out, std::string& error) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    error = std::string("the module has no ") + name;
    return false;
  }
  out = reinterpret_cast<Fn>(symbol);
  return true;
}

}  // namespace

std::string AdvertModulePath() {
  return ModuleLibraryPath(kAdvertModuleFileName);
}

bool AdvertModule::Load(const std::string& path) {
  // A different path is ignored here; switching modules takes an Unload first.
  if (handle_) return true;
  error_.clear();
  // RTLD_NOW makes unresolved functions fail here instead of at a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error_ = why ? why : "the module cannot be loaded";
    return false;
  }
  AdvertEntryPoints e;
  // The chain stops at the first missing name, so error_ holds that one.
  bool all = Find(handle, ORVINE_AD_STARTUP, e.Startup, error_) &&
             Find(handle, ORVINE_AD_SHUTDOWN, e.Shutdown, error_) &&
             Find(handle, ORVINE_AD_PAINT, e.Paint, error_) &&
             Find(handle, ORVINE_AD_ON_CLICK, e.OnClick, error_) &&
             Find(handle, ORVINE_AD_SET_CALLBACK, e.SetCallback, error_) &&
             Find(handle, ORVINE_AD_SET_BANDWIDTH_THROTTLE, e.SetBandwidthThrottle, error_) &&
             Find(handle, ORVINE_AD_SET_PROXY, e.SetProxy, error_) &&
             Find(handle, ORVINE_AD_USE_DEFAULT_AD, e.UseDefaultAd, error_);
  if (!all) {
    dlclose(handle);
    return false;
  }
  handle_ = handle;
  entry_ = e;
  return true;
}

void AdvertModule::Unload() {
  if (!handle_) return;
  dlclose(handle_);
  handle_ = nullptr;
  // The library may be unmapped now, so no pointer into it is kept.
  entry_ = AdvertEntryPoints{};
}

}  // namespace orvine

// The stand-in advertising modules the tests build (tests/banner/modules/),
// and a program directory to load them from.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace orvine::test {

// The variants of tests/banner/modules/test_module.cpp.
inline constexpr const char kRecordingModule[] = "test_advert_recording";  // answers 1 everywhere
inline constexpr const char kRefusingModule[] = "test_advert_refusing";    // _Startup answers 0
inline constexpr const char kNoPaintModule[] = "test_advert_no_paint";     // lacks _Paint
inline constexpr const char kCallbackRefusedModule[] = "test_advert_callback_refused";

inline std::string TestModuleFile(const std::string& name) {
  return std::string(ORVINE_BIN_DIR) + "/../tests/advert_modules/lib" + name + ".so";
}

// The module we ship, in the program directory of the build.
inline std::string ShippedModuleFile() {
  return std::string(ORVINE_BIN_DIR) + "/libadvert.so";
}

// A fresh program directory (ORVINE_HOME) holding the named module as
// libadvert.so, or no module at all for an empty name. Each directory holds
// its own copy, so the loader never mistakes it for one loaded before.
class ModuleHome {
 public:
  explicit ModuleHome(const std::string& module_file) {
    if (!module_file.empty()) std::filesystem::copy_file(module_file, dir_.path() / "libadvert.so");
    const char* old = std::getenv("ORVINE_HOME");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    setenv("ORVINE_HOME", dir_.path().c_str(), 1);
  }
  ~ModuleHome() {
    if (had_old_)
      setenv("ORVINE_HOME", old_.c_str(), 1);
    else
      unsetenv("ORVINE_HOME");
  }
  ModuleHome(const ModuleHome&) = delete;
  ModuleHome& operator=(const ModuleHome&) = delete;

  std::string Path() const { return dir_.path().string(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  bool had_old_ = false;
  std::string old_;
};

// Reads the call log of a stand-in module loaded from `path`. Holding the
// handle keeps the module (and its log) alive after the banner unloads it.
class ModuleLog {
 public:
  explicit ModuleLog(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW)) {}
  ~ModuleLog() {
    if (handle_) dlclose(handle_);
  }
  ModuleLog(const ModuleLog&) = delete;
  ModuleLog& operator=(const ModuleLog&) = delete;

  bool ok() const { return handle_ != nullptr; }
  std::string Text() const {
    auto fn = reinterpret_cast<const char* (*)()>(dlsym(handle_, "TestModuleLog"));
    return fn ? fn() : "";
  }
  void Clear() const {
    auto fn = reinterpret_cast<void (*)()>(dlsym(handle_, "TestModuleClearLog"));
    if (fn) fn();
  }
  void RequestRepaint() const {
    auto fn = reinterpret_cast<void (*)()>(dlsym(handle_, "TestModuleRequestRepaint"));
    if (fn) fn();
  }

 private:
  void* handle_;
};

}  // namespace orvine::test

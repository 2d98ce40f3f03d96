#include "banner/advert_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Why a file or folder is not one only its owner could have written.
std::string OwnerRefusal(const struct stat& info, unsigned uid) {
  if (info.st_uid != 0 && info.st_uid != uid) return "is owned by another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is writable by others than its owner";
  return {};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ModuleFileRefusal(int fd, const std::string& path, unsigned uid) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return std::string("cannot be examined: ") + std::strerror(errno);
  if (!S_ISREG(file.st_mode)) return "the module '" + path + "' is not a regular file";
  if (std::string why = OwnerRefusal(file, uid); !why.empty())
    return "the module '" + path + "' " + why;
  const std::string folder = FolderOf(path);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat place {};
  const bool examined = dir >= 0 && ::fstat(dir, &place) == 0;
  const int why = errno;
  if (dir >= 0) ::close(dir);
  if (!examined) return "its folder '" + folder + "' cannot be examined: " + std::strerror(why);
  if (std::string refusal = OwnerRefusal(place, uid); !refusal.empty())
    return "its folder '" + folder + "' " + refusal;
  return {};
}

std::string AdvertModulePath() {
  return ModuleLibraryPath(kAdvertModuleFileName);
}

bool AdvertModule::Load(const std::string& path) {
  if (handle_) return true;
  error_.clear();
  refused_ = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = path + ": " + std::strerror(errno);
    return false;
  }
  error_ = ModuleFileRefusal(fd, path, static_cast<unsigned>(::geteuid()));
  if (!error_.empty()) {
    ::close(fd);
    refused_ = true;
    return false;
  }
  // The file just checked, not whatever the name points at by now. The
  // loader knows a library by the name it was loaded under and answers a
  // second load of that name with the first library, even after dlclose (a
  // library may stay), whatever file the descriptor now is: each load gets
  // a name of its own ("/proc/self/fd/N", then "/proc/self/fd//N", ...),
  // and the loader still knows a file it has loaded by its device and inode.
  static std::size_t loads = 0;
  const std::string checked = "/proc/self/fd" + std::string(1 + loads++, '/') + std::to_string(fd);
  void* handle = dlopen(checked.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error_ = why ? why : "the module cannot be loaded";
    ::close(fd);
    return false;
  }
  AdvertEntryPoints e;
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
    ::close(fd);
    return false;
  }
  handle_ = handle;
  fd_ = fd;
  entry_ = e;
  return true;
}

void AdvertModule::Unload() {
  if (!handle_) return;
  dlclose(handle_);
  handle_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  entry_ = AdvertEntryPoints{};
}

}  // namespace orvine

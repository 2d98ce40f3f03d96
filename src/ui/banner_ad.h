// The banner panel: one 468 x 60 control in the search box that lets an
// advertising module (libadvert.so in the module directory, see
// banner/advert_abi.h) paint into an offscreen bitmap, forwards clicks and the
// proxy setting to it, and shows the built-in default picture (a GIF) and
// opens the built-in address while the module does not run.
//
// How the main window uses it:
//   FormCreate:           BannerStartup b = BannerStartupStep(PBanner, preferences);
//                         bannerPanel = b.bannerPanel;
//                         if (!b.ok) { error box with b.errorText; closeAfterCreate = true; }
//   PanBoxChange:         MoveBannerToPage(PanBox, bannerPanel);
//   Repainting:           the control repaints itself (update()); the module
//                         asks through BannerRepaint.
//   Shutdown:             nothing; the control goes with its parent panel and
//                         stops and unloads the module in its destructor.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "banner/advert_module.h"
#include "banner/gif.h"
#include "base/status.h"

class QTabWidget;

namespace orvine {

struct Preferences;

inline constexpr int kBannerWidth = 468;
inline constexpr int kBannerHeight = 60;
// The banner id the main window gives its banner, passed on to _Startup.
inline constexpr int32_t kMainBannerId = 505;
// _SetBandwidthThrottle's argument: no limit.
inline constexpr int32_t kBannerThrottle = 2147483647;
// The house banner files the module is pointed at, among the shipped files.
inline constexpr const char kDefaultAdImageFile[] = "ad468x60.png";
inline constexpr const char kDefaultAdUrlFile[] = "ad468x60.url";

class TBannerAd : public QWidget {
  Q_OBJECT

 public:
  // 468 x 60, opaque, hand cursor; nothing loaded, nothing started.
  explicit TBannerAd(QWidget* parent = nullptr);
  // Stops the module when it runs (_Shutdown), releases the default picture
  // and unloads the module.
  ~TBannerAd() override;

  bool started() const { return started_; }
  bool loaded() const { return module_.loaded(); }
  int32_t bannerId() const { return bannerId_; }
  const GifImage* defaultImage() const { return defaultImage_.get(); }
  const std::string& defaultUrl() const { return defaultUrl_; }
  // The bitmap the last paint drew (module or default picture).
  const QImage& offscreen() const { return offscreen_; }

  // The control's paint and click handling (also reachable by tests).
  void Paint();
  void Click();

 signals:
  // The platform's click, before the module or the default address gets it.
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend TBannerAd* CreateBannerPanel(int, int, int32_t, QWidget*, std::span<const uint8_t>,
                                      std::string_view, Status*);
  friend Status LoadAdvertModule(TBannerAd*);
  friend Status StartAdvertModule(TBannerAd*);
  friend Status StopAdvertModule(TBannerAd*);
  friend void UnloadAdvertModule(TBannerAd*);
  friend void SetDefaultImage(TBannerAd*, std::span<const uint8_t>, std::string_view);
  friend void ReleaseDefaultImage(TBannerAd*);
  friend Status UseDefaultAd(TBannerAd*, const std::string&, const std::string&);
  friend Status SetBannerProxy(TBannerAd*, const std::string&, int32_t, const std::string&);

  QImage offscreen_;
  std::unique_ptr<GifImage> defaultImage_;
  // The picture's bytes: the image points into them, so they live as long.
  std::vector<uint8_t> defaultImageData_;
  std::string defaultUrl_;
  AdvertModule module_;
  uint32_t contextWord_ = 0;
  uint32_t* contextCell_ = &contextWord_;  // its address goes first in every call
  bool started_ = false;
  int32_t startupExtra_ = 0;
  int32_t throttle_ = kBannerThrottle;
  int32_t bannerId_ = 0;
  bool pressed_ = false;
};

// Creates the control at (left, top) in parent, loads the module and, when
// that worked, sets the default picture and address, starts the module and
// points it at the house banner files. ok is kDone when the module was loaded
// (a module that refuses to start still counts), and when it was refused as
// a file others could have written (AdvertModule::refused): the control then
// shows the default picture and AdvertModuleRefusal says why. kFailed leaves
// an empty control.
TBannerAd* CreateBannerPanel(int left, int top, int32_t bannerId, QWidget* parent,
                             std::span<const uint8_t> image, std::string_view address, Status* ok);

// Why the last banner created refused its advertising module (the file or
// its folder writable by others, or owned by another user); empty when it
// did not.
const std::string& AdvertModuleRefusal();

// kDone when the module and all eight entry points are there
// (AdvertModulePath()).
[[nodiscard]] Status LoadAdvertModule(TBannerAd* control);
// _Startup, then _SetCallback, then (when accepted) _SetBandwidthThrottle.
// Any non-zero _Startup makes the control started; kDone only when all three
// answered non-zero.
[[nodiscard]] Status StartAdvertModule(TBannerAd* control);
// _Shutdown when started; kDone when it was, kFailed when it was not started.
[[nodiscard]] Status StopAdvertModule(TBannerAd* control);
void UnloadAdvertModule(TBannerAd* control);
// Decodes the GIF (the bytes are copied; the address too) and repaints.
void SetDefaultImage(TBannerAd* control, std::span<const uint8_t> image, std::string_view address);
void ReleaseDefaultImage(TBannerAd* control);
// The module's answer to _UseDefaultAd / _SetProxy: kDone when it accepted
// (answered non-zero); kFailed when it refused or was not started.
[[nodiscard]] Status UseDefaultAd(TBannerAd* control, const std::string& imagePath,
                                  const std::string& urlPath);
[[nodiscard]] Status SetBannerProxy(TBannerAd* control, const std::string& host, int32_t port,
                                    const std::string& text);

// Handed to the module in _SetCallback: the module calls it with the control
// whenever the banner is to be drawn again. Only marks it for repainting.
extern "C" void BannerRepaint(void* control);

// What the banner step of the main window's start-up produced.
struct BannerStartup {
  TBannerAd* bannerPanel = nullptr;  // never null; owned by its parent panel
  bool ok = false;
  // When !ok: the error message to show (error icon); the window then closes
  // at the end of its creation.
  std::string errorText;
};

// Creates the banner in pBanner at (0, 0) with id 505, the built-in default
// picture and address; when the module runs and the preferences enable the
// proxy, hands the proxy host and port on (with an empty text).
BannerStartup BannerStartupStep(QWidget* pBanner, const Preferences& preferences);

// BannerStartupStep in two halves, for a window that has the module loaded
// and started while it waits for its fonts: StartBannerPanel makes the banner
// without a place (the module needs neither a place nor the preferences),
// PlaceBannerPanel puts it in pBanner at (0, 0), shows it and, when the
// module runs, hands the preferences' proxy on.
BannerStartup StartBannerPanel();
void PlaceBannerPanel(const BannerStartup& banner, QWidget* pBanner,
                      const Preferences& preferences);

// The handler of PanBoxChange: moves the banner to (0, 0) of the banner area
// of the page now shown (TabQuery -> PBanner, TabDuplicates -> PBannerDuplicates,
// TabWords -> PBannerWords; other pages change nothing). The module keeps running.
void MoveBannerToPage(QTabWidget* panBox, QWidget* bannerPanel);

// Opens the default address on a click while no module runs. Tests replace
// it; an empty function restores the default (OpenUrl, ui/browser.h).
using BannerUrlOpener = std::function<bool(std::string_view address)>;
void SetBannerUrlOpener(BannerUrlOpener opener);

}  // namespace orvine

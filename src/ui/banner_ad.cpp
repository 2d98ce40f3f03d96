/*
 * Shows the advertising banner and passes paints, clicks and the proxy setting to a loaded module,
 * or falls back on a built-in GIF and address. The started_ flag decides between the two for both
 * painting and clicking; it is set by StartAdvertModule and cleared by StopAdvertModule. Creation
 * loads the module, sets the default picture and then starts the module; destruction stops it
 * before unloading it. The widget paints into an offscreen image first and copies that to the
 * screen. The replacement URL opener and the refusal text are shared by the whole process, not
 * kept per banner.
 */
#include "ui/banner_ad.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QThread>

#include "base/program_files.h"
#include "store/builtin_texts.h"
#include "store/preferences.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/open_address.h"

namespace orvine {

namespace {

// Held in a function-local static, so it is built on first use. An empty function means that no
// replacement is set, and OpenDefaultAddress goes to the browser.
BannerUrlOpener& UrlOpener() {
  static BannerUrlOpener opener;
  return opener;
}

bool OpenDefaultAddress(std::string_view address) {
  if (const BannerUrlOpener& opener = UrlOpener()) return opener(address);
  return OpenInBrowser(address);
}

// A view of the same memory, not a copy: it must not outlive the characters behind text.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string& RefusalText() {
  static std::string text;
  return text;
}

}  // namespace

const std::string& AdvertModuleRefusal() {
  return RefusalText();
}

TBannerAd::TBannerAd(QWidget* parent) : QWidget(parent) {
  resize(kBannerWidth, kBannerHeight);
  // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
  // area; the offscreen image has the widget's size for that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::PointingHandCursor);
}

TBannerAd::~TBannerAd() {
  offscreen_ = QImage();
  // kFailed only says it was never started: there is nothing to stop.
  static_cast<void>(StopAdvertModule(this));
  ReleaseDefaultImage(this);
  UnloadAdvertModule(this);
}

void TBannerAd::Paint() {
  // Made anew when the size differs, which includes the first paint. The fill gives a defined
  // background where neither the module nor the GIF draws.
  if (offscreen_.size() != size()) {
    offscreen_ = QImage(size(), QImage::Format_RGB32);
    offscreen_.fill(palette().color(QPalette::Window));
  }
  // QImage is null when the widget has an empty size or the memory could not be had; there are no
  // pixels to hand out then.
  if (offscreen_.isNull()) return;
  // The surface borrows the image's pixels and is rebuilt for each paint, because a resize
  // replaces the buffer. Rows are bytesPerLine apart, the step to use from one row to the next.
  PixelSurface surface{offscreen_.bits(), offscreen_.width(), offscreen_.height(),
                       static_cast<int32_t>(offscreen_.bytesPerLine())};
  if (started_)
    module_.entry().Paint(&contextCell_, &surface, 0, 0);
  else if (defaultImage_)
    DrawGif(surface, 0, 0, width(), height(), defaultImage_.get());
}

// The signal goes out first, whoever handles the click. The default address is opened only while
// the module is not started, so a click never goes to both.
void TBannerAd::Click() {
  emit clicked();
  if (started_)
    module_.entry().OnClick(&contextCell_);
  else if (!defaultUrl_.empty())
    OpenDefaultAddress(defaultUrl_);
}

void TBannerAd::paintEvent(QPaintEvent*) {
  Paint();
  QPainter painter(this);
  painter.drawImage(0, 0, offscreen_);
}

// A click is a press and a release of the left button over the control. A
// double click arrives as a second press, so it counts as two clicks.
void TBannerAd::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QWidget::mousePressEvent(event);
}

void TBannerAd::mouseReleaseEvent(QMouseEvent* event) {
  // Worked out before pressed_ is cleared below. A press dragged off the banner and released
  // outside does not count, and neither does a release whose press began elsewhere.
  bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) pressed_ = false;
  QWidget::mouseReleaseEvent(event);
  if (click) Click();
}

TBannerAd* CreateBannerPanel(int left, int top, int32_t bannerId, QWidget* parent,
                             std::span<const uint8_t> image, std::string_view address, Status* ok) {
  // Failure is the answer until a path below proves otherwise, so the early return needs no extra
  // step. The control is returned in every case, also when loading failed, and without a parent it
  // belongs to the caller.
  if (ok) *ok = kFailed;
  auto* control = new TBannerAd(nullptr);
  control->move(left, top);
  control->bannerId_ = bannerId;
  if (parent) {
    control->setParent(parent);
    // Needed because setParent hides the widget.
    control->show();
  }
  if (LoadAdvertModule(control) != kDone) {
    if (control->module_.refused()) {
      // A module someone else could have put there is not run, and is no
      // reason to end the program: the banner shows its own picture, and
      // the About box says why.
      RefusalText() = control->module_.error();
      SetDefaultImage(control, image, address);
      if (ok) *ok = kDone;
    }
    return control;
  }
  // Drops the reason an earlier banner may have left, so the About box does not report a refusal
  // that no longer holds.
  RefusalText().clear();
  // Set before the module starts, so there is a picture to paint if it refuses.
  SetDefaultImage(control, image, address);
  // A module that refuses to start, or refuses the house banner, leaves the
  // control with its default picture; that is no failure of the start-up.
  static_cast<void>(StartAdvertModule(control));
  static_cast<void>(UseDefaultAd(control, ShippedFilePath(kDefaultAdImageFile),
                                 ShippedFilePath(kDefaultAdUrlFile)));
  if (ok) *ok = kDone;
  return control;
}

// Calling it again with the module loaded does nothing and answers kDone.
Status LoadAdvertModule(TBannerAd* control) {
  if (control->module_.loaded()) return kDone;
  return DoneIf(control->module_.Load(AdvertModulePath()));
}

Status StartAdvertModule(TBannerAd* control) {
  if (!control->module_.loaded() || control->started_) return kFailed;
  const AdvertEntryPoints& e = control->module_.entry();
  Status result = kFailed;
  if (e.Startup(&control->contextCell_, control->module_.handle(), 0, control->bannerId_, 1,
                control->startupExtra_)) {
    if (e.SetCallback(&control->contextCell_, BannerRepaint, control) &&
        e.SetBandwidthThrottle(&control->contextCell_, control->throttle_))
      result = kDone;
    // Set even when the callback or the throttle was refused: once Startup has succeeded, Shutdown
    // must be called, and StopAdvertModule does so only for a started control. The result then
    // stays kFailed although the module paints the banner.
    control->started_ = true;
  }
  control->update();
  return result;
}

Status StopAdvertModule(TBannerAd* control) {
  if (!control->started_) return kFailed;
  control->module_.entry().Shutdown(&control->contextCell_);
  // From here on Paint and Click use the default picture and address; the update below brings the
  // picture back on screen.
  control->started_ = false;
  control->update();
  return kDone;
}

void UnloadAdvertModule(TBannerAd* control) {
  control->module_.Unload();
}

void SetDefaultImage(TBannerAd* control, std::span<const uint8_t> image, std::string_view address) {
  // The old image points into defaultImageData_, so it has to go before those bytes are
  // overwritten.
  ReleaseDefaultImage(control);
  control->defaultImageData_.assign(image.begin(), image.end());
  // Decoded from the member's copy, not from the caller's span, because the image keeps pointing
  // into the bytes it was read from.
  control->defaultImage_ = LoadGif(control->defaultImageData_);
  control->defaultUrl_ = std::string(address);
  control->update();
}

void ReleaseDefaultImage(TBannerAd* control) {
  // The image goes first, then the bytes it points into. No repaint is asked for here;
  // SetDefaultImage does that itself.
  DestroyGif(std::move(control->defaultImage_));
  control->defaultImageData_.clear();
}

Status UseDefaultAd(TBannerAd* control, const std::string& imagePath, const std::string& urlPath) {
  if (!control->started_) return kFailed;
  return DoneIf(control->module_.entry().UseDefaultAd(&control->contextCell_, imagePath.c_str(),
                                                      urlPath.c_str()) != 0);
}

Status SetBannerProxy(TBannerAd* control, const std::string& host, int32_t port,
                      const std::string& text) {
  if (!control->started_) return kFailed;
  return DoneIf(control->module_.entry().SetProxy(&control->contextCell_, host.c_str(), port,
                                                  text.c_str()) != 0);
}

extern "C" void BannerRepaint(void* control) {
  auto* banner = static_cast<TBannerAd*>(control);
  if (!banner) return;
  // A module may ask from a thread of its own; the widget is only touched
  // on the thread it lives in.
  if (QThread::currentThread() == banner->thread())
    banner->update();
  else
    QMetaObject::invokeMethod(banner, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

BannerStartup StartBannerPanel() {
  BannerStartup result;
  Status ok = kFailed;
  // Made without a parent, so nothing owns the panel until PlaceBannerPanel puts it into one.
  result.bannerPanel = CreateBannerPanel(0, 0, kMainBannerId, nullptr,
                                         Bytes(BuiltInText(TextId::kDefaultBannerImage)),
                                         BuiltInText(TextId::kDefaultBannerAddress), &ok);
  result.ok = ok == kDone;
  if (!result.ok) result.errorText = std::string(BuiltInText(TextId::kAdvertFailed));
  return result;
}

void PlaceBannerPanel(const BannerStartup& banner, QWidget* pBanner,
                      const Preferences& preferences) {
  // Done before the test of ok, so that a banner whose module failed still gets a parent that will
  // delete it.
  if (pBanner) {
    banner.bannerPanel->setParent(pBanner);
    banner.bannerPanel->show();
  }
  if (!banner.ok) return;
  // The port is used unsigned, as by the searches (ports above 32767).
  // A module that refuses the proxy shows its banners without one.
  if (preferences.useProxy)
    static_cast<void>(SetBannerProxy(banner.bannerPanel, preferences.proxyHost,
                                     static_cast<uint16_t>(preferences.proxyPort), ""));
}

BannerStartup BannerStartupStep(QWidget* pBanner, const Preferences& preferences) {
  BannerStartup result = StartBannerPanel();
  PlaceBannerPanel(result, pBanner, preferences);
  return result;
}

void MoveBannerToPage(QTabWidget* panBox, QWidget* bannerPanel) {
  if (!panBox) return;
  QWidget* page = panBox->currentWidget();
  if (!page) return;
  // Pairs each page's object name with that of its banner area; both must match the names set on
  // the widgets. A page that is not listed leaves area null, and the banner stays where it was.
  static constexpr struct {
    const char* page;
    const char* area;
  } kAreas[] = {{"TabQuery", "PBanner"},
                {"TabDuplicates", "PBannerDuplicates"},
                {"TabWords", "PBannerWords"}};
  QWidget* area = nullptr;
  for (const auto& a : kAreas)
    if (page->objectName() == QLatin1String(a.page))
      area = page->findChild<QWidget*>(QLatin1String(a.area));
  if (!area || !bannerPanel) return;
  bannerPanel->move(0, 0);
  // The same widget changes parents, so the module and its context carry on undisturbed.
  // Reparenting hides the widget, hence the show() after it.
  bannerPanel->setParent(area);
  bannerPanel->show();
}

void SetBannerUrlOpener(BannerUrlOpener opener) {
  UrlOpener() = std::move(opener);
}

}  // namespace orvine

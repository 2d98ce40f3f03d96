// The banner panel with real modules: stand-ins built by the tests
// (tests/banner/modules/) that log every call, and the module we ship.
#include <dlfcn.h>
#include <sys/stat.h>

#include <QFrame>
#include <QTabWidget>
#include <QtTest/QtTest>
#include <filesystem>
#include <string>
#include <vector>

#include "banner/test_modules.h"
#include "store/builtin_texts.h"
#include "store/preferences.h"
#include "ui/about_box.h"
#include "ui/banner_ad.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using test::Child;
using test::ModuleHome;
using test::ModuleLog;

namespace {

// Lets QCOMPARE print both texts when a comparison fails, because Qt Test can show a QString's
// value.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Writes an address with %p so that it can be matched as text against the module's log. The 32
// bytes are ample for a 64-bit address: "0x", 16 digits and the final zero take 19.
std::string Pointer(const void* p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}

// Gives a view of the built-in text's own bytes, with no copy made here, so the result is usable
// only as long as that text stays in memory.
std::span<const uint8_t> DefaultPicture() {
  std::string_view text = BuiltInText(TextId::kDefaultBannerImage);
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The default picture as the banner must show it: drawn by DrawGif, stretched
// to the control.
QImage ExpectedDefaultPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  // A new QImage has undefined contents. Filling it first gives a fixed colour to the pixels that
  // DrawGif leaves untouched, so two runs can be compared.
  image.fill(Qt::black);
  std::vector<uint8_t> data(DefaultPicture().begin(), DefaultPicture().end());
  auto gif = LoadGif(data);
  // The surface only borrows the image's memory, so DrawGif draws straight into the image that is
  // returned. The row length comes from bytesPerLine() because Qt may pad rows.
  PixelSurface surface{image.bits(), width, height, static_cast<int32_t>(image.bytesPerLine())};
  DrawGif(surface, 0, 0, width, height, gif.get());
  return image;
}

// Compares colours only: the mask drops the top byte, so 0xFF102030 and 0x00102030 count as equal.
// Sizes are compared first, which keeps every pixel read inside both images.
bool SamePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) return false;
  return true;
}

bool LibraryIsLoaded(const std::string& path) {
  // With RTLD_NOLOAD, dlopen finds a library that is already in the process but never loads one,
  // so asking does not change the answer. A successful call still adds a reference, and without
  // the dlclose below the module could not be unloaded afterwards.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

}  // namespace

// Follows the banner control through its states (loaded, started, stopped, unloaded) and its moves
// between pages. Most tests put a module in a ModuleHome, create the banner and then compare the
// module's log with the exact calls expected. Locals are declared in the order home, log, parent
// widget, so that C++ destroys the banner before the log and the home it depends on.
class BannerTest : public QObject {
  Q_OBJECT

 private:
  // Addresses the banner asked to open in the current test, in order. Stays empty when a click
  // went to the module or nowhere.
  std::vector<std::string> opened_;

 private slots:
  void init() {
    opened_.clear();
    // The opener keeps a pointer to this object, so cleanup() must replace it after each test.
    SetBannerUrlOpener([this](std::string_view address) {
      opened_.emplace_back(address);
      return true;
    });
  }
  void cleanup() { SetBannerUrlOpener({}); }

  void RefusedStartupShowsTheDefaultPictureAndOpensTheDefaultAddress() {
    ModuleHome home(test::TestModuleFile(test::kRefusingModule));
    const std::string module_path = home.File("libadvert.so");
    ModuleLog log(module_path);
    // The module has one handle per process, so this value can be compared with the library= field
    // of the log. It serves only as a number after dlclose has given the reference back.
    void* handle = dlopen(module_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    dlclose(handle);
    QWidget parent;
    // Starts with a value other than the expected one, so that kDone below shows the call has set
    // it.
    Status ok = kRefused;
    TBannerAd* banner =
        CreateBannerPanel(0, 0, 505, &parent, DefaultPicture(), "https://default.example/", &ok);
    // A module that refuses to start is not an error for the panel: the status is kDone, the
    // module stays loaded, and only started() tells the difference.
    QCOMPARE(ok, kDone);
    QVERIFY(banner->loaded());
    QVERIFY(!banner->started());
    QCOMPARE(banner->parentWidget(), &parent);
    QCOMPARE(banner->size(), QSize(468, 60));
    QCOMPARE(banner->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(banner->testAttribute(Qt::WA_OpaquePaintEvent));

    banner->Paint();
    QVERIFY(SamePixels(banner->offscreen(), ExpectedDefaultPicture(468, 60)));
    QSignalSpy clicks(banner, &TBannerAd::clicked);
    QTest::mouseClick(banner, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(opened_.size(), size_t{1});
    QCOMPARE(Q(opened_[0]), QString("https://default.example/"));
    // A double click (press, release, press, double click, release) is two clicks.
    QTest::mouseClick(banner, Qt::LeftButton);
    QTest::mouseDClick(banner, Qt::LeftButton);
    QTest::mouseRelease(banner, Qt::LeftButton);
    // One address from the first click, one from the plain click and one from the double click
    // make three.
    QCOMPARE(opened_.size(), size_t{3});
    // The module only ever heard _Startup; once refused, nothing else.
    QCOMPARE(Q(log.Text()), Q("_Startup cell->0 library=" + Pointer(handle) + " 0 505 1 0\n"));
    // With the module loaded but not started, each of these requests fails, and so does stopping
    // it.
    QCOMPARE(UseDefaultAd(banner, "a", "b"), kFailed);
    QCOMPARE(SetBannerProxy(banner, "h", 1, ""), kFailed);
    QCOMPARE(StopAdvertModule(banner), kFailed);
  }

  void ModuleAnsweringEverywhereSeesTheCallsInOrder() {
    ModuleHome home(test::TestModuleFile(test::kRecordingModule));
    const std::string module_path = home.File("libadvert.so");
    ModuleLog log(module_path);
    QVERIFY(log.ok());
    void* handle = dlopen(module_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    dlclose(handle);
    // Made on the heap so that the test chooses the moment of destruction and can read the log
    // right after it.
    auto* parent = new QWidget;
    parent->resize(500, 100);
    Status ok = kFailed;
    TBannerAd* banner =
        CreateBannerPanel(7, 3, 505, parent, DefaultPicture(), "https://default.example/", &ok);
    QCOMPARE(ok, kDone);
    QVERIFY(banner->started());
    QCOMPARE(banner->pos(), QPoint(7, 3));
    const std::string cell = "cell->0";
    // The whole log is compared, so an extra, missing or reordered call fails. The order is start,
    // callback, throttle, then the house banner files beside the module. The control address must
    // be that of the panel itself.
    QCOMPARE(Q(log.Text()),
             Q("_Startup " + cell + " library=" + Pointer(handle) + " 0 505 1 0\n" +
               "_SetCallback " + cell + " repaint=set control=" + Pointer(banner) + "\n" +
               "_SetBandwidthThrottle " + cell + " 2147483647\n" + "_UseDefaultAd " + cell + " " +
               home.File("ad468x60.png") + " " + home.File("ad468x60.url") + "\n"));

    // Cleared before each step so that the next comparison sees the calls of that step alone.
    log.Clear();
    banner->Paint();
    QCOMPARE(Q(log.Text()), QString("_Paint cell->0 468x60 0 0\n"));
    // The module's pixels are what the control shows.
    QCOMPARE(banner->offscreen().pixel(10, 10) & 0xFFFFFF, 0x10C030u);
    // The second point differs from the first only in green (0x40 against 0xC0), so a picture
    // filled with a single colour would not pass.
    QCOMPARE(banner->offscreen().pixel(400, 50) & 0xFFFFFF, 0x104030u);
    log.Clear();
    QTest::mouseClick(banner, Qt::LeftButton);
    QCOMPARE(Q(log.Text()), QString("_OnClick cell->0\n"));
    // A started module takes the click itself. The default address is opened only when no module
    // is running, as in the refused start-up test.
    QVERIFY(opened_.empty());
    QCOMPARE(SetBannerProxy(banner, "proxy.example", 3128, "note"), kDone);

    // The module asks for a repaint: the control paints again, through _Paint.
    parent->show();
    // Qt paints only what is exposed, so the repaint request below would have no visible effect
    // before this point.
    QVERIFY(QTest::qWaitForWindowExposed(parent));
    log.Clear();
    log.RequestRepaint();
    QTRY_VERIFY(log.Text().find("_Paint cell->0 468x60 0 0") != std::string::npos);

    // Destroyed with its parent: _Shutdown once, then nothing more.
    log.Clear();
    // Deletes the banner too, as a child of parent; the banner pointer must not be used after
    // this.
    delete parent;
    QCOMPARE(Q(log.Text()), QString("_Shutdown cell->0\n"));
  }

  void DestroyingTheControlUnloadsTheModule() {
    ModuleHome home(test::TestModuleFile(test::kRecordingModule));
    const std::string module_path = home.File("libadvert.so");
    Status ok = kFailed;
    auto* banner = CreateBannerPanel(0, 0, 505, nullptr, DefaultPicture(), "x", &ok);
    QCOMPARE(ok, kDone);
    QVERIFY(LibraryIsLoaded(module_path));
    delete banner;
    // Holds only if the control had the last reference to the module, since dlclose keeps a
    // library in memory while another handle is open.
    QVERIFY(!LibraryIsLoaded(module_path));

    // Stop and unload by hand: back to an empty control, showing the default picture.
    banner = CreateBannerPanel(0, 0, 505, nullptr, DefaultPicture(), "x", &ok);
    QCOMPARE(StopAdvertModule(banner), kDone);
    // Stopping works once; the second call finds nothing running and fails without harming the
    // control.
    QCOMPARE(StopAdvertModule(banner), kFailed);
    UnloadAdvertModule(banner);
    QVERIFY(!banner->loaded());
    QVERIFY(!LibraryIsLoaded(module_path));
    // Starting needs a loaded module, so after an unload the order has to be load, then start. The
    // same control can go through the cycle again.
    QCOMPARE(StartAdvertModule(banner), kFailed);
    QCOMPARE(LoadAdvertModule(banner), kDone);
    QCOMPARE(StartAdvertModule(banner), kDone);
    QVERIFY(banner->started());
    delete banner;
  }

  void RefusedCallbackSkipsTheThrottleButStillRuns() {
    ModuleHome home(test::TestModuleFile(test::kCallbackRefusedModule));
    ModuleLog log(home.File("libadvert.so"));
    Status ok = kFailed;
    std::unique_ptr<TBannerAd> banner(
        CreateBannerPanel(0, 0, 505, nullptr, DefaultPicture(), "x", &ok));
    QCOMPARE(ok, kDone);
    // The module accepted _Startup, so it counts as started even though it refused the repaint
    // callback. The house banner is still set up and painting still goes through the module.
    QVERIFY(banner->started());
    std::string text = log.Text();
    QVERIFY(text.find("_SetCallback") != std::string::npos);
    QVERIFY(text.find("_SetBandwidthThrottle") == std::string::npos);
    QVERIFY(text.find("_UseDefaultAd") != std::string::npos);
    log.Clear();
    banner->Paint();
    QCOMPARE(Q(log.Text()), QString("_Paint cell->0 468x60 0 0\n"));
    QCOMPARE(StopAdvertModule(banner.get()), kDone);
    log.Clear();
    QCOMPARE(StartAdvertModule(banner.get()), kFailed);  // _SetCallback refused again
    // The returned status and started() answer different questions: kFailed reports the refused
    // callback, while the module itself is running. A caller must not take kFailed to mean that it
    // is stopped.
    QVERIFY(banner->started());
  }

  void MissingModuleOrEntryPointIsTheFatalStartupMessage() {
    for (const std::string& module : {test::TestModuleFile(test::kNoPaintModule), std::string()}) {
      ModuleHome home(module);
      QWidget pBanner;
      Preferences preferences;
      preferences.useProxy = 1;
      preferences.proxyHost = "proxy.example";
      BannerStartup b = BannerStartupStep(&pBanner, preferences);
      QVERIFY(!b.ok);
      // Even on failure a panel exists and belongs to pBanner, but it has neither module nor
      // default picture, and a click on it opens nothing.
      QVERIFY(b.bannerPanel != nullptr);
      QCOMPARE(b.bannerPanel->parentWidget(), &pBanner);
      QCOMPARE(Q(b.errorText), Q(std::string(BuiltInText(TextId::kAdvertFailed))));
      QVERIFY(!b.bannerPanel->loaded());
      QVERIFY(b.bannerPanel->defaultImage() == nullptr);
      QTest::mouseClick(b.bannerPanel, Qt::LeftButton);
      QVERIFY(opened_.empty());
    }
  }

  // A module in a folder anyone can write to could be anyone's: it is not
  // loaded (its code would run at once), the banner shows its own picture,
  // and the About box says why.
  void AModuleOthersCouldHaveWrittenGivesTheBuiltInPicture() {
    ModuleHome home(test::TestModuleFile(test::kRecordingModule));
    ::chmod(home.Path().c_str(), 0777);
    QWidget pBanner;
    BannerStartup b = BannerStartupStep(&pBanner, Preferences{});
    // Unlike a missing entry point, a refused folder is no fatal error: start-up succeeds without
    // the module and the panel keeps a default picture to paint.
    QVERIFY(b.ok);
    QVERIFY(b.bannerPanel != nullptr);
    QVERIFY(!b.bannerPanel->loaded());
    QVERIFY(b.bannerPanel->defaultImage() != nullptr);
    const std::string why = "its folder '" + home.Path() + "' is writable by others than its owner";
    QCOMPARE(Q(AdvertModuleRefusal()), Q(why));
    QVERIFY(ProgramInfoText(3).find("the advertising module was not loaded: " + why) !=
            std::string::npos);
    b.bannerPanel->Paint();
    QVERIFY(!b.bannerPanel->offscreen().isNull());
    // Deleting a child widget also takes it out of its parent, so pBanner will not delete it a
    // second time.
    delete b.bannerPanel;
    // A module that may be loaded clears the reason.
    ::chmod(home.Path().c_str(), 0700);
    QWidget again;
    BannerStartup loaded = BannerStartupStep(&again, Preferences{});
    QVERIFY(loaded.ok);
    QVERIFY(loaded.bannerPanel->loaded());
    // The reason is kept for the whole process and not per banner, so a successful load has to
    // clear it or the About box would go on reporting it.
    QVERIFY(AdvertModuleRefusal().empty());
    delete loaded.bannerPanel;
  }

  void StartupStepPassesTheProxyOnlyWhenEnabled() {
    struct Case {
      bool enabled;
      uint16_t port;  // kept in the preferences' signed 16 bits, used unsigned
    };
    for (const Case c : {Case{false, 8080}, Case{true, 8080}, Case{true, 60000}}) {
      const bool enabled = c.enabled;
      ModuleHome home(test::TestModuleFile(test::kRecordingModule));
      ModuleLog log(home.File("libadvert.so"));
      QWidget pBanner;
      Preferences preferences;
      preferences.useProxy = enabled ? 1 : 0;
      preferences.proxyHost = "proxy.example";
      // 60000 does not fit in a signed 16-bit value and is stored as 60000 - 65536 = -5536. The
      // log must still show 60000, which proves that the port is read back as unsigned.
      preferences.proxyPort = static_cast<int16_t>(c.port);
      BannerStartup b = BannerStartupStep(&pBanner, preferences);
      QVERIFY(b.ok);
      QVERIFY(b.errorText.empty());
      QCOMPARE(b.bannerPanel->bannerId(), 505);
      QCOMPARE(b.bannerPanel->pos(), QPoint(0, 0));
      QCOMPARE(Q(b.bannerPanel->defaultUrl()),
               Q(std::string(BuiltInText(TextId::kDefaultBannerAddress))));
      bool sent = log.Text().find("_SetProxy cell->0 proxy.example " + std::to_string(c.port) +
                                  " []\n") != std::string::npos;
      // Checks both directions: the proxy must reach the module when enabled and must not when
      // disabled, although host and port are filled in either way.
      QCOMPARE(sent, enabled);
      // The proxy goes last, after the module was pointed at the house banner.
      if (enabled) QVERIFY(log.Text().rfind("_SetProxy") > log.Text().rfind("_UseDefaultAd"));
    }
  }

  void SwitchingPagesMovesTheOneBannerWithoutRestartingIt() {
    ModuleHome home(test::TestModuleFile(test::kRecordingModule));
    ModuleLog log(home.File("libadvert.so"));
    QWidget window;
    auto* panBox = new QTabWidget(&window);
    // The tab widget and the areas carry the same object names that the main window test looks up,
    // so this small window has the layout of the real one.
    panBox->setObjectName("PanBox");
    QFrame* areas[3];
    const char* pages[] = {"TabQuery", "TabDuplicates", "TabWords"};
    const char* names[] = {"PBanner", "PBannerDuplicates", "PBannerWords"};
    for (int i = 0; i < 3; ++i) {
      auto* page = new QWidget;
      page->setObjectName(pages[i]);
      areas[i] = new QFrame(page);
      areas[i]->setObjectName(names[i]);
      areas[i]->setGeometry(10, 80, 468, 60);
      panBox->addTab(page, pages[i]);
    }
    auto* other = new QWidget;
    other->setObjectName("Other");
    panBox->addTab(other, "Other");
    // Captured by reference below, so the slot sees the panel once start-up has made it and a null
    // pointer until then.
    QWidget* bannerPanel = nullptr;
    QObject::connect(panBox, &QTabWidget::currentChanged,
                     [&](int) { MoveBannerToPage(panBox, bannerPanel); });
    BannerStartup b = BannerStartupStep(areas[0], Preferences{});
    QVERIFY(b.ok);
    bannerPanel = b.bannerPanel;
    window.resize(520, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    panBox->setCurrentIndex(1);  // "Filters"
    QCOMPARE(bannerPanel->parentWidget(), static_cast<QWidget*>(areas[1]));
    QCOMPARE(bannerPanel->pos(), QPoint(0, 0));
    // Qt hides a widget when it gets a new parent, so the move has to show the banner again.
    QTRY_VERIFY(bannerPanel->isVisible());
    panBox->setCurrentIndex(2);
    QCOMPARE(bannerPanel->parentWidget(), static_cast<QWidget*>(areas[2]));
    panBox->setCurrentIndex(3);  // a page without a banner area
    // With no area to go to, the banner stays where it was, on a page that is now hidden, and is
    // picked up again at the next switch.
    QCOMPARE(bannerPanel->parentWidget(), static_cast<QWidget*>(areas[2]));
    panBox->setCurrentIndex(0);
    QCOMPARE(bannerPanel->parentWidget(), static_cast<QWidget*>(areas[0]));
    std::string text = log.Text();
    // Equal first and last positions rule out a second _Startup, so the moves did not restart the
    // module.
    QCOMPARE(text.find("_Startup"), text.rfind("_Startup"));
    QVERIFY(text.find("_Shutdown") == std::string::npos);
    MoveBannerToPage(panBox, nullptr);  // no banner: nothing to move
  }

  void ShippedModuleShowsTheHouseBanner() {
    ModuleHome home(test::ShippedModuleFile());
    // The shipped module draws these files, so they must lie beside it before start-up.
    for (const char* file : {kDefaultAdImageFile, kDefaultAdUrlFile})
      std::filesystem::copy_file(std::string(ORVINE_BIN_DIR) + "/" + file, home.File(file));
    QWidget pBanner;
    BannerStartup b = BannerStartupStep(&pBanner, Preferences{});
    QVERIFY(b.ok);
    QVERIFY(b.bannerPanel->started());
    // Takes the picture from the widget as drawn, not from offscreen(), so the copy to the control
    // is covered too.
    QImage shown = b.bannerPanel->grab().toImage();
    QCOMPARE(shown.size(), QSize(468, 60));
    QCOMPARE(QColor(shown.pixel(385, 11)), QColor(226, 236, 244));
    QCOMPARE(QColor(shown.pixel(0, 0)), QColor(253, 251, 245));
    if (const char* out = std::getenv("ORVINE_BANNER_PICTURE")) shown.save(out);
  }

  // The main window: one banner, started once, shown on every page of the
  // search box. ORVINE_BANNER_PAGES=prefix saves a picture of each page.
  void MainWindowShowsTheBannerOnEveryPage() {
    test::ProgramHome home;  // holds the shipped module and its house banner
    home.WriteCatalogue({"Alpha", "Beta"});
    TFMain window({});
    QVERIFY(!window.closeAfterCreate);
    // Looked up once, before any page change. The checks in the loop use this same pointer, so
    // they show that one banner moves rather than a new one being made for each page.
    auto* banner = window.findChild<TBannerAd*>();
    QVERIFY(banner != nullptr);
    QVERIFY(banner->started());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QFrame* areas[] = {Child<QFrame>(window, "PBanner"), Child<QFrame>(window, "PBannerDuplicates"),
                       Child<QFrame>(window, "PBannerWords")};
    for (int page = 0; page < 3; ++page) {
      Child<QTabWidget>(window, "PanBox")->setCurrentIndex(page);
      QCOMPARE(banner->parentWidget(), static_cast<QWidget*>(areas[page]));
      QCOMPARE(banner->pos(), QPoint(0, 0));
      QTRY_VERIFY(banner->isVisible());
      QImage shown = window.grab().toImage();
      // The sample point is given in banner coordinates and has to be converted, because the
      // picture covers the whole window. It is the point and colour checked in
      // ShippedModuleShowsTheHouseBanner.
      QPoint at = banner->mapTo(&window, QPoint(385, 11));
      QCOMPARE(QColor(shown.pixel(at)), QColor(226, 236, 244));
      if (const char* prefix = std::getenv("ORVINE_BANNER_PAGES"))
        shown.save(QString("%1%2.png").arg(prefix).arg(page + 1));
    }
    QVERIFY(banner->started());
    window.State().projectModified = false;
  }
};

// Provides the QApplication that widgets need; the guiless variant would not do here.
QTEST_MAIN(BannerTest)
#include "banner_test.moc"

// Loading advertising modules, and the module we ship, called the way the
// banner calls it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "banner/advert_module.h"
#include "banner/test_modules.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace orvine {
namespace {

using test::ModuleHome;

// Loads banner modules and checks the loader's rules, then drives the shipped module through its
// table of eight function pointers. The ShippedModule tests load it and call Startup beforehand,
// and the address of cell_ passed with each call marks the context the module was started for.
// What the module did is seen from outside: in return values of 1 or 0, in painted pixels, in the
// text from Describe, and in the program that a click starts.
TEST(AdvertModule, LoadsOnlyWithAllEightEntryPoints) {
  AdvertModule module;
  ASSERT_TRUE(module.Load(test::TestModuleFile(test::kRecordingModule))) << module.error();
  EXPECT_TRUE(module.loaded());
  const AdvertEntryPoints& e = module.entry();
  for (const void* fn :
       {(const void*)e.Startup, (const void*)e.Shutdown, (const void*)e.Paint,
        (const void*)e.OnClick, (const void*)e.SetCallback, (const void*)e.SetBandwidthThrottle,
        (const void*)e.SetProxy, (const void*)e.UseDefaultAd})
    EXPECT_NE(fn, nullptr);
  EXPECT_TRUE(module.Load("/no/such/file.so"));  // already loaded: nothing changes
  module.Unload();
  EXPECT_FALSE(module.loaded());
  // Unload also empties the entry table, so a later caller finds a null pointer and not one from
  // the library that was given up.
  EXPECT_EQ(module.entry().Paint, nullptr);

  AdvertModule no_paint;
  // One absent entry point is enough to refuse the whole module, and the error must name it so
  // that a module author can find it.
  EXPECT_FALSE(no_paint.Load(test::TestModuleFile(test::kNoPaintModule)));
  EXPECT_FALSE(no_paint.loaded());
  EXPECT_NE(no_paint.error().find("_Paint"), std::string::npos) << no_paint.error();

  AdvertModule missing;
  EXPECT_FALSE(missing.Load("/no/such/dir/libadvert.so"));
  EXPECT_FALSE(missing.loaded());
  EXPECT_FALSE(missing.error().empty());
}

bool MappedInThisProcess(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.ends_with(" " + path)) return true;
  return false;
}

// Loading a library runs its code: a module is loaded only when no one but
// its owner could have put it there, and a refused one is never mapped.
TEST(AdvertModule, OnlyAModuleNoOneButItsOwnerCouldHaveWrittenIsLoaded) {
  const bool root = ::geteuid() == 0;
  constexpr uid_t kSomeoneElse = 65534;
  struct Case {
    const char* what;
    mode_t fileMode, folderMode;
    bool fileOfAnother, folderOfAnother;
    const char* refusal;  // nullptr: loaded
  };
  const std::vector<Case> cases{
      {"file writable by others", 0646, 0755, false, false,
       "the module '%f' is writable by others than its owner"},
      {"file writable by the group", 0664, 0755, false, false,
       "the module '%f' is writable by others than its owner"},
      {"folder writable by others", 0755, 0777, false, false,
       "its folder '%d' is writable by others than its owner"},
      {"sticky folder writable by others", 0755, 01777, false, false,
       "its folder '%d' is writable by others than its owner"},
      {"file of another user", 0755, 0755, true, false, "the module '%f' is owned by another user"},
      {"folder of another user", 0755, 0755, false, true,
       "its folder '%d' is owned by another user"},
      {"the user's own", 0755, 0755, false, false, nullptr},
      {"read-only for all", 0444, 0555, false, false, nullptr},
  };
  for (const Case& c : cases) {
    if ((c.fileOfAnother || c.folderOfAnother) && !root) continue;  // only root can give files away
    test::TempDir dir;
    const std::string folder = dir.File("modules");
    const std::string file = folder + "/libadvert.so";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(test::TestModuleFile(test::kRecordingModule), file);
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    if (c.fileOfAnother) ASSERT_EQ(::chown(file.c_str(), kSomeoneElse, kSomeoneElse), 0);
    if (c.folderOfAnother) ASSERT_EQ(::chown(folder.c_str(), kSomeoneElse, kSomeoneElse), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    AdvertModule module;
    const bool loaded = module.Load(file);
    ::chmod(folder.c_str(), 0755);  // so the folder can be removed
    if (c.refusal == nullptr) {
      EXPECT_TRUE(loaded) << c.what << ": " << module.error();
      EXPECT_TRUE(MappedInThisProcess(file)) << c.what;
      continue;
    }
    std::string expected = c.refusal;
    if (std::size_t at = expected.find("%f"); at != std::string::npos)
      expected.replace(at, 2, file);
    if (std::size_t at = expected.find("%d"); at != std::string::npos)
      expected.replace(at, 2, folder);
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_TRUE(module.refused()) << c.what;
    EXPECT_EQ(module.error(), expected) << c.what;
    EXPECT_FALSE(MappedInThisProcess(file)) << c.what;
  }
  // A file that is not there, or lacks an entry point, is no refusal.
  AdvertModule missing;
  EXPECT_FALSE(missing.Load("/no/such/dir/libadvert.so"));
  EXPECT_FALSE(missing.refused());
}

TEST(AdvertModule, PathIsInTheProgramDirectory) {
  ModuleHome home("");
  EXPECT_EQ(AdvertModulePath(), home.Path() + "/libadvert.so");
}

// The shipped module, started as the banner starts it.
class ShippedModule : public ::testing::Test {
 protected:
  // The 505 is the banner number, which comes back as "banner=505" in the module's description.
  // Startup runs once here, so the tests can call the other entry points straight away.
  void SetUp() override {
    ASSERT_TRUE(module_.Load(test::ShippedModuleFile())) << module_.error();
    ASSERT_EQ(e().Startup(&cell_, module_.handle(), 0, 505, 1, 0), 1);
  }
  // gtest calls this even when SetUp failed. Without the check, a module that did not load would
  // be called through a null Shutdown pointer.
  void TearDown() override {
    if (module_.loaded()) e().Shutdown(&cell_);
  }
  const AdvertEntryPoints& e() const { return module_.entry(); }

  struct Pixel {
    uint8_t r, g, b;
    bool operator==(const Pixel&) const = default;
  };
  // The buffer is zeroed for each call, so an alpha of 255 proves that Paint wrote this pixel and
  // that nothing is left from an earlier call. Pixels lie in memory as blue, green, red, alpha,
  // hence the reversed order in the result.
  Pixel PaintAndRead(int x, int y) {
    pixels_.assign(468 * 60 * 4, 0);
    PixelSurface surface{pixels_.data(), 468, 60, 468 * 4};
    EXPECT_EQ(e().Paint(&cell_, &surface, 0, 0), 1);
    const uint8_t* p = PixelAt(surface, x, y);
    EXPECT_EQ(p[3], 255);
    return {p[2], p[1], p[0]};
  }
  // This symbol is not one of the eight entry points, so it is looked up by name. If it is absent
  // the result is an empty string, and the searches in the tests fail without a crash.
  std::string Describe() const {
    auto fn = reinterpret_cast<const char* (*)()>(dlsym(module_.handle(), "OrvineAdvertDescribe"));
    return fn ? fn() : "";
  }

  AdvertModule module_;
  uint32_t word_ = 0;
  // The entry points get the address of this pointer, not the pointer itself, so a caller must
  // keep the pointer variable in place from Startup to Shutdown.
  uint32_t* cell_ = &word_;
  std::vector<uint8_t> pixels_;
};

TEST_F(ShippedModule, ShowsTheHouseBannerFromThePathsItIsGiven) {
  // Its own picture first: grey, with the address in the middle.
  EXPECT_EQ(PaintAndRead(5, 5), (Pixel{238, 241, 244}));
  const std::string png = std::string(ORVINE_BIN_DIR) + "/ad468x60.png";
  const std::string url = std::string(ORVINE_BIN_DIR) + "/ad468x60.url";
  EXPECT_EQ(e().UseDefaultAd(&cell_, png.c_str(), url.c_str()), 1);
  EXPECT_EQ(PaintAndRead(385, 11), (Pixel{226, 236, 244}));
  EXPECT_EQ(PaintAndRead(0, 0), (Pixel{253, 251, 245}));
  EXPECT_NE(Describe().find("picture=house url=https://orvine.example.org/"), std::string::npos)
      << Describe();

  // A file that is not a PNG leaves the module's own picture.
  EXPECT_EQ(e().UseDefaultAd(&cell_, url.c_str(), url.c_str()), 0);
  // The failed call also drops the house banner loaded above: the module goes back to its own grey
  // picture and does not keep the last good one.
  EXPECT_EQ(PaintAndRead(5, 5), (Pixel{238, 241, 244}));
}

TEST_F(ShippedModule, RecordsProxyAndThrottleAndRepaintsThroughTheCallback) {
  // The callback is handed over as a plain function pointer, so its lambda can capture nothing and
  // has to report through statics. They are reset below because they outlive one run of the test
  // when it is repeated in the same process.
  static int repaints = 0;
  static void* repainted = nullptr;
  repaints = 0;
  int control = 0;
  EXPECT_EQ(e().SetCallback(
                &cell_,
                [](void* c) {
                  ++repaints;
                  repainted = c;
                },
                &control),
            1);
  EXPECT_EQ(e().SetBandwidthThrottle(&cell_, 2147483647), 1);
  EXPECT_EQ(e().SetProxy(&cell_, "proxy.example", 3128, ""), 1);
  const std::string png = std::string(ORVINE_BIN_DIR) + "/ad468x60.png";
  e().UseDefaultAd(&cell_, png.c_str(), "/no/such.url");
  // The count covers the throttle, proxy and banner calls together, which may cause only one
  // repaint between them. The callback must get back the pointer it was registered with.
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(repainted, &control);
  std::string d = Describe();
  EXPECT_NE(d.find("banner=505"), std::string::npos) << d;
  EXPECT_NE(d.find("throttle=2147483647"), std::string::npos) << d;
  EXPECT_NE(d.find("proxy=proxy.example:3128"), std::string::npos) << d;
  // Without a click target of its own the house banner opens the home page.
  EXPECT_NE(d.find("url=https://orvine.example.org/"), std::string::npos) << d;

  // Another context is not the one that started the module.
  uint32_t other_word = 0;
  uint32_t* other = &other_word;
  EXPECT_EQ(e().SetProxy(&other, "x", 1, ""), 0);
  // The surface is null here, so the foreign context has to be turned down before anything is
  // painted.
  EXPECT_EQ(e().Paint(&other, nullptr, 0, 0), 0);
}

// A click runs xdg-open with the address as its one argument. The xdg-open
// found first in PATH is a script that writes down its arguments.
TEST_F(ShippedModule, ClickOpensTheAddressWithXdgOpenAndRefusesOptions) {
  test::TempDir dir;
  const std::string log = dir.File("opened.txt");
  // Each argument is written in its own brackets, so an address split at the space would show up
  // as two pairs. The script writes to a second name and renames it at the end: the test waits
  // only for the log to exist and must not read it half written.
  test::WriteFileBytes(dir.File("xdg-open"),
                       "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" + log +
                           ".tmp\"\nmv \"" + log + ".tmp\" \"" + log + "\"\n");
  std::filesystem::permissions(dir.File("xdg-open"), std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The directory goes in front of the old PATH, which stays in place because the script itself
  // needs mv from there.
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);

  struct Case {
    std::string url_file;
    std::string opened;  // empty: nothing may be started
  };
  // The address is found both after a URL= key and as a bare line. The first one has a space and
  // an ampersand, which must arrive unchanged in one argument. The last two start with a dash and
  // would be read as options by xdg-open, so the click must return 0.
  const std::vector<Case> cases = {
      {"[InternetShortcut]\nURL=https://example.org/a b?c=1&d\n",
       "[https://example.org/a b?c=1&d]"},
      {"https://example.org/plain\n", "[https://example.org/plain]"},
      {"URL=--help\n", ""},
      {"-x https://example.org/\n", ""},
  };
  const std::string png = std::string(ORVINE_BIN_DIR) + "/ad468x60.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url_file);
    // A log from the previous case would end the wait below at once and be compared with the wrong
    // address.
    std::filesystem::remove(log);
    test::WriteFileBytes(dir.File("click.url"), c.url_file);
    ASSERT_EQ(e().UseDefaultAd(&cell_, png.c_str(), dir.File("click.url").c_str()), 1);
    EXPECT_EQ(e().OnClick(&cell_), c.opened.empty() ? 0 : 1);
    if (!c.opened.empty()) {
      ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(log); }));
      EXPECT_EQ(test::ReadFileBytes(log), c.opened);
    }
  }
  // No house banner: the module's own picture opens the home page.
  std::filesystem::remove(log);
  // click.url still holds the refused "-x" line from the last case. The click succeeds all the
  // same, because without a house picture the address file that came with it is not used either.
  e().UseDefaultAd(&cell_, "/no/such.png", dir.File("click.url").c_str());
  EXPECT_EQ(e().OnClick(&cell_), 1);
  ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(log); }));
  EXPECT_EQ(test::ReadFileBytes(log), "[https://orvine.example.org/]");
  setenv("PATH", old_path.c_str(), 1);
}

TEST_F(ShippedModule, AnswersNothingOnceShutDown) {
  EXPECT_EQ(e().Shutdown(&cell_), 1);
  EXPECT_EQ(e().OnClick(&cell_), 0);
  EXPECT_EQ(e().Shutdown(&cell_), 0);
  // Started again, it paints again.
  ASSERT_EQ(e().Startup(&cell_, module_.handle(), 0, 505, 1, 0), 1);
  // Shutdown is not final: the same context can be started again, and TearDown then has a running
  // module to shut down.
  EXPECT_EQ(PaintAndRead(5, 5), (Pixel{238, 241, 244}));
}

}  // namespace
}  // namespace orvine

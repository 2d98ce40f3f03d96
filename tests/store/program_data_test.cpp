/*
 * Checks how the program settles on its data files: which of two engine catalogues wins, where the
 * preferences go, and what the version report says about the catalogue. Place lays catalogue files
 * in a temporary folder. Two of the tests steer the program's own paths there with ProgramHomeAt,
 * which changes the process environment, so it must be constructed before those paths are worked
 * out.
 */
#include "store/program_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "base/program_files.h"
#include "base/version.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/preferences.h"
#include "support/temp_dir.h"

namespace orvine {
namespace {

using test::TempDir;

// A catalogue file of that version; "garbage" for a file that is none.
void Place(const std::string& path, std::optional<int> version, bool garbage = false) {
  // Garbage takes precedence over a version; with neither, the path is left without a file.
  if (garbage) {
    test::WriteFileBytes(path, "not a catalogue");
    return;
  }
  if (!version) return;
  EngineList engines = CreateEngineList();
  ASSERT_EQ(WriteCatalogue(engines, path, *version), kDone);
}

TEST(ProgramData, TheUsersCatalogueIsUsedWhenNotOlder) {
  struct Case {
    const char* what;
    std::optional<int> shipped, user;
    bool userGarbage;
    bool usersWins;
  };
  const Case kCases[] = {
      {"no update fetched", 5, std::nullopt, false, false},
      {"an update newer than the shipped one", 5, 6, false, true},
      {"an update of the same version", 5, 5, false, true},
      {"the program was upgraded past the update", 7, 6, false, false},
      {"the user's file is no catalogue", 5, std::nullopt, true, false},
      {"no shipped catalogue: the update alone", std::nullopt, 1, false, true},
      {"neither: the shipped path is reported", std::nullopt, std::nullopt, false, false},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    const std::string shipped = dir.File("shipped.dat"), user = dir.File("user.dat");
    Place(shipped, c.shipped);
    Place(user, c.user, c.userGarbage);
    // With 5 shipped and 5 fetched the user's path must come back, with 7 and 6 the shipped one.
    EXPECT_EQ(ChooseCatalogue(shipped, user), c.usersWins ? user : shipped) << c.what;
  }
}

TEST(ProgramData, ReadCatalogueVersion) {
  TempDir dir;
  int32_t version = -1;
  EXPECT_EQ(ReadCatalogueVersion(dir.File("missing.dat"), version), kFailed);
  // Four different bytes, so a version read in the wrong byte order would not compare equal.
  Place(dir.File("c.dat"), 0x01020304);
  EXPECT_EQ(ReadCatalogueVersion(dir.File("c.dat"), version), kDone);
  EXPECT_EQ(version, 0x01020304);
  // These 19 bytes end before a whole version; the failed read must leave the -1 set below alone.
  test::WriteFileBytes(dir.File("short.dat"), std::string("\x1aQXRMFGqvtEngines\x1a\x01", 19));
  version = -1;
  EXPECT_EQ(ReadCatalogueVersion(dir.File("short.dat"), version), kFailed);
  EXPECT_EQ(version, -1);
}

// Sets the variable for its own lifetime and then restores it, so later tests see the earlier
// environment.
class ProgramHomeAt {
 public:
  explicit ProgramHomeAt(const std::string& dir) {
    // Copied because setenv may invalidate the pointer from getenv; an empty optional means the
    // variable was unset.
    if (const char* old = std::getenv(kProgramHomeVariable)) old_ = old;
    ::setenv(kProgramHomeVariable, dir.c_str(), 1);
  }
  ~ProgramHomeAt() {
    if (old_)
      ::setenv(kProgramHomeVariable, old_->c_str(), 1);
    else
      ::unsetenv(kProgramHomeVariable);
  }

 private:
  std::optional<std::string> old_;
};

TEST(ProgramData, SavingThePreferencesMakesTheirFolder) {
  TempDir dir;
  // Neither folder exists yet, so the save has to make both levels.
  ProgramHomeAt home((dir.path() / "not" / "yet").string());
  Preferences prefs;
  SetPreferenceDefaults(prefs);
  ASSERT_EQ(SavePreferences(prefs), kDone);
  EXPECT_EQ(PreferencesPath(),
            (dir.path() / "not" / "yet" / BuiltInText(TextId::kPreferencesFileName)).string());
  Preferences back;
  EXPECT_EQ(ReadPreferences(back, PreferencesPath()), kDone);
  ReleasePreferences(prefs);
  ReleasePreferences(back);
}

TEST(ProgramData, VersionReportNamesTheCatalogueInUse) {
  TempDir dir;
  ProgramHomeAt home(dir.path().string());
  EXPECT_EQ(VersionReport("orvine-cli"), std::string("orvine-cli ") + kProgramVersion +
                                             "\nengine catalogue: none (" + CataloguePath() +
                                             ")\n");
  // The report after this must show the new file, so the earlier "none" may not be remembered.
  Place(CataloguePath(), 17);
  EXPECT_EQ(VersionReport("orvine"), std::string("orvine ") + kProgramVersion +
                                         "\nengine catalogue version 17 (" + CataloguePath() +
                                         ")\n");
}

}  // namespace
}  // namespace orvine

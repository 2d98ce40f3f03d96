// --version of both programs: the version, then the catalogue in use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version.h"
#include "store/catalogue.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {

TEST(Version, BothProgramsNameTheirVersionAndTheCatalogueInUse) {
  TempDir home;
  const std::string catalogue = home.File("orvine-engines.dat");
  EngineList engines = CreateEngineList();
  ASSERT_EQ(WriteCatalogue(engines, catalogue, 31), kDone);
  std::vector<std::string> programs = {ORVINE_CLI_PATH};
#ifdef ORVINE_GUI_PATH
  programs.push_back(ORVINE_GUI_PATH);
#endif
  for (const std::string& program : programs) {
    // No display at all: the desktop program answers before its toolkit
    // would look for one.
    ProcessResult r = RunProcess({program, "--version"}, "",
                                 {"ORVINE_HOME=" + home.path().string(), "QT_QPA_PLATFORM=xcb",
                                  "DISPLAY=", "WAYLAND_DISPLAY="});
    const std::string name = program.substr(program.rfind('/') + 1);
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.out,
              name + " " + kProgramVersion + "\nengine catalogue version 31 (" + catalogue + ")\n");
  }
  // Without a catalogue it says so and still answers.
  TempDir empty;
  ProcessResult r =
      RunProcess({ORVINE_CLI_PATH, "--version"}, "", {"ORVINE_HOME=" + empty.path().string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("engine catalogue: none (" + empty.File("orvine-engines.dat") + ")"),
            std::string::npos)
      << r.out;
}

}  // namespace orvine::test

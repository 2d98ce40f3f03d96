#include "store/user_definitions.h"

#include <gtest/gtest.h>

#include <string>

#include "core/engine.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

std::string Section(const std::string& name) {
  return "; Learnt from one result page.\n[" + name + "]\nURL=https://" + name +
         ".example/\nFORMAT=<li class=\"mine\">__A__href=\"__URL__\">__TITLE__</a>\n";
}

EngineList Catalogue() {
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(engines,
                         "[One]\nURL=https://one.example/\nFORMAT=<old>__URL__\n\n"
                         "[Two]\nURL=https://two.example/\nFORMAT=<old>__URL__\n");
  return engines;
}

// Two engines repaired, then the one kept first restored: the other still
// stands in for the catalogue's, in this catalogue and not in a newer one.
TEST(UserDefinitions, RestoringOneRepairLeavesTheOthersInForce) {
  TempDir dir;
  const std::string path = dir.File("orvine-engines-mine.txt");
  ASSERT_EQ(KeepUserDefinition("One", Section("One"), 3, path), kDone);
  ASSERT_EQ(KeepUserDefinition("Two", Section("Two"), 3, path), kDone);
  EngineList both = Catalogue();
  EXPECT_EQ(ApplyUserDefinitions(both, 3, path), 2);

  ASSERT_EQ(ForgetUserDefinition("One", path), kDone);
  EXPECT_FALSE(HasUserDefinition("One", path));
  EXPECT_TRUE(HasUserDefinition("Two", path));
  EngineList engines = Catalogue();
  EXPECT_EQ(ApplyUserDefinitions(engines, 3, path), 1);
  EXPECT_EQ(engines[0]->format, "<old>__URL__");
  EXPECT_EQ(engines[1]->format, "<li class=\"mine\">__A__href=\"__URL__\">__TITLE__</a>");
  EngineList newer = Catalogue();
  EXPECT_EQ(ApplyUserDefinitions(newer, 4, path), 0);

  // Kept again after the restore: one version line, both in force.
  ASSERT_EQ(KeepUserDefinition("One", Section("One"), 3, path), kDone);
  EngineList again = Catalogue();
  EXPECT_EQ(ApplyUserDefinitions(again, 3, path), 2);
  EXPECT_EQ(ForgetUserDefinition("Three", path), kRefused);
}

}  // namespace
}  // namespace orvine::test

#include "base/containers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace orvine {
namespace {

struct Record {
  std::string name;
  int order = 0;
};

TEST(RecordList, InstantiatesForEveryElementKind) {
  RecordList<std::unique_ptr<Record>> owned(10, 5);
  EXPECT_EQ(owned.Append(std::make_unique<Record>(Record{"a", 1})), 0);
  ASSERT_NE(owned.At(0), nullptr);
  EXPECT_EQ(owned.At(0)->name, "a");
  owned.Sort([](const Record& a, const Record& b) { return a.order - b.order; });

  StringList strings = CreateStringList(10, 5);
  strings.Append(std::string("x"));
  EXPECT_EQ(FindString(strings, "X", false), 0);

  SortedIndex<std::string_view> byUrl(10, 5, false);
  EXPECT_EQ(byUrl.Insert(std::string_view(owned.At(0)->name)), 0);
  StringSet set = CreateStringSet();
  EXPECT_EQ(set.Insert(std::string("b")), 0);
  EXPECT_EQ(set.Insert(std::string("b")), -1);

  RecentList recent(10);
  EXPECT_EQ(recent.Add("q"), 1);
}

}  // namespace
}  // namespace orvine

// The project file reader over arbitrary bytes (project files are shared
// between people). Whatever it reads must survive a write and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/project_file.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto project = orvine::CreateProject();
  auto in = orvine::ReadFromString(std::string(reinterpret_cast<const char*>(data), size));
  if (orvine::ReadProject(*in, *project) != orvine::kDone) return 0;
  Check(project->query.size() <= orvine::SearchProject::kQueryCapacity);
  Check(project->includeWords.size() <= orvine::SearchProject::kWordListCapacity);
  for (const auto& e : project->results)
    Check(e->title().size() <= 999 && e->url().size() <= 999 && e->description().size() <= 999);

  std::string bytes =
      orvine::WriteToString([&](orvine::RecordStream& s) { orvine::WriteProject(s, *project); });
  auto again = orvine::CreateProject();
  auto in2 = orvine::ReadFromString(bytes);
  Check(orvine::ReadProject(*in2, *again) == orvine::kDone);
  std::string bytes2 =
      orvine::WriteToString([&](orvine::RecordStream& s) { orvine::WriteProject(s, *again); });
  Check(bytes == bytes2);
  return 0;
}

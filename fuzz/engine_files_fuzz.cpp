// The engines' rests and record, read from the data folder (which anyone may
// have edited): whatever is read survives a write and a second read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "store/engine_record.h"
#include "store/engine_rest.h"

namespace {
void Require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Initialised on the first call and kept for the whole process, so later inputs overwrite the
  // same files. mkdtemp fills in the X's in place, which is why the pattern is a writable array;
  // if it fails, the files go straight into /tmp.
  static const std::string dir = [] {
    char pattern[] = "/tmp/orvine-engine-files-fuzz.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string path = dir + "/in.txt";
  // Both readers run on each file, so each also meets the other's signature and must still return
  // kDone.
  for (const char* signature : {"orvine engine rests 1\n", "orvine engine record 1\n"}) {
    {
      // The inner block closes the stream, flushing the bytes to disk before the readers open the
      // path.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << signature << input;
    }
    orvine::RestBook rests;
    Require(orvine::ReadRestBook(path, rests) == orvine::kDone);
    orvine::EngineRecordBook record;
    Require(orvine::ReadEngineRecord(path, record) == orvine::kDone);

    Require(orvine::WriteRestBook(dir + "/rests.txt", rests) == orvine::kDone);
    orvine::RestBook rests2;
    Require(orvine::ReadRestBook(dir + "/rests.txt", rests2) == orvine::kDone);
    // Compares the parsed entries, not file bytes, since the input's text may differ from what the
    // writer produces.
    Require(rests2.rests == rests.rests);
    Require(orvine::WriteEngineRecord(dir + "/record.txt", record) == orvine::kDone);
    orvine::EngineRecordBook record2;
    Require(orvine::ReadEngineRecord(dir + "/record.txt", record2) == orvine::kDone);
    Require(record2.searches == record.searches);
  }
  return 0;
}

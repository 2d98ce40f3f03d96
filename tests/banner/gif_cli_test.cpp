// orvine-cli gif render, run as a banner author would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/run_process.h"
#include "support/store/test_streams.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// Runs the gif render command on small pictures and checks the PPM files it writes, its one-line
// errors and what remains on disk after a failure. Each test works in its own temporary directory,
// while Fixture gives the path of a picture in the test data.
std::string Fixture(const std::string& name) {
  return std::string(ORVINE_TEST_DATA_DIR) + "/gif/" + name;
}

TEST(GifCli, RendersTheFirstFrameUnscaledAsBinaryPpm) {
  TempDir dir;
  ProcessResult plain =
      RunProcess({ORVINE_CLI_PATH, "gif", "render", Fixture("plain.gif"), dir.File("a.ppm")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ProcessResult interlaced =
      RunProcess({ORVINE_CLI_PATH, "gif", "render", Fixture("interlaced.gif"), dir.File("b.ppm")});
  ASSERT_EQ(interlaced.status, 0) << interlaced.err;
  std::string a = ReadFileBytes(dir.File("a.ppm"));
  const std::string header = "P6\n40 30\n255\n";
  // A 13-byte header and three bytes for each of 40 x 30 pixels make 3613 bytes. The size is
  // checked first, so the comparisons after it work on complete files.
  ASSERT_EQ(a.size(), header.size() + 40 * 30 * 3);
  EXPECT_EQ(a.substr(0, header.size()), header);
  // The two files hold the same picture with its rows stored in a different order, so equal output
  // means that the interlaced rows were put back in place.
  EXPECT_EQ(a, ReadFileBytes(dir.File("b.ppm")));

  ProcessResult anim =
      RunProcess({ORVINE_CLI_PATH, "gif", "render", Fixture("animated.gif"), dir.File("c.ppm")});
  ASSERT_EQ(anim.status, 0) << anim.err;
  std::string c = ReadFileBytes(dir.File("c.ppm"));
  const std::string anim_header = "P6\n30 20\n255\n";
  ASSERT_EQ(c.size(), anim_header.size() + 30 * 20 * 3);
  // The first frame is orange with a white disc; the later ones are blue and green.
  EXPECT_EQ(c.substr(anim_header.size(), 3), "\xe0\x40\x10");
}

TEST(GifCli, ANonGifIsAOneLineErrorAndWritesNothing) {
  TempDir dir;
  WriteFileBytes(dir.File("not.gif"), "\x89PNG\r\n\x1a\n not a gif");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The first three cases fail on the input file, each at a later point: unreadable, wrong
  // signature, or a proper signature with nothing to draw after it. The last two fail on the
  // arguments.
  const std::vector<Case> cases = {
      {{"render", dir.File("not.gif"), dir.File("out.ppm")}, "is not a GIF picture"},
      {{"render", dir.File("missing.gif"), dir.File("out.ppm")}, "cannot read"},
      {{"render", Fixture("header_only.gif"), dir.File("out.ppm")}, "no frame"},
      {{"render", Fixture("plain.gif")}, "expects FILE and OUT.ppm"},
      {{"paint"}, "unknown subcommand"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {ORVINE_CLI_PATH, "gif"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // One newline means one line of error text, so neither a second message nor a usage text may
    // follow it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_TRUE(ReadFileBytes(dir.File("out.ppm")).empty());
  EXPECT_EQ(RunProcess({ORVINE_CLI_PATH, "gif", "--help"}).status, 0);
}

TEST(GifCli, AFailedWriteKeepsThePictureRenderedBefore) {
  TempDir dir;
  const std::string out = dir.File("out.ppm");
  WriteFileBytes(out, "an earlier picture");
  {
    // The picture needs 3613 bytes, so writing stops well before its end. The limit is lifted at
    // the closing brace, before the test looks at the files.
    FileSizeLimit limit(100);  // a full disk for the 40 x 30 picture
    ProcessResult r = RunProcess({ORVINE_CLI_PATH, "gif", "render", Fixture("plain.gif"), out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileBytes(out), "an earlier picture");
  // Only the earlier picture may be in the directory. A partly written temporary file would make
  // the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace orvine::test

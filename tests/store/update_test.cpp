// The engine update: the description's forms, the checks that guard the
// catalogue file, and whole checks against a real HTTPS server (nginx with a
// certificate of a test authority that the test makes, in front of a
// scripted loopback server).
#include "store/update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/net_session.h"
#include "net/net_wait.h"
#include "net/socket_layer.h"
#include "store/catalogue.h"
#include "store/update_fetch.h"
#include "store/update_info.h"
#include "store/update_texts.h"
#include "support/http_test_server.h"
#include "support/store/update_bytes.h"
#include "support/temp_dir.h"
#include "support/tls_test_env.h"

namespace orvine {
namespace {

using test::CatalogueBytes;
using test::DescriptionBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// ---- fixtures ------------------------------------------------------------------

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  // Reads just the folder itself and returns bare names, subfolders included, so a test can state
  // the full expected content of a folder in one comparison.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before a test compares them with
  // a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The update server of the tests: scripted answers over real HTTPS (nginx
// with a certificate of the test authority in front of a loopback server),
// counting the requests that reach it.
class HttpsServer {
 public:
  // The TLS side needs the port of the loopback server, so backend_ has to be running before tls_
  // is built. The test authority is trusted just when the TLS side came up; a test must check ok()
  // before it uses the server.
  HttpsServer() : tls_(backend_.port()) {
    if (tls_.ok()) tls_.TrustInThisProcess();
  }

  bool ok() const { return tls_.ok(); }
  const std::string& error() const { return tls_.error(); }
  int port() const { return tls_.port(); }
  const test::TlsTestEnv& tls() const { return tls_; }
  std::string Url(const std::string& path) const { return tls_.Url(path); }
  // A catalogue (a .dat) is served with its signature by the development
  // key beside it, as a mirror of signed catalogues serves it.
  void Put(const std::string& name, const std::string& bytes) {
    // Tests put the same name again and again with new bytes and rely on the latest route taking
    // over.
    backend_.Route("/" + name, test::Reply(200, bytes));
    // The signature is computed over exactly the bytes served, even when they are no catalogue at
    // all. A test that needs a wrong or absent signature must therefore use Answer, which adds no
    // .sig route.
    if (name.ends_with(".dat"))
      backend_.Route("/" + name + ".sig", test::Reply(200, test::SignatureOf(bytes)));
  }
  void Answer(const std::string& name, test::ScriptedResponse response) {
    backend_.Route("/" + name, std::move(response));
  }
  int RequestCount() const { return backend_.RequestCount(); }

 private:
  // Members are built in the order of declaration, whatever the initializer list says: backend_
  // must stay above tls_, whose constructor reads backend_.port().
  test::HttpTestServer backend_;
  test::TlsTestEnv tls_;
};

// The progress display of the tests: records what the update shows, and
// plays the user who cancels a transfer.
class TestHost : public UpdateProgressHost {
 public:
  bool BeginProgress() override {
    // Counted before the busy test, so a refused display shows up in runs as well.
    ++runs;
    if (busy) return false;
    // Each display starts uncancelled; otherwise a cancel in one transfer would be reported again
    // at the end of the next.
    cancelled = false;
    return true;
  }
  bool EndProgress() override {
    ++ends;
    // The return value is how the user's cancel gets back to whoever ends the display.
    return cancelled;
  }
  void ShowProgress(const UpdateProgress& progress) override {
    shown.push_back(progress);
    if (progress.step == UpdateStep::kTransferStarts) ++starts;
    // The user cancels once the body is coming.
    if (runs == cancelInRun && progress.step == UpdateStep::kReceiving) {
      cancelled = true;
      // Cancelling takes both steps: the flag is what EndProgress reports, and the net stop
      // interrupts the transfer that is under way. This host does not take the stop back.
      SetNetStop(true);
    }
  }
  bool Showed(UpdateStep step) const {
    return std::any_of(shown.begin(), shown.end(),
                       [step](const UpdateProgress& p) { return p.step == step; });
  }

  int runs = 0;
  bool busy = false;
  int cancelInRun = 0;  // the transfer (1 description, 2 catalogue) the user cancels
  bool cancelled = false;
  int starts = 0;  // transfers begun under the display
  int ends = 0;    // displays ended
  std::vector<UpdateProgress> shown;
};

// A network session of its own for each test, with a five-second time-out.
class NetUser : public ::testing::Test {
 protected:
  // The member session_ and its scope exist before SetUp runs, so the start and the time-out below
  // happen with this test's session in place. A derived fixture must call this SetUp before it
  // uses the network.
  void SetUp() override {
    NetStartup();
    SetNetTimeout(5000, true);
  }
  void TearDown() override { NetShutdown(); }

  NetSession session_;
  // Declared after session_ so that it is destroyed first: the scope refers to the session and
  // must not outlive it.
  NetSessionScope scope_{session_};
};

// ---- the description -----------------------------------------------------------

TEST(UpdateInfoText, KeyLinesMakeTheDescription) {
  struct Case {
    const char* text;
    const char* listing;
  };
  // The rows fix the reading rules. Keys match in either case, while comments, unknown keys and
  // section headers are skipped. A number ends at its first other character, so "12abc" gives 12,
  // and an empty one gives 0. Of several VERSION lines the last counts (-3, then 4, gives 4), but
  // URL lines add up in their order.
  const std::array<Case, 5> cases{{
      {"VERSION=7\nURL=https://a.example/c.dat\n; a comment\nurl=https://b.example/c.dat\n"
       "Other=1\n[Section]\n",
       "VERSION=7\nURL=https://a.example/c.dat\nURL=https://b.example/c.dat\n"},
      {"version=12abc\r\n", "VERSION=12\n"},
      {"VERSION=\nURL=x\n", "VERSION=0\nURL=x\n"},
      {"VERSION=-3\nVERSION=4\n", "VERSION=4\n"},
      {"", "VERSION=0\n"},
  }};
  for (const Case& c : cases) {
    UpdateInfo info;
    ParseUpdateInfoText(info, c.text);
    // The listing prints the parsed result in one fixed form, so a single string comparison covers
    // the version, the addresses and their order.
    EXPECT_EQ(ListUpdateInfo(info), c.listing) << c.text;
  }
}

TEST(UpdateInfoFile, ConvertedTextReadsBackAndLists) {
  TempDir dir;
  WriteFileBytes(dir.File("in.txt"),
                 "VERSION=9\nURL=https://a.example/1\nURL=https://b.example/2\n");
  // A source that cannot be read must be noticed before the output is created, or a failed
  // conversion would leave an empty description behind.
  EXPECT_EQ(ConvertUpdateInfo(dir.File("missing.txt"), dir.File("out.upd")),
            ConvertResult::kCannotReadText);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.upd")));
  ASSERT_EQ(ConvertUpdateInfo(dir.File("in.txt"), dir.File("out.upd")), ConvertResult::kDone);

  std::string bytes = ReadFileBytes(dir.File("out.upd"));
  EXPECT_EQ(bytes.substr(0, 8), std::string(kUpdateInfoSignature));
  // After the 8 signature bytes come the version in four bytes, lowest first (09 00 00 00), and
  // the number of addresses in two (02 00). The explicit length 6 is needed because the literal
  // contains zero bytes, at which a string built without it would end.
  EXPECT_EQ(bytes.substr(8, 6), std::string("\x09\0\0\0\x02\0", 6));
  // The addresses are not there in plain text.
  EXPECT_EQ(bytes.find("a.example"), std::string::npos);

  // The same bytes are read once through the file and once from memory, and both ways must give
  // the listing of the original text.
  UpdateInfo fromFile;
  ASSERT_EQ(ReadUpdateInfo(fromFile, dir.File("out.upd")), kDone);
  UpdateInfo fromBlock;
  ASSERT_EQ(ParseUpdateInfo(fromBlock, bytes.data(), static_cast<int32_t>(bytes.size())), kDone);
  const char* listing = "VERSION=9\nURL=https://a.example/1\nURL=https://b.example/2\n";
  EXPECT_EQ(ListUpdateInfo(fromFile), listing);
  EXPECT_EQ(ListUpdateInfo(fromBlock), listing);

  // The plain text form is no substitute for the converted one: without the signature at its start
  // the file is refused.
  UpdateInfo notOne;
  EXPECT_EQ(ReadUpdateInfo(notOne, dir.File("in.txt")), kFailed);
}

TEST(ParseUpdateInfo, BlockWithoutSignatureLeavesVersionZero) {
  std::string bytes = DescriptionBytes(5, {"https://a.example/"});
  // The four blocks are a web page, nothing at all, a signature one byte short of its 8 bytes, and
  // a full description whose first byte is exchanged. The short and empty ones also check that the
  // reader does not compare past the end of the block.
  for (std::string block : {std::string("<html>not found</html>"), std::string(),
                            bytes.substr(0, 7), "\x1B" + bytes.substr(1)}) {
    UpdateInfo info;
    EXPECT_EQ(ParseUpdateInfo(info, block.data(), static_cast<int32_t>(block.size())), kFailed);
    // Version 0 with no addresses is what a check goes on with after such a block, so both values
    // matter even though the call failed.
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(info.addresses.Count(), 0);
  }
}

TEST(ParseUpdateInfo, DescriptionCutAt4096LosesTheAddressesBehindTheCut) {
  // Five addresses of 1000 characters: the fifth lies across byte 4096.
  std::vector<std::string> addresses;
  // Each address has 8 + 1 + 9 + 982 = 1000 characters. Behind the 14 header bytes the first four
  // take at least 4000, and the fifth cannot end before byte 5014, well past 4096.
  for (char c : std::string("abcde"))
    addresses.push_back("https://" + std::string(1, c) + ".example/" + std::string(982, c));
  std::string bytes = DescriptionBytes(3, addresses);
  ASSERT_GT(bytes.size(), 5000u);
  UpdateInfo info;
  // The size passed is smaller than the block, just as when a fetch stopped at its capacity. An
  // address that is cut off is dropped whole, not returned in part, and the call still succeeds.
  ASSERT_EQ(ParseUpdateInfo(info, bytes.data(), kUpdateDescriptionCapacity), kDone);
  EXPECT_EQ(info.version, 3);
  ASSERT_EQ(info.addresses.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(*info.addresses.At(i), addresses[i]);
  // A count that promises more than the block holds reads what is there.
  std::string promise = DescriptionBytes(3, {"https://a.example/"});
  // Bytes 12 and 13 hold the number of addresses, lowest byte first: FF 7F stands for 32767, while
  // the block holds one. The reader must stop at the end of the block instead of trusting this
  // number.
  promise[12] = '\xFF';
  promise[13] = '\x7F';
  UpdateInfo many;
  ASSERT_EQ(ParseUpdateInfo(many, promise.data(), static_cast<int32_t>(promise.size())), kDone);
  EXPECT_EQ(ListUpdateInfo(many), "VERSION=3\nURL=https://a.example/\n");
}

TEST(PickDownloadUrl, ChoosesAmongTheHttpsAddressesOnly) {
  UpdateInfo info;
  // Three of the six entries are usable. The scheme is matched in either case, so the HTTPS one
  // counts, while http, ftp and the empty address are passed over.
  for (const char* a : {"https://a.example/c", "http://plain.example/c", "https://b.example/c", "",
                        "ftp://f.example/c", "HTTPS://C.example/c"})
    info.addresses.Append(std::string(a));
  const std::array<const char*, 3> usable{"https://a.example/c", "https://b.example/c",
                                          "HTTPS://C.example/c"};
  // The random function may return more than n - 1, and the result is taken modulo the number of
  // usable addresses: for r = 4 the index is 4 % 3 = 1, which is b.example.
  for (int r = 0; r < 6; ++r)
    EXPECT_EQ(PickDownloadUrl(info,
                              [r](int n) {
                                // n counts the https addresses alone, not all six entries;
                                // otherwise a draw could land on an unusable one.
                                EXPECT_EQ(n, 3);
                                return r;
                              }),
              usable[r % 3]);
  // Now without a function passed in. With 200 draws among three addresses it is practically
  // certain that each turns up, and the comparison of the sets also fails if an unusable one is
  // ever returned.
  std::set<std::string> seen;
  std::srand(1);
  for (int i = 0; i < 200; ++i) seen.insert(*PickDownloadUrl(info));
  EXPECT_EQ(seen, std::set<std::string>(usable.begin(), usable.end()));

  // With no https address there is nothing to pick, and the result is empty rather than a plain
  // http address.
  UpdateInfo plain;
  plain.addresses.Append(std::string("http://plain.example/c"));
  EXPECT_FALSE(PickDownloadUrl(plain));
  EXPECT_FALSE(PickDownloadUrl(UpdateInfo{}));
}

// ---- after a replacement -------------------------------------------------------------

TEST(ReloadCatalogue, KeepsTheSelectionByName) {
  TempDir dir;
  WriteFileBytes(dir.File("c.dat"), CatalogueBytes({"Alpha", "Beta", "Gamma"}, 8));
  EngineList engines = CreateEngineList();
  // Starts at a value that differs from the file's 8, so the check below proves that the reload
  // wrote it.
  int32_t version = 2;
  StringList selection;
  // "Vanished" is not in the new catalogue, and "Alpha" is in the catalogue but not selected: one
  // name for each way in which the two lists can differ.
  for (const char* n : {"Beta", "Vanished", "Gamma"}) selection.Append(std::string(n));

  ASSERT_EQ(ReloadCatalogue(engines, version, dir.File("c.dat"), selection), kDone);
  EXPECT_EQ(version, 8);
  ASSERT_EQ(engines.Count(), 3);
  EXPECT_EQ(engines.At(0)->enabled, 0);  // new in the catalogue
  EXPECT_EQ(engines.At(1)->enabled, 1);
  EXPECT_EQ(engines.At(2)->enabled, 1);
  // The selection itself is rewritten: the name without an engine is gone, and the others keep
  // their order.
  ASSERT_EQ(selection.Count(), 2);
  EXPECT_EQ(*selection.At(0), "Beta");
  EXPECT_EQ(*selection.At(1), "Gamma");

  // A failed reload must leave the engines and the version from before, so that the program can go
  // on working with them.
  EXPECT_EQ(ReloadCatalogue(engines, version, dir.File("none.dat"), selection), kFailed);
  EXPECT_EQ(engines.Count(), 3);
  EXPECT_EQ(version, 8);
}

// ---- progress steps ----------------------------------------------------------------

TEST(UpdateProgressOf, StepsAndNumbersOfEveryStatus) {
  struct Case {
    int status;
    int64_t received, length;
    std::optional<UpdateStep> step;  // none: nothing shown
    int64_t shownLength;
    int percent;
  };
  // An unknown length (-1) and a length of 0 both show as length 0 and 0 percent, which also
  // avoids dividing by zero. Percentages are cut, not rounded: 2047 * 100 / 2048 is 99.95 and
  // shows 99, so 100 appears only when everything is in. In the large row 30000000 * 100 =
  // 3000000000 exceeds a signed 32-bit number. The last two statuses have no step.
  const std::array<Case, 13> cases{{
      {kNetResolving, 0, -1, UpdateStep::kResolving, 0, 0},
      {kNetConnecting, 0, -1, UpdateStep::kConnecting, 0, 0},
      {kNetConnected, 0, -1, UpdateStep::kConnected, 0, 0},
      {kNetReceiving, 1234, -1, UpdateStep::kReceiving, 0, 0},
      {kNetReceiving, 77, 0, UpdateStep::kReceiving, 0, 0},
      {kNetReceiving, 512, 2048, UpdateStep::kReceiving, 2048, 25},
      {kNetReceiving, 2047, 2048, UpdateStep::kReceiving, 2048, 99},
      // received * 100 past 32 bits
      {kNetReceiving, 30000000, 60000000, UpdateStep::kReceiving, 60000000, 50},
      {kNetSendingRequest, 0, -1, UpdateStep::kSendingRequest, 0, 0},
      {kNetReceivedReply, 0, -1, UpdateStep::kReceivedReply, 0, 0},
      {kNetWaitingReply, 0, -1, UpdateStep::kWaitingReply, 0, 0},
      {4, 0, -1, std::nullopt, 0, 0},
      {0, 0, -1, std::nullopt, 0, 0},
  }};
  for (const Case& c : cases) {
    NetProgress p;
    p.status = c.status;
    p.received = c.received;
    p.length = c.length;
    std::optional<UpdateProgress> shown = UpdateProgressOf(p);
    // ASSERT, because the lines below read both optionals and may do so only when both hold a
    // value.
    ASSERT_EQ(shown.has_value(), c.step.has_value()) << c.status;
    if (!shown) continue;
    EXPECT_EQ(shown->step, *c.step) << c.status;
    EXPECT_EQ(shown->received, c.step == UpdateStep::kReceiving ? c.received : 0) << c.status;
    EXPECT_EQ(shown->length, c.shownLength) << c.status;
    EXPECT_EQ(shown->percent, c.percent) << c.status;
  }
}

// ---- the waiting transfers (plain loopback HTTP for the scripted answers) ---------

class FetchTest : public NetUser {};

TEST_F(FetchTest, FetchToMemoryKeepsTheFirst4096Bytes) {
  test::HttpTestServer server;
  std::string body(5000, 'd');
  // The letters run through the alphabet, so a piece that is lost, doubled or shifted changes the
  // text, which 5000 equal characters would hide.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  // The answer comes in four pieces with pauses between them, so the buffer has to be filled over
  // several reads.
  server.Route("/long", test::Reply(200, body).SplitAt({100, 3000, 4500}, 5));
  // Here no length is announced and the end of the body is the end of the connection. The cut at
  // the capacity must work the same way without knowing the size beforehand.
  server.Route("/unannounced", test::ReplyWithoutLength(200, body));
  for (const char* path : {"/long", "/unannounced"}) {
    std::string buffer;
    int length = -1;
    std::vector<int> statuses;
    ASSERT_EQ(FetchToMemory(buffer, length, kUpdateDescriptionCapacity, server.Url(path), false, "",
                            0, [&](NetProgress& p) { statuses.push_back(p.status); }),
              kDownloadDone)
        << path;
    // A body longer than the capacity is not an error: the result is done, and the rest of the
    // 5000 bytes is dropped.
    EXPECT_EQ(length, 4096);
    EXPECT_EQ(buffer, body.substr(0, 4096));
    EXPECT_EQ(statuses.front(), kNetResolving);
    EXPECT_EQ(statuses.back(), kNetReceiving);
  }
}

TEST_F(FetchTest, FetchToMemoryFailures) {
  test::HttpTestServer server;
  server.Route("/missing", test::Reply(404, "no"));
  server.Route("/busy", test::Reply(503, "later"));
  // Announces 100 bytes and sends 9. The missing rest must make the transfer fail instead of
  // passing for a complete, short body.
  server.Route("/short", test::RawReply("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this"));
  struct Case {
    std::string url;
    DownloadResult result;
  };
  // Three kinds of failure are told apart: an answer that is no use (404 or an incomplete body), a
  // server that is unavailable for now (503), and no connection at all, for which a closed port is
  // asked.
  const std::vector<Case> cases{
      {server.Url("/missing"), kDownloadFailed},
      {server.Url("/busy"), kDownloadUnavailable},
      {server.Url("/short"), kDownloadFailed},
      {"http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/", kDownloadNothing},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a failed fetch leaves both the buffer and the length as the
    // caller had them.
    std::string buffer = "kept";
    int length = 4;
    EXPECT_EQ(FetchToMemory(buffer, length, kUpdateDescriptionCapacity, c.url, false, "", 0, {}),
              c.result)
        << c.url;
    EXPECT_EQ(length, 4);
    EXPECT_EQ(buffer, "kept");
  }
}

// ---- whole checks over HTTPS -------------------------------------------------------

class CheckTest : public NetUser {
 protected:
  void SetUp() override {
    // The base class starts the network first; the servers and the request set up below depend on
    // it.
    NetUser::SetUp();
    // Made here and held by a pointer, so that a test can take the server away in the middle of
    // its run.
    server_ = std::make_unique<HttpsServer>();
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // server that did not start.
    ASSERT_TRUE(server_->ok()) << server_->error();
    // The same files over plain http, where the redirects lead.
    plain_.Route("/new.dat", test::Reply(200, CatalogueBytes({"Plain"}, 6)));
    plain_.Route("/engines.upd", test::Reply(200, DescriptionBytes(6, {"https://localhost/"})));
    server_->Answer("to-http.dat", test::Redirect(302, plain_.Url("/new.dat")));
    server_->Answer("to-http.upd", test::Redirect(302, plain_.Url("/engines.upd")));
    catalogue_ = dir_.File("orvine-engines.dat");
    old_ = CatalogueBytes({"Alpha", "Beta"}, 5);
    WriteFileBytes(catalogue_, old_);
    request_.url = server_->Url("/engines.upd");
    // Matches the version of the file written above. The request carries this number by itself,
    // and a test can change it without touching the file.
    request_.currentVersion = 5;
    request_.cataloguePath = catalogue_;
    // Clears the remembered outcome. Without this call before a further check, the earlier result
    // is returned and no server is asked.
    ResetUpdateCheck(request_);
  }

  void Offer(int32_t version, const std::vector<std::string>& addresses) {
    server_->Put("engines.upd", DescriptionBytes(version, addresses));
  }
  void ExpectOldCatalogueKept() {
    EXPECT_EQ(ReadFileBytes(catalogue_), old_);
    // The second half of the promise: apart from the unchanged bytes, no half-finished replacement
    // may stay beside the catalogue.
    EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"orvine-engines.dat"});
  }

  TempDir dir_;
  test::HttpTestServer plain_;
  std::unique_ptr<HttpsServer> server_;
  std::string catalogue_, old_;
  UpdateRequest request_;
  TestHost host_;
};

TEST_F(CheckTest, NewerVersionReplacesTheCatalogueOncePerRun) {
  std::string fresh = CatalogueBytes({"Beta", "Delta"}, 6);
  server_->Put("new.dat", fresh);
  Offer(6, {server_->Url("/new.dat")});

  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
  EXPECT_EQ(request_.outcome, kUpdateReplaced);
  EXPECT_EQ(ReadFileBytes(catalogue_), fresh);
  EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"orvine-engines.dat"});
  EXPECT_EQ(server_->RequestCount(), 3);  // the description, the catalogue, its signature
  // Three requests but two displays: fetching the signature opens no display of its own and
  // announces no start.
  EXPECT_EQ(host_.runs, 2);
  EXPECT_EQ(host_.starts, 2);
  for (UpdateStep step :
       {UpdateStep::kResolving, UpdateStep::kConnecting, UpdateStep::kConnected,
        UpdateStep::kSendingRequest, UpdateStep::kWaitingReply, UpdateStep::kReceivedReply})
    EXPECT_TRUE(host_.Showed(step)) << static_cast<int>(step);
  // Each transfer begins with its start, before any of its steps.
  EXPECT_EQ(host_.shown.front().step, UpdateStep::kTransferStarts);
  // The last receiving step must reach the full size with 100 percent, so that the display does
  // not stop short of the end.
  const int64_t size = static_cast<int64_t>(fresh.size());
  EXPECT_TRUE(std::any_of(host_.shown.begin(), host_.shown.end(), [size](const UpdateProgress& p) {
    return p.step == UpdateStep::kReceiving && p.received == size && p.length == size &&
           p.percent == 100;
  }));

  // The same run does not ask again, even with the server gone.
  server_.reset();
  // The answer comes from request_.outcome. With the server destroyed, any attempt to connect
  // would turn this into a failure.
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
  EXPECT_EQ(host_.runs, 2);
  EXPECT_EQ(ReadFileBytes(catalogue_), fresh);
}

TEST_F(CheckTest, SameOrSmallerVersionIsUpToDate) {
  // The file itself would be newer (9), so an offer of 5 or less must end the check before the
  // file is looked at.
  server_->Put("new.dat", CatalogueBytes({"Delta"}, 9));
  for (int32_t offered : {5, 4, -7}) {
    Offer(offered, {server_->Url("/new.dat")});
    ResetUpdateCheck(request_);
    // The counter runs on over the whole test, so each pass compares with its own starting value.
    int before = server_->RequestCount();
    EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateUpToDate) << offered;
    EXPECT_EQ(server_->RequestCount(), before + 1);  // the description only
    // Being up to date is remembered like a replacement: without a reset the second call sends no
    // request.
    EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateUpToDate);
    EXPECT_EQ(server_->RequestCount(), before + 1);
    ExpectOldCatalogueKept();
  }
  // The comparison is signed: a negative loaded version is older than 0.
  Offer(0, {server_->Url("/new.dat")});
  request_.currentVersion = -1;
  ResetUpdateCheck(request_);
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
}

// The file the server hands out decides, not the number its description
// offers: one that is not newer than the catalogue in use is never put in
// place nor reported as an update (an older one would lose to the shipped
// catalogue; every later check would fetch and "install" it again).
TEST_F(CheckTest, ADownloadNotNewerThanTheCatalogueInUseIsUpToDate) {
  struct Case {
    int32_t downloaded;
    UpdateResult result;
  };
  // The loaded version is 5, so 4 is older, 5 equal and 6 newer. The replacing row must come last,
  // since the rows before it compare the file with old_.
  const std::vector<Case> cases{
      {4, kUpdateUpToDate},
      {5, kUpdateUpToDate},
      {6, kUpdateReplaced},
  };
  for (const Case& c : cases) {
    const std::string fresh = CatalogueBytes({"Delta"}, c.downloaded);
    server_->Put("new.dat", fresh);
    // 99 is above the loaded 5, so the description lets every row through and the version inside
    // the downloaded file makes the decision.
    Offer(99, {server_->Url("/new.dat")});
    ResetUpdateCheck(request_);
    const int before = server_->RequestCount();
    EXPECT_EQ(CheckForUpdate(request_, host_), c.result) << c.downloaded;
    EXPECT_EQ(request_.outcome, c.result) << c.downloaded;
    // The signature is fetched in the rows that turn out not newer, too, so the count is the same
    // for all three.
    EXPECT_EQ(server_->RequestCount(), before + 3) << c.downloaded;  // with the signature
    if (c.result == kUpdateReplaced) {
      EXPECT_EQ(ReadFileBytes(catalogue_), fresh);
    } else {
      ExpectOldCatalogueKept();
    }
  }
}

TEST_F(CheckTest, DescriptionWithoutSignatureIsUpToDateUnlessTheCatalogueIsNegative) {
  server_->Put("engines.upd", "<html>moved elsewhere</html>");
  // The unreadable description counts as version 0 without addresses, and 0 is not newer than 5.
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateUpToDate);
  ResetUpdateCheck(request_);
  // Now the same version 0 is newer than -1, so the check goes on to choose an address, finds none
  // and fails.
  request_.currentVersion = -1;
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed);
  EXPECT_EQ(request_.failure, UpdateFailure::kNoAddress);
  EXPECT_EQ(request_.outcome, kUpdateNone);
  ExpectOldCatalogueKept();
}

TEST_F(CheckTest, ThreeAddressesThePickAmongThem) {
  const std::array<std::string, 3> names{"a.dat", "b.dat", "c.dat"};
  std::vector<std::string> addresses;
  for (const std::string& name : names) {
    // Each file names its source, so the bytes in place tell which address was used.
    server_->Put(name, CatalogueBytes({"From " + name}, 6));
    addresses.push_back(server_->Url("/" + name));
  }
  Offer(6, addresses);
  for (int pick : {2, 0, 1}) {  // chosen anew at each check
    ResetUpdateCheck(request_);
    // Replaces the random choice by a fixed one; n must be 3, as all the offered addresses are
    // https.
    request_.random = [pick](int n) {
      EXPECT_EQ(n, 3);
      return pick;
    };
    // Succeeds in all three passes although version 6 is already on disk after the first: the
    // comparison uses request_.currentVersion, which stays 5, and not the file at the catalogue's
    // path.
    ASSERT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
    EXPECT_EQ(request_.downloadUrl, addresses[pick]);
    EXPECT_EQ(ReadFileBytes(catalogue_), CatalogueBytes({"From " + names[pick]}, 6));
  }
}

TEST_F(CheckTest, FaultsLeaveTheOldCatalogue) {
  // Put signs whatever it serves, so the signatures of these three files match and the refusal has
  // to come from their contents.
  server_->Put("garbage.dat", "<html>Service unavailable</html>");
  std::string whole = CatalogueBytes({"Delta", "Epsilon"}, 6);
  server_->Put("truncated.dat", whole.substr(0, whole.size() - 3));
  // Well formed and newer, but without a single engine: putting it in place would leave the user
  // with nothing to search with.
  server_->Put("empty.dat", CatalogueBytes({}, 6));
  struct Case {
    const char* what;  // without a description: the address asked
    std::string description;
    UpdateFailure failure;
    std::string reason = {};  // when given, what the user is told
  };
  const std::vector<Case> cases{
      {"/absent.upd", "", UpdateFailure::kDescriptionFailed,
       "the update description could not be fetched: status 404"},
      {"/to-http.upd", "", UpdateFailure::kDescriptionFailed},
      {"no https address", DescriptionBytes(6, {"http://127.0.0.1:1/new.dat"}),
       UpdateFailure::kNoAddress},
      {"no address at all", DescriptionBytes(6, {}), UpdateFailure::kNoAddress},
      {"download fails", DescriptionBytes(6, {server_->Url("/missing.dat")}),
       UpdateFailure::kDownloadFailed, "the catalogue could not be downloaded: status 404"},
      {"download redirected to http", DescriptionBytes(6, {server_->Url("/to-http.dat")}),
       UpdateFailure::kDownloadFailed},
      {"not a catalogue", DescriptionBytes(6, {server_->Url("/garbage.dat")}),
       UpdateFailure::kNotACatalogue},
      {"truncated catalogue", DescriptionBytes(6, {server_->Url("/truncated.dat")}),
       UpdateFailure::kNotACatalogue},
      {"no engine", DescriptionBytes(6, {server_->Url("/empty.dat")}),
       UpdateFailure::kNotACatalogue},
  };
  for (const Case& c : cases) {
    ResetUpdateCheck(request_);
    // A row without a description asks its own path, which answers with an error or a redirect;
    // the others serve their description at the usual address.
    request_.url = server_->Url(c.description.empty() ? c.what : "/engines.upd");
    if (!c.description.empty()) server_->Put("engines.upd", c.description);
    EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed) << c.what;
    EXPECT_EQ(request_.failure, c.failure) << c.what;
    EXPECT_EQ(request_.outcome, kUpdateNone) << c.what;
    if (!c.reason.empty()) EXPECT_EQ(UpdateFailureReason(request_), c.reason) << c.what;
    ExpectOldCatalogueKept();
  }
}

TEST_F(CheckTest, RedirectToPlainHttpIsRefusedBeforeThePlainRequest) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    UpdateFailure failure;
  };
  const std::vector<Case> cases{
      {"description", [&] { request_.url = server_->Url("/to-http.upd"); },
       UpdateFailure::kDescriptionFailed},
      {"catalogue", [&] { Offer(6, {server_->Url("/to-http.dat")}); },
       UpdateFailure::kDownloadFailed},
  };
  for (const Case& c : cases) {
    ResetUpdateCheck(request_);
    // The first row points the request at the redirecting address, so the usual one is restored
    // before each arrange.
    request_.url = server_->Url("/engines.upd");
    c.arrange();
    EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed) << c.what;
    EXPECT_EQ(request_.failure, c.failure) << c.what;
    // The failure names the reason, so a refused redirect can be told from a server that simply
    // did not answer.
    EXPECT_EQ(request_.netFailure, NetFailure::kLeftHttps) << c.what;
    // The plain server never saw a request: nothing went out in the clear.
    EXPECT_EQ(plain_.RequestCount(), 0) << c.what;
    ExpectOldCatalogueKept();
  }
}

TEST_F(CheckTest, CancelledTransfersLeaveTheOldCatalogue) {
  server_->Put("new.dat", CatalogueBytes({"Delta"}, 6));
  Offer(6, {server_->Url("/new.dat")});
  for (int run : {1, 2}) {  // the description, then the catalogue
    TestHost host;
    // A new host for each pass lets runs start at 0, so that 1 means the description and 2 the
    // catalogue.
    host.cancelInRun = run;
    ResetUpdateCheck(request_);
    EXPECT_EQ(CheckForUpdate(request_, host), kUpdateFailed) << run;
    EXPECT_EQ(request_.failure, UpdateFailure::kCancelled);
    // Shows where the check ended: after a cancel in the description's transfer, no display for
    // the catalogue is opened.
    EXPECT_EQ(host.runs, run);
    ExpectOldCatalogueKept();
  }
  // Nothing stays stopped: the next check goes through.
  ResetUpdateCheck(request_);
  // The test itself never lifts the net stop that the host set, so this succeeds only if the check
  // does so.
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
}

// The front end steps the check; one destroyed in the middle of the
// catalogue's transfer (the window went) ends its display and leaves the
// catalogue as it was, with no replacement file beside it.
TEST_F(CheckTest, ACheckDestroyedMidTransferLeavesTheOldCatalogue) {
  test::ScriptedResponse slow = test::Reply(200, CatalogueBytes({"Delta"}, 6));
  // Offsets for SplitAt count from the start of the whole answer. The 4 steps over the blank
  // line's characters, so the first piece holds the headers and 10 bytes of the body, and the long
  // pause leaves time to destroy the check.
  const size_t headerEnd = slow.Bytes().find("\r\n\r\n") + 4;
  server_->Answer("new.dat", slow.SplitAt({headerEnd + 10}, 3000));
  Offer(6, {server_->Url("/new.dat")});
  {
    UpdateCheck check(request_, host_);
    // A limit for the loop below: a check that hangs fails the test after 20 seconds instead of
    // blocking the whole run.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Stepped until the catalogue's first bytes are in.
    while (!(host_.runs == 2 && host_.shown.back().step == UpdateStep::kReceiving &&
             host_.shown.back().received > 0)) {
      // Step returns true once the check has ended, which must not happen while the body is still
      // held back.
      ASSERT_FALSE(check.Step());
      ASSERT_LT(std::chrono::steady_clock::now(), give_up);
      UpdateWait wait = check.Wait();
      // Sleeps until a socket is ready or the check's own time is up. With 0 the next step is due
      // at once, and a negative value would make poll wait without limit, so both skip the call.
      if (wait.timeoutMs > 0) ::poll(wait.fds.data(), wait.fds.size(), wait.timeoutMs);
    }
    EXPECT_FALSE(check.Ended());
    EXPECT_EQ(FilesIn(dir_.path()).size(), 2u);  // the replacement waits beside it
    // The description's display is closed and the catalogue's is still open; the destructor has to
    // close that one.
    EXPECT_EQ(host_.ends, 1);
  }
  // Leaving the block destroyed the check, which closed the second display.
  EXPECT_EQ(host_.ends, 2);
  EXPECT_EQ(request_.outcome, kUpdateNone);
  ExpectOldCatalogueKept();
}

TEST_F(CheckTest, AnotherProgressRunFailsAtOnce) {
  host_.busy = true;
  Offer(6, {server_->Url("/new.dat")});
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed);
  EXPECT_EQ(request_.failure, UpdateFailure::kBusy);
  // The display is asked for before anything is sent, so a refusal costs no request.
  EXPECT_EQ(server_->RequestCount(), 0);
}

TEST_F(CheckTest, TheNewCatalogueKeepsThePermissionsOfTheOld) {
  std::string fresh = CatalogueBytes({"Delta"}, 6);
  // The signature covers the tail as well, because Put signs all the bytes served; the file must
  // arrive complete, not just its catalogue part.
  fresh += std::string(150000, 'x');  // a download of several blocks; the tail is ignored
  server_->Put("new.dat", fresh);
  Offer(6, {server_->Url("/new.dat")});
  ::chmod(catalogue_.c_str(), 0640);
  ASSERT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
  EXPECT_EQ(ReadFileBytes(catalogue_), fresh);
  struct stat st {};
  ASSERT_EQ(::stat(catalogue_.c_str(), &st), 0);
  // The mask removes the file type from st_mode and keeps the permission bits. 0640 differs from
  // the 0644 or 0600 that new files commonly get, so it must have been copied from the old file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"orvine-engines.dat"});

  // A first catalogue in a folder of its own.
  std::filesystem::create_directory(dir_.File("fresh"));
  // There is no old file here whose permissions could be taken over, and its absence must not
  // count as a failure.
  request_.cataloguePath = dir_.File("fresh/orvine-engines.dat");
  ResetUpdateCheck(request_);
  ASSERT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
  EXPECT_EQ(ReadFileBytes(request_.cataloguePath), fresh);
  EXPECT_EQ(FilesIn(dir_.File("fresh")), std::vector<std::string>{"orvine-engines.dat"});
}

TEST_F(CheckTest, ACatalogueThatCannotBeReplacedIsNotDownloaded) {
  server_->Put("new.dat", CatalogueBytes({"Delta"}, 6));
  Offer(6, {server_->Url("/new.dat")});
  std::filesystem::create_directory(dir_.File("sub"));
  struct Case {
    std::string path;
    UpdateFailure failure;
    NetFailure netFailure;
  };
  // A folder and a device are refused because of what they are, before any network error can
  // arise. In the third row the folder is missing, and the attempt to create the replacement
  // beside the catalogue is what fails.
  const std::vector<Case> cases{
      {dir_.File("sub"), UpdateFailure::kCannotReplace, NetFailure::kNone},
      {"/dev/null", UpdateFailure::kCannotReplace, NetFailure::kNone},
      {dir_.File("no/such/folder.dat"), UpdateFailure::kDownloadFailed,
       NetFailure::kCannotCreateFile},
  };
  for (const Case& c : cases) {
    request_.cataloguePath = c.path;
    ResetUpdateCheck(request_);
    int before = server_->RequestCount();
    EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed) << c.path;
    EXPECT_EQ(request_.failure, c.failure) << c.path;
    EXPECT_EQ(request_.netFailure, c.netFailure) << c.path;
    // The target is tested before the catalogue is requested, so nothing is downloaded that could
    // not be stored.
    EXPECT_EQ(server_->RequestCount(), before + 1) << c.path;  // the description only
    // A file that cannot be made is named.
    if (c.netFailure == NetFailure::kCannotCreateFile)
      EXPECT_EQ(
          UpdateFailureReason(request_),
          "the catalogue could not be downloaded: cannot create the file beside '" + c.path + "'");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("sub")));
  // When the tests run as root, a rename over the device would succeed, so its survival is checked
  // separately.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument in
  // two.
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"orvine-engines.dat", "sub"}));
}

TEST_F(CheckTest, OnlyVerifiedHttpsDescriptions) {
  Offer(6, {server_->Url("/new.dat")});
  // Plain http is refused before any connection.
  request_.url = "http://localhost:" + std::to_string(server_->port()) + "/engines.upd";
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed);
  EXPECT_EQ(request_.failure, UpdateFailure::kNotHttps);
  // Refused before the progress display is even opened.
  EXPECT_EQ(host_.runs, 0);
  // Certificates are verified as everywhere.
  const std::array<std::pair<int, NetFailure>, 2> peers{{
      {server_->tls().mismatchPort(), NetFailure::kHostNameMismatch},
      {server_->tls().untrustedPort(), NetFailure::kCertificateNotTrusted},
  }};
  for (const auto& [port, why] : peers) {
    // No reset is needed between these checks: a failed one leaves no outcome behind, so the next
    // call really asks again.
    request_.url = "https://localhost:" + std::to_string(port) + "/engines.upd";
    EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed);
    EXPECT_EQ(request_.failure, UpdateFailure::kDescriptionFailed);
    // Both peers fail as a description that could not be fetched; the network failure tells the
    // wrong host name from the unknown authority.
    EXPECT_EQ(request_.netFailure, why);
  }
  ExpectOldCatalogueKept();
}

// A mirror can serve anything: only a catalogue signed by the built-in key
// is put in place, and the old one stays otherwise.
TEST_F(CheckTest, OnlyACatalogueSignedByTheBuiltInKeyIsPutInPlace) {
  const std::string fresh = CatalogueBytes({"Beta", "Evil"}, 6);
  std::string changed = fresh;
  // Flips one bit in the middle and keeps the length, so nothing but the signature has to notice
  // the change.
  changed[changed.size() / 2] ^= 0x01;
  TempDir keys;
  const std::string otherKey = keys.File("other.pem");
  WriteFileBytes(otherKey, test::NewKeyPem());
  const std::string good = test::SignatureOf(fresh);
  struct Case {
    const char* what;
    std::string catalogue;
    std::optional<std::string> signature;  // none: not served at all
    UpdateFailure failure;
  };
  // The length of a signature must be exact: one cut to 63 bytes fails, and so does a valid one
  // with a byte behind it. An empty answer counts as a wrong signature, whereas a missing one is a
  // failed download.
  const std::vector<Case> cases{
      {"signed with another key", fresh, test::SignatureOf(fresh, otherKey),
       UpdateFailure::kBadSignature},
      {"a byte changed after signing", changed, good, UpdateFailure::kBadSignature},
      {"a signature cut short", fresh, good.substr(0, 63), UpdateFailure::kBadSignature},
      {"a signature with more behind it", fresh, good + "x", UpdateFailure::kBadSignature},
      {"an empty signature", fresh, std::string(), UpdateFailure::kBadSignature},
      {"no signature", fresh, std::nullopt, UpdateFailure::kDownloadFailed},
  };
  for (const Case& c : cases) {
    // Answer and not Put, which would place a matching signature beside the file and undo the
    // row's fault.
    server_->Answer("new.dat", test::Reply(200, c.catalogue));
    server_->Answer("new.dat.sig",
                    c.signature ? test::Reply(200, *c.signature) : test::Reply(404, "none"));
    Offer(6, {server_->Url("/new.dat")});
    ResetUpdateCheck(request_);
    EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed) << c.what;
    EXPECT_EQ(request_.failure, c.failure) << c.what;
    EXPECT_EQ(request_.outcome, kUpdateNone) << c.what;
    // What is missing is named: the signature, not the catalogue that came.
    if (!c.signature)
      EXPECT_EQ(UpdateFailureReason(request_).rfind(
                    "the catalogue's signature could not be downloaded: status 404", 0),
                0u)
          << UpdateFailureReason(request_);
    ExpectOldCatalogueKept();
  }
  EXPECT_STREQ(UpdateFailureText(UpdateFailure::kBadSignature),
               "the catalogue's signature does not match");
  // The signature of the development key, which this build trusts.
  server_->Answer("new.dat.sig", test::Reply(200, good));
  server_->Answer("new.dat", test::Reply(200, fresh));
  ResetUpdateCheck(request_);
  // The same address and the same steps succeed once bytes and signature belong together, so the
  // refusals above were due to the signature alone.
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
  EXPECT_EQ(ReadFileBytes(catalogue_), fresh);
}

// An endless or an over-long body ends at the download limit, in memory
// and on disk, with "too large".
TEST_F(CheckTest, DownloadsStopAtTheSizeLimit) {
  // Sent over and over by the endless answers; its 65536 bytes alone stay below the limit, since a
  // file with a tail of 150000 bytes is accepted elsewhere.
  const std::string block(64 * 1024, 'z');
  struct Case {
    const char* what;
    std::function<void()> arrange;
    UpdateFailure failure;
  };
  // The endless bodies begin with a valid description or catalogue, so their size is the only
  // fault. The last row sends a single block but announces one byte more than the limit: the
  // refusal has to come from the announced length, without waiting for a body that does not
  // arrive.
  const std::vector<Case> cases{
      {"an endless description",
       [&] {
         server_->Answer("engines.upd",
                         test::RawReply("HTTP/1.0 200 OK\r\n\r\n" + DescriptionBytes(6, {}))
                             .ThenEndlessly(block));
       },
       UpdateFailure::kDescriptionFailed},
      {"an endless catalogue",
       [&] {
         Offer(6, {server_->Url("/new.dat")});
         server_->Answer("new.dat",
                         test::RawReply("HTTP/1.0 200 OK\r\n\r\n" + CatalogueBytes({"Delta"}, 6))
                             .ThenEndlessly(block));
       },
       UpdateFailure::kDownloadFailed},
      {"a catalogue announced too long",
       [&] {
         Offer(6, {server_->Url("/new.dat")});
         server_->Answer("new.dat", test::RawReply("HTTP/1.0 200 OK\r\nContent-Length: " +
                                                   std::to_string(kUpdateDownloadLimit + 1) +
                                                   "\r\n\r\n" + block)
                                        .HoldOpen());
       },
       UpdateFailure::kDownloadFailed},
  };
  for (const Case& c : cases) {
    ResetUpdateCheck(request_);
    // The later rows call Offer and so replace the endless description of the first; without that
    // they would not get as far as the catalogue.
    c.arrange();
    EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateFailed) << c.what;
    EXPECT_EQ(request_.failure, c.failure) << c.what;
    EXPECT_EQ(request_.netFailure, NetFailure::kTooLarge) << c.what;
    EXPECT_STREQ(NetFailureText(request_.netFailure), "too large");
    ExpectOldCatalogueKept();
  }
  // Up to the limit, a long body is no fault (the description keeps its
  // first 4096 bytes).
  server_->Put("new.dat", CatalogueBytes({"Delta"}, 6));
  server_->Put("engines.upd",
               DescriptionBytes(6, {server_->Url("/new.dat")}) + std::string(100000, 'x'));
  ResetUpdateCheck(request_);
  // The version and the address lie at the start of the description, within the part that is kept,
  // so the 100000 bytes behind them change nothing.
  EXPECT_EQ(CheckForUpdate(request_, host_), kUpdateReplaced);
}

}  // namespace
}  // namespace orvine

// orvine-cli update-info and orvine-cli update, run as a user runs them,
// against a real HTTPS update server (nginx with the test authority in front
// of a scripted loopback server) and a real HTTP proxy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/record_stream.h"
#include "store/update_info.h"
#include "support/http_test_server.h"
#include "support/run_process.h"
#include "support/store/update_bytes.h"
#include "support/temp_dir.h"
#include "support/tinyproxy.h"
#include "support/tls_test_env.h"

namespace orvine::test {
namespace {

// Covers the way an engine catalogue reaches a user: describing an offer, signing a catalogue and
// updating to it. For the update tests a TLS front passes requests on to a scripted server, and
// the program asks in turn for the description, the catalogue it names and the signature at that
// address plus .sig. The outcome is read from the catalogue on disk, which has to hold either the
// new bytes or the old ones. The routes are shared state: the offer has to be set before the
// update runs, and a changed download needs a new .sig route, because the signature covers its
// exact bytes.
const std::string kOffer = std::string(ORVINE_TEST_DATA_DIR) + "/update/offer.txt";

// The env entries have the form NAME=value. Tests that build, list or sign pass none, while the
// update fixture uses them to point the program at its own folder and certificates.
ProcessResult Cli(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), ORVINE_CLI_PATH);
  return RunProcess(args, "", env);
}

TEST(UpdateInfoCli, BuildThenListShowsTheDescription) {
  TempDir dir;
  std::string out = dir.File("engines.upd");
  ProcessResult build = Cli({"update-info", "build", kOffer, out});
  ASSERT_EQ(build.status, 0) << build.err;
  ProcessResult list = Cli({"update-info", "list", out});
  ASSERT_EQ(list.status, 0) << list.err;
  // The addresses keep the order of the text. The http one is listed as well: listing does not
  // apply the https rule that update has for --from.
  EXPECT_EQ(list.out,
            "VERSION=12\n"
            "URL=https://mirror-one.example/orvine/engines-12.dat\n"
            "URL=https://mirror-two.example/engines-12.dat\n"
            "URL=http://plain.example/engines-12.dat\n");
}

TEST(UpdateInfoCli, Refusals) {
  TempDir dir;
  WriteFileBytes(dir.File("old.upd"), "kept");
  struct Case {
    std::vector<std::string> args;
    // A part of the message is enough, so the rest of its wording may change.
    const char* message;
  };
  // The first case names an existing file as its output, which the check after the loop finds
  // untouched. The update cases fail on their arguments alone, which is why no server is started
  // here.
  const std::vector<Case> cases{
      {{"update-info", "build", dir.File("none.txt"), dir.File("old.upd")}, "cannot read"},
      {{"update-info", "list", kOffer}, "is not an update description"},
      {{"update-info", "list", dir.File("none.upd")}, "cannot read"},
      {{"update-info", "list"}, "expects one FILE"},
      {{"update-info", "make"}, "unknown subcommand"},
      {{"update", "--from", "http://localhost/engines.upd"}, "is not an https address"},
      {{"update", "--proxy", "nowhere"}, "expects HOST:PORT"},
      {{"update", "--from"}, "needs a value"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileBytes(dir.File("old.upd")), "kept");
}

// A version is a signed 32-bit number on the wire: one past it is refused
// rather than cut to the nearest limit (which no later catalogue could pass),
// and the description that was there stays.
TEST(UpdateInfoCli, VersionMustFitIn32Bits) {
  TempDir dir;
  // Exactly one of listed and refused is set, and refused decides which half of the loop runs.
  struct Case {
    const char* text;
    const char* listed;  // nullptr: refused with this VERSION value
    const char* refused;
  };
  // The limits are 2^31 - 1 = 2147483647 and -2^31 = -2147483648, each tried with its neighbour
  // outside the range. The lower-case key is accepted like the upper-case one. 4294967297 is 2^32
  // + 1 and would turn into version 1 if its upper bits were dropped.
  const std::vector<Case> cases{
      {"VERSION=2147483647\n", "VERSION=2147483647\n", nullptr},
      {"VERSION=-2147483648\n", "VERSION=-2147483648\n", nullptr},
      {"version=2147483648\nURL=https://a.example/e.dat\n", nullptr, "2147483648"},
      {"VERSION=-2147483649\n", nullptr, "-2147483649"},
      {"VERSION=99999999999999999999999 (huge)\n", nullptr, "99999999999999999999999 (huge)"},
      // Only the VERSION line the description takes counts: the last one.
      {"VERSION=4294967297\nVERSION=7\n", "VERSION=7\n", nullptr},
      {"VERSION=7\nVERSION=4294967297\n", nullptr, "4294967297"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("offer.txt"), c.text);
    // Written anew for every case, because an accepted one replaces it with a real description.
    WriteFileBytes(dir.File("out.upd"), "kept");
    ProcessResult build = Cli({"update-info", "build", dir.File("offer.txt"), dir.File("out.upd")});
    if (c.refused != nullptr) {
      EXPECT_EQ(build.status, 1) << c.text;
      // The message quotes the whole value after the equals sign, so "(huge)" belongs to it.
      EXPECT_EQ(build.err, std::string("orvine-cli: update-info build: VERSION '") + c.refused +
                               "' does not fit in 32 bits\n");
      EXPECT_EQ(ReadFileBytes(dir.File("out.upd")), "kept") << c.text;
      continue;
    }
    ASSERT_EQ(build.status, 0) << c.text << build.err;
    ProcessResult list = Cli({"update-info", "list", dir.File("out.upd")});
    // The accepted texts have no URL line, so the version line is the entire listing.
    EXPECT_EQ(list.out, c.listed);
  }
}

// The addresses of a description are anyone's text: ESC and BEL reach the
// terminal only as '?', as in every other command's output.
TEST(UpdateInfoCli, ListKeepsControlsFromTheTerminal) {
  TempDir dir;
  // The last literal is split because a hex escape takes every hex digit that follows: "\x9b2J"
  // would be read as \x9b2, which does not fit in a char. The byte 0x9b starts a control sequence
  // on a terminal in 8-bit mode.
  WriteFileBytes(dir.File("d.upd"), DescriptionBytes(3, {"https://a.example/\x1b]0;owned\x07",
                                                         "https://b.example/\x9b"
                                                         "2J"}));
  ProcessResult list = Cli({"update-info", "list", dir.File("d.upd")});
  ASSERT_EQ(list.status, 0) << list.err;
  // Only the control byte itself becomes '?'; the printable rest of the sequence, such as
  // ]0;owned, stays.
  EXPECT_EQ(list.out, "VERSION=3\nURL=https://a.example/?]0;owned?\nURL=https://b.example/?2J\n");
}

// Starts with a version 3 catalogue in home_ and a correctly signed version 4 on the server. No
// description is served until a test calls Offer.
class UpdateCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The TLS front needs the port of the scripted server, so it is made here and not as a plain
    // member.
    tls_ = std::make_unique<TlsTestEnv>(backend_.port());
    // A fatal failure in SetUp keeps the test body from running, so no test works with a front
    // that did not start.
    ASSERT_TRUE(tls_->ok()) << tls_->error();
    catalogue_ = home_.File(std::string(BuiltInText(TextId::kCatalogueFileName)));
    // The two catalogues differ in engines as well as version, so comparing bytes tells clearly
    // which one is on disk.
    old_ = CatalogueBytes({"Alpha", "Beta"}, 3);
    WriteFileBytes(catalogue_, old_);
    fresh_ = CatalogueBytes({"Beta", "Gamma", "Delta"}, 4);
    backend_.Route("/new.dat", Reply(200, fresh_));
    backend_.Route("/new.dat.sig", Reply(200, orvine::test::SignatureOf(fresh_)));
  }
  // The offered version need not match the catalogue behind the address: Offer(3, ...) can point
  // to the version 4 file, which shows that the description is weighed first.
  void Offer(int32_t version, const std::string& address) {
    backend_.Route("/engines.upd", Reply(200, DescriptionBytes(version, {address})));
  }
  // ORVINE_HOME makes home_ the program's folder, and SSL_CERT_FILE makes it trust the test
  // authority, without which the server's certificate would be refused. Extra options go after
  // --from.
  ProcessResult Update(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"update", "--from", tls_->Url("/engines.upd")};
    args.insert(args.end(), extra.begin(), extra.end());
    return Cli(args, {"ORVINE_HOME=" + home_.path().string(), "SSL_CERT_FILE=" + tls_->caFile()});
  }

  HttpTestServer backend_;
  // Declared after backend_, so it is destroyed first and the front never outlives the server it
  // passes requests to.
  std::unique_ptr<TlsTestEnv> tls_;
  TempDir home_;
  // catalogue_ is a path; old_ and fresh_ are the bytes of the two catalogues.
  std::string catalogue_, old_, fresh_;
};

TEST_F(UpdateCli, NewerCatalogueIsPutInPlace) {
  Offer(4, tls_->Url("/new.dat"));
  ProcessResult r = Update();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(BuiltInText(TextId::kUpdateDone)) + "\n");
  EXPECT_EQ(ReadFileBytes(catalogue_), fresh_);
  // The progress texts, one per line, for both transfers.
  std::string size = std::to_string(fresh_.size());
  // The first text is one block, so its lines have to follow each other without a gap. The other
  // two are looked for on their own: the full size with 100 %, and the path with the new version
  // and the count of Beta, Gamma and Delta.
  for (const std::string& line :
       {std::string("Updating engines\nResolving\nConnecting\nConnected\nSending Request\n"
                    "Waiting for reply\nReceived Reply\n"),
        size + " / " + size + " (100 %)\n", catalogue_ + ": version 4, 3 engines\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n--- in ---\n" << r.err;
  EXPECT_EQ(backend_.RequestCount(), 3);  // the description, the catalogue, its signature
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(home_.path()))
    files.push_back(e.path().filename().string());
  // One file means that neither a temporary file nor the downloaded signature stays in the folder.
  // With a single entry the order of the directory listing does not matter.
  EXPECT_EQ(files, std::vector<std::string>{std::string(BuiltInText(TextId::kCatalogueFileName))});
}

TEST_F(UpdateCli, ABodyOfUnknownLengthShowsTheBytesReceived) {
  // Takes the place of the route from SetUp; the bytes are the same, but the reply does not
  // announce their length.
  backend_.Route("/new.dat", ReplyWithoutLength(200, fresh_));
  backend_.Route("/new.dat.sig", Reply(200, orvine::test::SignatureOf(fresh_)));
  Offer(4, tls_->Url("/new.dat"));
  ProcessResult r = Update();
  ASSERT_EQ(r.status, 0) << r.err;
  // Without a total there is no percentage to show, only the count. The line break in front makes
  // sure that the text starts a line.
  std::string line = "\nReceived " + std::to_string(fresh_.size()) + " bytes\n";
  EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(catalogue_), fresh_);
}

TEST_F(UpdateCli, SameVersionIsUpToDate) {
  // The installed catalogue is version 3 as well, and an equal version is not newer.
  Offer(3, tls_->Url("/new.dat"));
  ProcessResult r = Update();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(BuiltInText(TextId::kUpdateUpToDate)) + "\n");
  EXPECT_EQ(ReadFileBytes(catalogue_), old_);
  // Only the description was asked for, so the decision falls before the catalogue or its
  // signature is fetched.
  EXPECT_EQ(backend_.RequestCount(), 1);
}

TEST_F(UpdateCli, ACatalogueNotSignedByTheBuiltInKeyLeavesTheOldOne) {
  TempDir keys;
  WriteFileBytes(keys.File("other.pem"), orvine::test::NewKeyPem());
  // The first signature is well formed but made with a different key; the second has the right
  // length of 64 bytes and is no signature at all. The catalogue itself is complete and newer, so
  // nothing else can cause the refusal.
  for (const std::string& signature :
       {orvine::test::SignatureOf(fresh_, keys.File("other.pem")), std::string(64, 'x')}) {
    backend_.Route("/new.dat.sig", Reply(200, signature));
    Offer(4, tls_->Url("/new.dat"));
    ProcessResult r = Update();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(BuiltInText(TextId::kUpdateFailed)) +
                         " (the catalogue's signature does not match)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFileBytes(catalogue_), old_);
  }
}

// Signing as a release is signed: the signature the tool writes is the one
// the update accepts, and a changed catalogue no longer matches it.
TEST(CatalogueSignCli, WritesTheSignatureTheUpdateChecks) {
  TempDir dir;
  const std::string catalogue = dir.File("engines.dat");
  const std::string bytes = CatalogueBytes({"Alpha"}, 7);
  WriteFileBytes(catalogue, bytes);
  // The key comes first, then the catalogue; the signature is written beside the catalogue with
  // .sig added to its full name.
  ProcessResult sign = Cli({"catalogue", "sign", orvine::test::DevelopmentKeyFile(), catalogue});
  ASSERT_EQ(sign.status, 0) << sign.err;
  const std::string signature = ReadFileBytes(catalogue + ".sig");
  EXPECT_EQ(signature.size(), 64u);
  // Checked in the test process too, so the tool and the library function have to agree on the
  // format.
  EXPECT_EQ(VerifyCatalogueSignature(bytes, signature), kDone);
  ProcessResult verify = Cli({"catalogue", "verify", catalogue});
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.out, "signature good (development key)\n");

  // One more byte is enough to break the match, since the .sig file still belongs to the shorter
  // content.
  WriteFileBytes(catalogue, bytes + "x");
  verify = Cli({"catalogue", "verify", catalogue});
  EXPECT_EQ(verify.status, 1);
  EXPECT_EQ(verify.err, "orvine-cli: catalogue verify: '" + catalogue +
                            "': the catalogue's signature does not match\n");
  // A public key, or no key at all, signs nothing; the old signature stays.
  for (const std::string& key :
       {orvine::test::DevelopmentKeyFile(false), catalogue, dir.File("none.pem")}) {
    // The catalogue still has the extra byte, so a signature made now would differ from the old
    // one; finding the old one shows that nothing was written.
    ProcessResult refused = Cli({"catalogue", "sign", key, catalogue});
    EXPECT_EQ(refused.status, 1) << key;
    EXPECT_EQ(ReadFileBytes(catalogue + ".sig"), signature) << key;
  }
}

// The shipped catalogue of a development build comes signed by the
// development key.
TEST(CatalogueSignCli, TheBuiltCatalogueIsSigned) {
  const std::string shipped =
      std::string(ORVINE_BIN_DIR) + "/" + std::string(BuiltInText(TextId::kCatalogueFileName));
  // The signature below matches only if the key built into the program is the development one, so
  // a build with another key stops here with a clear reason.
  ASSERT_TRUE(TrustedCatalogueKeyIsDevelopment());
  EXPECT_EQ(VerifyCatalogueSignature(ReadFileBytes(shipped), ReadFileBytes(shipped + ".sig")),
            kDone);
}

TEST_F(UpdateCli, ADownloadThatIsNoCatalogueLeavesTheOldOne) {
  backend_.Route("/new.dat", Reply(200, "<html>Bad gateway</html>"));
  // The page is signed properly, so its signature gives no reason to refuse it. What remains is
  // that it is no catalogue, and the message has to say so.
  backend_.Route("/new.dat.sig", Reply(200, orvine::test::SignatureOf("<html>Bad gateway</html>")));
  Offer(4, tls_->Url("/new.dat"));
  ProcessResult r = Update();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(std::string(BuiltInText(TextId::kUpdateFailed)) +
                       " (the downloaded file is not a complete engine catalogue)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(catalogue_), old_);
}

TEST_F(UpdateCli, AnUntrustedServerIsRefused) {
  // Calls Cli directly because Update always uses the address of the trusted server. No offer is
  // set, since the connection has to end at the certificate, before any request.
  ProcessResult r = Cli(
      {"update", "--from", "https://localhost:" + std::to_string(tls_->untrustedPort()) + "/x.upd"},
      {"ORVINE_HOME=" + home_.path().string(), "SSL_CERT_FILE=" + tls_->caFile()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("certificate not trusted"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(catalogue_), old_);
}

TEST_F(UpdateCli, ThroughAProxy) {
  TinyProxy proxy;
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  Offer(4, tls_->Url("/new.dat"));
  ProcessResult r = Update({"--proxy", "127.0.0.1:" + std::to_string(proxy.port())});
  ASSERT_EQ(r.status, 0) << r.err << proxy.Log();
  // A direct connection would give the same file, so this does not show that the proxy was used;
  // its log does.
  EXPECT_EQ(ReadFileBytes(catalogue_), fresh_);
  // Both transfers went through tunnels of the proxy.
  EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos) << proxy.Log();
}

// An installed program: the shipped catalogue in <prefix>/share/orvine, the
// user's own (written only by an update) in the data folder, which holds
// none yet. The shipped one is in use, so the offer is weighed against it.
class InstalledUpdateCli : public ::testing::Test {
 protected:
  void SetUp() override {
    tls_ = std::make_unique<TlsTestEnv>(backend_.port());
    ASSERT_TRUE(tls_->ok()) << tls_->error();
    // The tree mirrors an installation. The two directory macros have to be relative, because
    // joining an absolute path with / would drop the prefix.
    const std::filesystem::path prefix = root_.path() / "prefix";
    const std::filesystem::path bin = prefix / ORVINE_TEST_BINDIR;
    const std::filesystem::path share = prefix / ORVINE_TEST_DATADIR / "orvine";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(share);
    // A copy, not a link: the program finds its places from its own path.
    cli_ = (bin / "orvine-cli").string();
    std::filesystem::copy_file(ORVINE_CLI_PATH, cli_);
    const std::string name(BuiltInText(TextId::kCatalogueFileName));
    shipped_ = (share / name).string();
    // Version 4 is the mark that the offers in the test below are weighed against.
    WriteFileBytes(shipped_, CatalogueBytes({"Alpha", "Beta"}, 4));
    // Only the path is set; the folder is left for the program to create, so the test can tell
    // whether it did.
    dataDir_ = root_.path() / "data" / "orvine";
    user_ = (dataDir_ / name).string();
  }
  // Starts the copy under the prefix, not the build's own program. HOME and the XDG folders lie
  // inside root_, so the real user's files play no part and the data folder becomes data/orvine.
  ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{cli_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(
        argv, "",
        {"ORVINE_HOME=", "HOME=" + root_.File("home"), "XDG_DATA_HOME=" + root_.File("data"),
         "XDG_CONFIG_HOME=" + root_.File("config"), "SSL_CERT_FILE=" + tls_->caFile()});
  }

  HttpTestServer backend_;
  std::unique_ptr<TlsTestEnv> tls_;
  TempDir root_;
  std::string cli_, shipped_, user_;
  std::filesystem::path dataDir_;
};

TEST_F(InstalledUpdateCli, TheOfferIsWeighedAgainstTheShippedCatalogueInUse) {
  struct Case {
    const char* what;
    // offered is the version in the description, downloaded the one inside the catalogue that is
    // served.
    int32_t offered, downloaded;
    bool updated;
  };
  // Version 4 is in use. Offers of 3 and 4 are not above it. 99 is, but the catalogue behind it is
  // version 3, so the download's own version has to be weighed too, or it would replace a newer
  // one. Only 5 passes both comparisons.
  const std::vector<Case> cases{
      {"an offer older than the shipped catalogue", 3, 3, false},
      {"an offer of the shipped version", 4, 4, false},
      {"an offer above a download that is older", 99, 3, false},
      {"a newer offer", 5, 5, true},
  };
  for (const Case& c : cases) {
    // A catalogue left by an earlier case would be the one in use and move the mark away from
    // version 4. Removing it keeps the cases independent of their order.
    std::filesystem::remove_all(root_.path() / "data");
    const std::string fresh = CatalogueBytes({"Beta", "Gamma"}, c.downloaded);
    backend_.Route("/new.dat", Reply(200, fresh));
    backend_.Route("/new.dat.sig", Reply(200, orvine::test::SignatureOf(fresh)));
    backend_.Route("/engines.upd",
                   Reply(200, DescriptionBytes(c.offered, {tls_->Url("/new.dat")})));
    ProcessResult r = Run({"update", "--from", tls_->Url("/engines.upd")});
    // Turning down an offer is not a failure: the status is 0 even when the download proves older
    // than promised.
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    const TextId said = c.updated ? TextId::kUpdateDone : TextId::kUpdateUpToDate;
    EXPECT_EQ(r.out, std::string(BuiltInText(said)) + "\n") << c.what;
    // A second run shows which catalogue the program now picks, by version and path.
    ProcessResult version = Run({"--version"});
    if (c.updated) {
      EXPECT_EQ(ReadFileBytes(user_), fresh) << c.what;
      // The 5 is fixed here and fits the one case that updates; another such case with a different
      // version would need it taken from the case.
      EXPECT_NE(version.out.find("engine catalogue version 5 (" + user_ + ")"), std::string::npos)
          << c.what << "\n"
          << version.out;
    } else {
      EXPECT_FALSE(std::filesystem::exists(user_)) << c.what;
      // The data folder may have been created, but nothing may be left in it, not even a temporary
      // file.
      EXPECT_TRUE(!std::filesystem::exists(dataDir_) || std::filesystem::is_empty(dataDir_))
          << c.what;
      EXPECT_NE(version.out.find("engine catalogue version 4 (" + shipped_ + ")"),
                std::string::npos)
          << c.what << "\n"
          << version.out;
    }
  }
}

}  // namespace
}  // namespace orvine::test

// orvine-cli fetch against a loopback server started by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/http_test_server.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/tinyproxy.h"
#include "support/tls_test_env.h"

namespace orvine::test {
namespace {

// The body and the response header travel on separate streams, so each is compared whole: a header
// line leaking into the output, or a message added to standard error on success, breaks an exact
// match.
TEST(CliFetch, BodyToStandardOutputHeaderToStandardError) {
  HttpTestServer server;
  server.Route("/p", Reply(200, "the body", {"X-Test: 1"}));
  ProcessResult r = RunProcess({ORVINE_CLI_PATH, "fetch", "--referer", "http://r.example/",
                                "--post", "a=1", server.Url("/p")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "the body");
  // The header is expected byte for byte with its CR LF ends and closing blank line.
  // Content-Length is 8 because "the body" has eight bytes.
  EXPECT_EQ(r.err, "HTTP/1.0 200 OK\r\nContent-Length: 8\r\nX-Test: 1\r\n\r\n");
  // Stops on another count, since the checks below index the first request.
  ASSERT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(server.Requests()[0].method, "POST");
  EXPECT_EQ(server.Requests()[0].body, "a=1");
  EXPECT_EQ(server.Requests()[0].Header("Referer"), "http://r.example/");
}

// Comparing the whole 20000-byte file catches a body that was cut short or written twice, and the
// empty standard output shows that --output replaces printing rather than adding to it.
TEST(CliFetch, OutputFileAndNotModified) {
  HttpTestServer server;
  server.Route("/f", Reply(200, std::string(20000, 'f')));
  server.Route("/same", Reply(304, ""));
  TempDir dir;
  ProcessResult r =
      RunProcess({ORVINE_CLI_PATH, "fetch", "--output", dir.File("f"), server.Url("/f")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFileBytes(dir.File("f")), std::string(20000, 'f'));
  // A 304 reply carries no body, yet it counts as success: the exit status is 0, unlike the 404
  // tested further down.
  r = RunProcess({ORVINE_CLI_PATH, "fetch", server.Url("/same")});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(CliFetch, AFullDiskIsNamed) {
  // On Linux /dev/full can be opened for writing, but each write to it fails with "no space left".
  // Systems without the device skip the test.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  HttpTestServer server;
  server.Route("/f", Reply(200, std::string(20000, 'f')));
  ProcessResult r =
      RunProcess({ORVINE_CLI_PATH, "fetch", "--output", "/dev/full", server.Url("/f")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("disk full"), std::string::npos) << r.err;
  // Opening the device succeeds, so a message blaming creation would point the user at the wrong
  // cause.
  EXPECT_EQ(r.err.find("cannot create"), std::string::npos) << r.err;
}

TEST(CliFetch, AFailedDownloadKeepsTheEarlierOutputFile) {
  HttpTestServer server;
  // Announces 100 bytes but sends 11 and closes, so the download fails after part of the body has
  // come. The 404 route fails on its status instead.
  server.Route("/cut", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly a part"));
  server.Route("/gone", Reply(404, "no"));
  TempDir dir;
  const std::string file = dir.File("page.html");
  WriteFileBytes(file, "fetched yesterday");
  for (const char* path : {"/cut", "/gone"}) {
    ProcessResult r = RunProcess({ORVINE_CLI_PATH, "fetch", "--output", file, server.Url(path)});
    EXPECT_EQ(r.status, 1) << path;
    // Checked after each failure: neither the 11 bytes that did arrive nor the error page's "no"
    // may replace the earlier content.
    EXPECT_EQ(ReadFileBytes(file), "fetched yesterday") << path;
  }
  // One entry means page.html alone is left, so both failed runs also cleaned up whatever they had
  // created beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Someone who can write the output's folder swaps a link to a file of
// theirs choosing in for the temporary file while the request is out (the
// server does it before it answers). The body goes only into the file that
// was created, and neither the file the link points at nor the output is
// touched.
TEST(CliFetch, ALinkSwappedInForTheTemporaryFileIsNotFollowed) {
  TempDir dir;
  const std::string victim = dir.File("precious");
  WriteFileBytes(victim, "precious");
  ::chmod(victim.c_str(), 0600);
  const std::string output = dir.File("page.html");
  WriteFileBytes(output, "fetched yesterday");
  HttpTestServer server;
  int swapped = 0;
  // The handler runs between the request and its answer, so the temporary file has to exist in the
  // output's folder, with a name ending in .tmp, before the reply arrives.
  server.SetHandler([&](const CapturedRequest&) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".tmp")) {
        // The name must be free first: create_symlink fails on a path that exists.
        std::filesystem::remove(entry.path());
        std::filesystem::create_symlink(victim, entry.path());
        ++swapped;
      }
    }
    return Reply(200, "the attacker's choice of bytes");
  });
  ProcessResult r = RunProcess({ORVINE_CLI_PATH, "fetch", "--output", output, server.Url("/")});
  // Proves that the swap took place, and once. Without it the checks below could pass with nothing
  // having been replaced.
  ASSERT_EQ(swapped, 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("fetch: cannot write '" + output +
                       "': its temporary file was replaced by another while the body came"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  // Renaming the swapped entry over the output would turn page.html into a link to the other file,
  // so the type is checked as well as the content.
  EXPECT_FALSE(std::filesystem::is_symlink(output));
  EXPECT_EQ(ReadFileBytes(output), "fetched yesterday");
}

TEST(CliFetch, AFullStandardOutputIsAFailure) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  HttpTestServer server;
  server.Route("/p", Reply(200, "the body"));
  // The shell is needed to redirect standard output, which RunProcess otherwise collects. The
  // program and the URL arrive as $0 and $1, so neither needs quoting, and exec makes the exit
  // status the program's own.
  ProcessResult r = RunProcess({"/bin/sh", "-c", std::string("exec \"$0\" fetch \"$1\" >/dev/full"),
                                ORVINE_CLI_PATH, server.Url("/p")});
  EXPECT_EQ(r.status, 1);
  // A body of eight bytes can sit in a stream's buffer until it is flushed, so the error may
  // surface after a write that seemed to succeed.
  EXPECT_NE(r.err.find("orvine-cli: fetch: cannot write standard output"), std::string::npos)
      << r.err;
}

TEST(CliFetch, FailuresGiveOneLineReasons) {
  HttpTestServer server;
  server.Route("/missing", Reply(404, "no"));
  // The route redirects to itself, so the request ends only when the client gives up following.
  server.Route("/loop", Redirect(302, "/loop"));
  struct Case {
    std::string url;
    const char* reason;
  };
  // The cases fail at different stages: on the status, while following redirects, at the
  // connection, and at name lookup. The .invalid top-level domain is reserved and does not
  // resolve.
  const std::array<Case, 4> cases = {{
      {server.Url("/missing"), "orvine-cli: status 404\n"},
      {server.Url("/loop"), "orvine-cli: too many redirects\n"},
      {"http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/",
       "orvine-cli: cannot connect\n"},
      {"http://no-such-host.invalid/", "orvine-cli: cannot resolve\n"},
  }};
  for (const Case& c : cases) {
    ProcessResult r = RunProcess({ORVINE_CLI_PATH, "fetch", "--timeout", "5", c.url});
    EXPECT_EQ(r.status, 1) << c.url;
    // The 404 reply has the body "no", which must not reach standard output.
    EXPECT_EQ(r.out, "") << c.url;
    const std::string& err = r.err;
    EXPECT_GE(err.size(), std::string(c.reason).size());
    // Searches from the end because a response header may come first on standard error. Comparing
    // through to the end also shows that nothing follows the reason.
    EXPECT_EQ(err.substr(err.rfind("orvine-cli:")), c.reason) << c.url;
  }
  ProcessResult usage = RunProcess({ORVINE_CLI_PATH, "fetch", "--timeout", "x", "http://h/"});
  EXPECT_EQ(usage.status, 1);
}

// Each failure says what happened, the same to standard output and with
// --output, on a line of its own after whatever header came.
TEST(CliFetch, EachFailureSaysWhatHappened) {
  HttpTestServer server;
  server.Route("/short", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly a part"));
  // The connection closes inside the header, before any line end or blank line follows X-Half.
  server.Route("/partial", RawReply("HTTP/1.0 200 OK\r\nX-Half: 1"));
  server.Route("/huge-status", RawReply("HTTP/1.0 2000000 OK\r\nContent-Length: 2\r\n\r\nok"));
  server.Route("/no-status", RawReply("HTTP/1.0 OK\r\nContent-Length: 2\r\n\r\nok"));
  // The lengths 2 and 20 disagree, so the reply is refused although its two-byte body would fit
  // the first.
  server.Route("/two-lengths",
               RawReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 20\r\n\r\nok"));
  // The same length given twice is accepted, even with the name in other letter case and an extra
  // blank before the value.
  server.Route("/same-length",
               RawReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\ncontent-length:  2\r\n\r\nok"));
  TempDir dir;
  struct Case {
    std::string url;
    bool toFile;
    const char* reason;  // the last line of standard error; nullptr: success
  };
  const std::vector<Case> cases = {
      {server.Url("/short"), false, "orvine-cli: the body ended before its announced length\n"},
      {server.Url("/short"), true, "orvine-cli: the body ended before its announced length\n"},
      {server.Url("/partial"), false, "orvine-cli: connection closed by the server\n"},
      {server.Url("/huge-status"), false, "orvine-cli: invalid status line\n"},
      {server.Url("/no-status"), true, "orvine-cli: invalid status line\n"},
      {server.Url("/two-lengths"), false, "orvine-cli: conflicting Content-Length headers\n"},
      {server.Url("/two-lengths"), true, "orvine-cli: conflicting Content-Length headers\n"},
      {server.Url("/same-length"), false, nullptr},
      {"ftp://127.0.0.1/file", false, "orvine-cli: unsupported scheme\n"},
      {"gopher://127.0.0.1/", true, "orvine-cli: unsupported scheme\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {ORVINE_CLI_PATH, "fetch", "--timeout", "5"};
    if (c.toFile) args.insert(args.end(), {"--output", dir.File("out")});
    args.push_back(c.url);
    ProcessResult r = RunProcess(args);
    SCOPED_TRACE(c.url + (c.toFile ? " to a file" : ""));
    if (c.reason == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "ok");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    const std::string& err = r.err;
    const std::size_t last = err.rfind("orvine-cli:");
    // substr throws when its start lies past the end, so a missing prefix has to stop the test
    // here.
    ASSERT_NE(last, std::string::npos) << err;
    EXPECT_EQ(err.substr(last), c.reason);
    // Whatever came of the header ends its line before the reason.
    EXPECT_TRUE(last == 0 || err[last - 1] == '\n') << err;
  }
  // The server's bytes stop right after "X-Half: 1", so the line feed before the reason comes from
  // the program itself.
  ProcessResult partial = RunProcess({ORVINE_CLI_PATH, "fetch", server.Url("/partial")});
  EXPECT_EQ(partial.err,
            "HTTP/1.0 200 OK\r\nX-Half: 1\norvine-cli: connection closed by the server\n");
}

TEST(CliFetch, HttpsTrustComesFromSslCertFile) {
  // The backend speaks plain HTTP and nginx adds TLS in front of it, which is why the backend's
  // port must be known first.
  HttpTestServer backend;
  backend.Route("/p", Reply(200, "secure"));
  TlsTestEnv nginx(backend.port());
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  // RunProcess adds variables behind the inherited ones, and the first of
  // a name counts: the trust goes into this process's environment instead.
  const char* inherited = std::getenv("SSL_CERT_FILE");
  // Copied because later setenv or unsetenv calls may invalidate the text getenv points at.
  // Afterwards the pointer is merely compared with null, to tell an unset variable from an empty
  // one.
  const std::string saved = inherited != nullptr ? inherited : "";
  // Switching off puts back the inherited value, or removes the variable if there was none, so
  // other tests in this process see the environment they started with.
  auto trust = [&](bool on) {
    if (on) {
      ::setenv("SSL_CERT_FILE", nginx.caFile().c_str(), 1);
    } else if (inherited != nullptr) {
      ::setenv("SSL_CERT_FILE", saved.c_str(), 1);
    } else {
      ::unsetenv("SSL_CERT_FILE");
    }
  };

  trust(true);
  ProcessResult r = RunProcess({ORVINE_CLI_PATH, "fetch", nginx.Url("/p")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "secure");

  // Without the authority the system's store does not know it.
  trust(false);
  r = RunProcess({ORVINE_CLI_PATH, "fetch", nginx.Url("/p")});
  EXPECT_EQ(r.status, 1);
  // The whole of standard error is this one line: the handshake fails before any response header
  // could be printed.
  EXPECT_EQ(r.err, "orvine-cli: certificate not trusted\n");

  const std::string other = "https://localhost:" + std::to_string(nginx.mismatchPort()) + "/p";
  // The authority has to be trusted again here, or the fetch would fail on trust before showing
  // that the name does not match.
  trust(true);
  r = RunProcess({ORVINE_CLI_PATH, "fetch", other});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orvine-cli: host name mismatch\n");

  // Trust is still on from the previous step, so this fetch differs from the first successful one
  // just by going through the proxy.
  TinyProxy proxy;
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  r = RunProcess({ORVINE_CLI_PATH, "fetch", "--proxy", "127.0.0.1:" + std::to_string(proxy.port()),
                  nginx.Url("/p")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "secure");
  trust(false);
}

}  // namespace
}  // namespace orvine::test

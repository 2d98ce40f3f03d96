// orvine-cli search as a user runs it: against stored pages in replay mode,
// against live loopback engines, and stopped with Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "core/result_list.h"
#include "store/catalogue.h"
#include "store/project_file.h"
#include "support/http_test_server.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

// Runs the search command as a child process and checks its hits on standard output, its account
// of each engine on standard error, its exit status and the files it leaves behind. The fixture
// holds a temporary home directory into which a test first writes a catalogue, and then either
// stores result pages for replay or points the engines at a loopback server. Runs within one test
// share that home, so rests, statistics and saved projects carry over from one process to the
// next. The signal test starts the program by hand, because it has to act while the program is
// still running.
extern char** environ;

namespace orvine::test {
namespace {

namespace fs = std::filesystem;

constexpr char kFormat[] = "<li><a href=\"__URL__\">__TITLE__</a><p>__PREVIEW__</p></li>";

// Makes a page that kFormat can read, so the two must change together. Links and titles count from
// 0 while printed positions count from 1: the title "a 1" stands at position 2. The TAB in the
// title is there on purpose, since TAB also separates the output columns.
std::string Hits(std::string_view tag, int count) {
  std::string page = "<ul>\n";
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    page += "<li><a href=\"/" + std::string(tag) + "/" + n + "\">" + std::string(tag) + "\t" + n +
            "</a><p>about " + n + "</p></li>\n";
  }
  return page + "</ul>\n";
}

// The tests fill this by position, so the order of the fields matters. Three values leave url at
// its default, and only the line break test gives a fourth.
struct EngineSetup {
  std::string name, action, file;
  std::string url = "http://127.0.0.1/";  // sent as the referring page
};

class SearchCli : public ::testing::Test {
 protected:
  // Writes the whole catalogue anew, in the order given. The account on standard error follows
  // that order, whichever engine finishes first.
  void WriteEngines(const std::vector<EngineSetup>& setups) {
    EngineList engines = CreateEngineList();
    for (const EngineSetup& setup : setups) {
      auto engine = CreateEngine();
      engine->name = setup.name;
      engine->url = setup.url;
      engine->file = setup.file;
      engine->action = setup.action;
      engine->format = kFormat;
      engines.Append(std::move(engine));
    }
    ASSERT_EQ(WriteCatalogue(engines, home.File("orvine-engines.dat"), 1), kDone);
  }
  // The name must be the engine's file value, the page number and ".htm", as in "al1.htm", or
  // replay will not find it. Storing under the same name again replaces the page, which stands for
  // an engine whose answer has changed.
  void Store(const std::string& name, const std::string& page) {
    fs::create_directories(home.path() / "search");
    WriteFileBytes(home.path() / "search" / name, page);
  }
  ProcessResult Search(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORVINE_CLI_PATH, "search"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, "", {"ORVINE_HOME=" + home.path().string()});
  }

  TempDir home;
};

TEST_F(SearchCli, ReplayPrintsStoredHitsAndTheAccount) {
  WriteEngines({{"Alpha", "http://alpha.example/find?q=__QUERY__", "al"},
                {"Beta", "http://beta.example/find?q=__QUERY__", "be"},
                {"Gamma", "http://gamma.example/find?q=__QUERY__", "ga"}});
  Store("al1.htm", Hits("a", 2));
  Store("be1.htm", Hits("b", 3));
  // Nothing on Beta's first page leads to a second, so this stored page must stay unread. Its tag
  // would show up in the output otherwise.
  Store("be2.htm", Hits("never", 3));

  ProcessResult r = Search({"--replay", "cats"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "a 0\thttp://alpha.example/a/0\t1\tAlpha\tabout 0\n"
            "a 1\thttp://alpha.example/a/1\t2\tAlpha\tabout 1\n"
            "b 0\thttp://beta.example/b/0\t1\tBeta\tabout 0\n"
            "b 1\thttp://beta.example/b/1\t2\tBeta\tabout 1\n"
            "b 2\thttp://beta.example/b/2\t3\tBeta\tabout 2\n");
  // The columns are engine, pages read, hits and how it ended. An engine without a stored page
  // does not make the run fail.
  EXPECT_EQ(r.err,
            "Alpha\t1\t2\tdone\n"
            "Beta\t1\t3\tdone\n"
            "Gamma\t0\t0\tno stored page\n");

  // The TAB inside the titles is white space a browser shows as one blank:
  // the title holds a blank, in the JSON too.
  ProcessResult json =
      Search({"--replay", "--json", "--engines", "beta", "--max-per-engine=1", "cats"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"title\":\"b 0\",\"url\":\"http://beta.example/b/0\",\"position\":1,"
            "\"engine\":\"Beta\",\"description\":\"about 0\"}\n");
  // One of Beta's three hits was allowed, so the account says "limit" and not "done".
  EXPECT_EQ(json.err, "Beta\t1\t1\tlimit\n");
}

TEST_F(SearchCli, AFullStandardOutputIsReportedWithItsReason) {
  // Opening /dev/full succeeds and each write to it fails with ENOSPC, which is how a full disk
  // looks to the program.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Beta's missing page is looked for after Alpha's hits failed to print.
  WriteEngines({{"Alpha", "http://alpha.example/find?q=__QUERY__", "al"},
                {"Beta", "http://beta.example/find?q=__QUERY__", "be"}});
  Store("al1.htm", Hits("a", 2));
  // The shell is needed only for the redirection. The program's path is its $0, and exec puts the
  // program in the shell's place, so the status is the program's own.
  ProcessResult r =
      RunProcess({"/bin/sh", "-c", "exec \"$0\" search --replay cats >/dev/full", ORVINE_CLI_PATH},
                 "", {"ORVINE_HOME=" + home.path().string()});
  EXPECT_EQ(r.status, 1);
  // Looking for Beta's missing page can set errno to another value after the failed write, so the
  // reason has to be kept from the moment of the failure.
  EXPECT_NE(
      r.err.find("search: cannot write standard output: " + std::string(std::strerror(ENOSPC))),
      std::string::npos)
      << r.err;
}

TEST_F(SearchCli, JsonOfAPageThatIsNotAllUtf8) {
  // A page without a declared encoding is UTF-8 up to its first byte that is
  // none, and Windows-1252 from there on: the JSON is UTF-8 throughout.
  WriteEngines({{"Alpha", "http://alpha.example/find?q=__QUERY__", "al"}});
  // The first accented letter is proper UTF-8. The lone \xe9 before the quote is not, and from
  // there each byte is a character of its own, even the last four, which would form one valid
  // UTF-8 character if read together.
  Store("al1.htm",
        "<li><a href=\"/x\">Caf\xc3\xa9 \"\xe9\"</a><p>\xed\xa0\x80 \xf0\x9f\x90\x88</p></li>");
  ProcessResult r = Search({"--replay", "--json", "cats"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"title\":\"Caf\xc3\xa9 \\\"\xc3\xa9\\\"\",\"url\":\"http://alpha.example/x\","
            "\"position\":1,\"engine\":\"Alpha\",\"description\":\"\xc3\xad\xc2\xa0\xe2\x82\xac "
            "\xc3\xb0\xc5\xb8\\u0090\xcb\x86\"}\n");  // U+0090 is a C1 control: escaped
}

TEST_F(SearchCli, SaveAndMergeKeepEarlierResultsAndDropTheirDuplicates) {
  WriteEngines({{"Alpha", "http://alpha.example/find?q=__QUERY__", "al"}});
  Store("al1.htm", Hits("a", 2));
  const std::string project = home.File("cats.orv");
  ProcessResult first = Search({"--replay", "--save", project, "cats"});
  ASSERT_EQ(first.status, 0) << first.err;

  // The page now holds the two hits already saved and two new ones.
  Store("al1.htm", Hits("a", 4));
  // The same project is merged and saved, so it has to be read before the search and written after
  // it.
  ProcessResult second =
      Search({"--replay", "--merge", project, "--duplicates", "1", "--save", project, "dogs"});
  ASSERT_EQ(second.status, 0) << second.err;
  // Only the two new addresses are printed.
  EXPECT_EQ(second.out,
            "a 2\thttp://alpha.example/a/2\t1\tAlpha\tabout 2\n"
            "a 3\thttp://alpha.example/a/3\t2\tAlpha\tabout 3\n");

  auto saved = CreateProject();
  ASSERT_EQ(ReadProject(project, *saved), kDone);
  // Two earlier results and two new ones make 4. The query and the options are those of the later
  // search.
  EXPECT_EQ(saved->results.Count(), 4);
  EXPECT_EQ(saved->query, "dogs");
  EXPECT_EQ(saved->duplicateMode, 1);
  EXPECT_EQ(saved->merge, 1);
}

TEST_F(SearchCli, LiveEnginesStreamTheirHitsAndSayHowTheyEnded) {
  HttpTestServer server;
  // This reply arrives in pieces, so a hit may be cut in two on the way, and all three still have
  // to come out whole.
  server.Route("/one", Reply(200, Hits("one", 3)).SplitAt({20, 90}, 10));
  server.Route("/two", Reply(200, Hits("two", 2)));
  server.Route("/gone", Reply(404, "no"));
  // The last engine uses the reserved domain .invalid, which never resolves, so the test does not
  // depend on the network around it.
  WriteEngines({{"One", server.Url("/one?q=__QUERY__"), "o"},
                {"Two", server.Url("/two?q=__QUERY__"), "t"},
                {"Gone", server.Url("/gone?q=__QUERY__"), "g"},
                {"Nowhere", "http://no-such-engine.invalid/?q=__QUERY__", "n"}});
  ProcessResult r = Search({"--mode", "phrase", "--timeout", "5", "black", "cats"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("one 2\t" + server.Url("/one/2") + "\t3\tOne\tabout 2\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("two 1\t" + server.Url("/two/1") + "\t2\tTwo\tabout 1\n"),
            std::string::npos);
  // Three hits and two hits give five lines. The engines run at once and their lines may
  // interleave, so single lines are looked for above and only the total is compared here.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
  EXPECT_EQ(r.err,
            "One\t1\t3\tdone\n"
            "Two\t1\t2\tdone\n"
            "Gone\t0\t0\tstatus 404\n"
            "Nowhere\t0\t0\tcannot resolve\n");
  std::vector<CapturedRequest> requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  // Phrase mode puts the words in quotes, encoded as %22. The target is compared from the question
  // mark on because either engine's request may be the first to arrive.
  EXPECT_EQ(requests[0].target.substr(requests[0].target.find('?')), "?q=%22black+cats%22");
}

// A blocked engine rests across runs: the next run does not ask it and says
// until when; --force with --engines asks it anyway, and a proper page ends
// the rest. Sorted by relevance, --save and the JSON list agree.
TEST_F(SearchCli, ABlockedEngineRestsAcrossRunsUntilAskedAnyway) {
  HttpTestServer server;
  server.Route("/blocked", Reply(200, "<p>Please solve this CAPTCHA to continue.</p>"));
  server.Route("/one", Reply(200, Hits("one", 2)));
  WriteEngines({{"Blocked", server.Url("/blocked?q=__QUERY__"), "b"},
                {"One", server.Url("/one?q=__QUERY__"), "o"}});
  ProcessResult first = Search({"--timeout", "5", "cats"});
  EXPECT_EQ(first.status, 0) << first.err;
  // The page was fetched without an error, so the engine ends as "done". The extra column says
  // that it looks like a block.
  EXPECT_EQ(first.err, "Blocked\t1\t0\tdone\tblocked?\nOne\t1\t2\tdone\n");
  // This file is what carries the rest over to the next process.
  EXPECT_TRUE(fs::exists(home.path() / "orvine-engine-rests.txt"));

  ProcessResult second = Search({"--timeout", "5", "cats"});
  EXPECT_EQ(second.status, 0) << second.err;
  // The time at which the rest ends changes from run to run, so the text before it and the text
  // after it are checked apart. Searching backwards from 0 and getting 0 means that the output
  // starts with this text.
  EXPECT_EQ(second.err.rfind("Blocked\t0\t0\tresting until ", 0), 0u) << second.err;
  EXPECT_NE(second.err.find(" (blocked)\nOne\t1\t2\tdone\n"), std::string::npos) << second.err;
  // Counts the requests that reached the blocked engine. The server's own record shows that a
  // resting engine was really left alone, which the printed account alone could not.
  auto asked = [&server] {
    int n = 0;
    for (const CapturedRequest& request : server.Requests())
      if (request.target.rfind("/blocked", 0) == 0) ++n;
    return n;
  };
  EXPECT_EQ(asked(), 1);

  EXPECT_NE(Search({"--force", "cats"}).status, 0);  // --force needs --engines
  server.Route("/blocked", Reply(200, Hits("b", 1)));
  ProcessResult forced = Search({"--timeout", "5", "--engines", "Blocked", "--force", "cats"});
  // One proper hit came back, so the rest is over, and the search below asks the engine again
  // without --force.
  EXPECT_EQ(forced.err, "Blocked\t1\t1\tdone\n");
  EXPECT_EQ(asked(), 2);
  ProcessResult after = Search(
      {"--timeout", "5", "--json", "--sort", "relevance", "--save", home.File("p.orv"), "cats"});
  EXPECT_EQ(after.err, "Blocked\t1\t1\tdone\nOne\t1\t2\tdone\n");
  EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '\n'), 3);
  auto saved = CreateProject();
  ASSERT_EQ(ReadProject(home.File("p.orv"), *saved), kDone);
  ASSERT_EQ(saved->results.Count(), 3);
  // Two first hits (1 each) before the second hit of One (1/2), in the
  // order printed.
  EXPECT_EQ(saved->results.At(2)->url(), server.Url("/one/1"));
  // Starting two characters from the end skips the final newline, so this finds the one before the
  // last line. In "a\nb\nc\n" the search starts at 4 and stops at 3, just before "c". The address
  // must then be found from there on, in the last line.
  const std::size_t lastLine = after.out.rfind('\n', after.out.size() - 2);
  EXPECT_NE(after.out.find("\"url\":\"" + server.Url("/one/1") + "\"", lastLine), std::string::npos)
      << after.out;
}

TEST_F(SearchCli, EnginesStatsSummariseTheLastSearches) {
  HttpTestServer server;
  server.Route("/one", Reply(200, Hits("one", 3)));
  server.Route("/gone", Reply(404, "no"));
  server.Route("/blocked", Reply(200, "<p>Please solve this CAPTCHA to continue.</p>"));
  // Never and Twin share One's route. Never is not named in either search, and Twin only in the
  // second.
  WriteEngines({{"One", server.Url("/one?q=__QUERY__"), "o"},
                {"Gone", server.Url("/gone?q=__QUERY__"), "g"},
                {"Blocked", server.Url("/blocked?q=__QUERY__"), "b"},
                {"Never", server.Url("/one?q=__QUERY__"), "n"},
                {"Twin", server.Url("/one?q=__QUERY__"), "t"}});
  EXPECT_EQ(Search({"--timeout", "5", "--engines", "One,Gone,Blocked", "cats"}).status, 0);
  // One and Twin give the same hits: whichever comes second delivered them
  // all the same, though the list took them from the other.
  EXPECT_EQ(Search({"--timeout", "5", "--engines", "One,Gone,Twin", "dogs"}).status, 0);
  ProcessResult stats = RunProcess({ORVINE_CLI_PATH, "engines", "stats"}, "",
                                   {"ORVINE_HOME=" + home.path().string()});
  EXPECT_EQ(stats.status, 0) << stats.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = stats.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(stats.out.substr(at, end - at));
  // There is one line for each engine of the catalogue, in its order, including the one that was
  // not searched.
  ASSERT_EQ(lines.size(), 5u) << stats.out;
  // One was asked twice and gave 3 hits each time. Only the start of the line is compared, since
  // the time to the first page varies.
  EXPECT_EQ(lines[0].rfind("One\tanswered 2 of 2, median 3 hits, first page in ", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[0].find("failure"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("Gone\tanswered 0 of 2, median 0 hits, last failure: status 404 on ", 0),
            0u)
      << lines[1];
  // A block counts as an answer, because a page did arrive, but it is also named as the last
  // failure and the engine rests.
  EXPECT_EQ(lines[2].rfind("Blocked\tanswered 1 of 1, median 0 hits, first page in ", 0), 0u);
  EXPECT_NE(lines[2].find("last failure: blocked on "), std::string::npos);
  EXPECT_NE(lines[2].find("; resting until "), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "Never\tno searches recorded");
  EXPECT_EQ(lines[4].rfind("Twin\tanswered 1 of 1, median 3 hits, first page in ", 0), 0u)
      << lines[4];
}

TEST_F(SearchCli, ALineBreakInAnEngineAddressInjectsNoHeader) {
  HttpTestServer server;
  server.Route("/find", Reply(200, Hits("f", 2)));
  // The first engine has the line break in the address sent as the referring page, the second in
  // the address it is asked at. Sent as they are, either would add a header line of its own to the
  // request.
  WriteEngines({{"Referer", server.Url("/find?q=__QUERY__"), "r", "http://e.example/\r\nX-Evil: 1"},
                {"Action", server.Url("/find\r\nX-Evil: 1?q=__QUERY__"), "a"},
                {"Fine", server.Url("/find?q=__QUERY__"), "f"}});
  ProcessResult r = Search({"--timeout", "5", "cats"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The faulty engines are given up before anything is sent, and the search still succeeds with
  // the remaining one.
  EXPECT_EQ(r.err,
            "Referer\t0\t0\tline break in the request\n"
            "Action\t0\t0\tline break in the request\n"
            "Fine\t1\t2\tdone\n");
  std::vector<CapturedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);  // only the sound engine's
  for (const CapturedRequest& request : requests) {
    EXPECT_EQ(request.head.find("X-Evil"), std::string::npos) << request.head;
    EXPECT_EQ(request.Header("Referer"), "http://127.0.0.1/");
  }
}

TEST_F(SearchCli, WrongArgumentsAreRefused) {
  WriteEngines({{"Alpha", "http://alpha.example/find?q=__QUERY__", "al"}});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case holds one mistake in an otherwise usable call. Some show where a rule ends: 5 is
  // just past the highest duplicates mode, one known name does not make up for an unknown one, and
  // a list of only blanks and commas counts as no name.
  const std::vector<Case> cases = {
      {{"--replay"}, "missing QUERY"},
      {{"--frobnicate", "cats"}, "unknown option '--frobnicate'"},
      {{"--capture", "--replay", "cats"}, "exclude each other"},
      {{"--mode", "most", "cats"}, "--mode is all, any, phrase or boolean"},
      {{"--duplicates", "5", "cats"}, "--duplicates is a number from 0 to 4"},
      {{"--proxy", "nohost", "cats"}, "--proxy is HOST:PORT"},
      {{"--engines", "Alpha,Omega", "cats"}, "no engine named 'Omega'"},
      {{"--engines", " , ", "cats"}, "--engines names no engine"},
      {{"--catalogue", home.File("missing.dat"), "cats"}, "cannot read the engine catalogue"},
      {{"--merge", home.File("missing.orv"), "cats"}, "cannot read the project file"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Search(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused call prints no hits, so the mistake has to be noticed before the search begins.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(SearchCli, CtrlCOrSigtermStopsPrintsWhatWasFoundAndSaves) {
  // SIGTERM (a session that ends, `timeout`) is taken as Ctrl+C is.
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    HttpTestServer server;
    server.Route("/quick", Reply(200, Hits("q", 3)));
    // Slow takes the request and does not answer, so the search is still running when the signal
    // comes.
    server.Route("/slow", Silent());
    WriteEngines({{"Quick", server.Url("/quick?q=__QUERY__"), "q"},
                  {"Slow", server.Url("/slow?q=__QUERY__"), "s"}});
    // The signal's number in the name gives each pass its own project, so the second cannot pass
    // on the file saved by the first.
    const std::string project = home.File("stopped" + std::to_string(signal) + ".orv");
    const std::string out = home.File("out.txt"), err = home.File("err.txt");

    // The test needs the process ID while the program runs, so it spawns the program itself.
    std::vector<std::string> argv = {ORVINE_CLI_PATH, "search", "--save", project, "cats"};
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which must stay alive and unchanged until the
    // program is spawned. The list has to end with a null pointer.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // The child gets the test's own environment as well. ORVINE_HOME is put first, ahead of one
    // that may have been inherited.
    std::vector<std::string> envStore = {"ORVINE_HOME=" + home.path().string()};
    for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files, so the test can watch it grow before the program ends. O_TRUNC clears
    // what the pass before left there.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Waits until both engines have been asked and Quick's three lines are in the file. The lines
    // must therefore be written out as hits arrive and not only at the end, and an earlier signal
    // would make the expected account uncertain.
    bool ready = WaitFor([&] {
      std::string text = ReadFileBytes(out);
      return server.WaitForRequests(2, 0) && std::count(text.begin(), text.end(), '\n') == 3;
    });
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Checked only after the program has been signalled and waited for. Failing sooner would leave
    // the test with the child still running.
    ASSERT_TRUE(ready);
    ASSERT_TRUE(WIFEXITED(status));
    // The program catches the signal and exits by itself with the status a shell would report: 130
    // for SIGINT, which is 2, and 143 for SIGTERM, which is 15.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(ReadFileBytes(err), "Quick\t1\t3\tdone\nSlow\t0\t0\tstopped\n");
    auto saved = CreateProject();
    ASSERT_EQ(ReadProject(project, *saved), kDone);
    // The project is written in spite of the stop and holds the three hits found before it.
    EXPECT_EQ(saved->results.Count(), 3);
  }
}

}  // namespace
}  // namespace orvine::test

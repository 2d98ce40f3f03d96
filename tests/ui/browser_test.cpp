// Finding and starting the browser: command lines, the registered http
// handler of the desktop, placeholders, and what is handed to the programs
// (fake browsers that record their arguments).
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "net/url.h"
#include "support/temp_dir.h"
#include "ui/browser.h"

using namespace orvine;
using Words = std::vector<std::string>;

namespace {

// The brackets make word boundaries visible: {"a b"} gives "[a b]" but {"a", "b"} gives "[a] [b]".
// A failed QCOMPARE then prints both lists as text. An empty list gives an empty string.
QString Show(const Words& w) {
  QStringList l;
  for (const auto& s : w) l << QString::fromStdString("[" + s + "]");
  return l.join(' ');
}

// Mode 0755 sets the execute bit; without it the fake programs could not be started, neither by
// path nor through PATH.
void WriteScript(const std::string& path, const std::string& body) {
  test::WriteFileBytes(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// A desktop of our own: PATH with fake xdg-mime / xdg-open first, XDG data
// folders with the desktop files, and no $BROWSER.
class FakeDesktop {
 public:
  FakeDesktop() : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    std::filesystem::create_directories(dir_.path() / "bin");
    std::filesystem::create_directories(dir_.path() / "data/applications");
    qputenv("PATH", (Bin() + ":" + oldPath_).c_str());
    qputenv("XDG_DATA_HOME", (dir_.path() / "data").c_str());
    qputenv("XDG_DATA_DIRS", (dir_.path() / "none").c_str());
    qunsetenv("BROWSER");
  }
  ~FakeDesktop() { qputenv("PATH", oldPath_.c_str()); }

  std::string Bin() const { return (dir_.path() / "bin").string(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Only our own bin folder: no xdg-mime, no xdg-open at all.
  void OnlyOwnPrograms() { qputenv("PATH", Bin().c_str()); }

  // Makes `id` the answer of the fake xdg-mime, whatever it is asked, and writes the desktop file
  // that the id leads to. There is one xdg-mime script, so the handler registered last is the one
  // found.
  void RegisterHandler(const std::string& id, const std::string& exec) {
    WriteScript(Bin() + "/xdg-mime", "echo " + id + "\n");
    auto path = dir_.path() / "data/applications" / id;
    std::filesystem::create_directories(path.parent_path());
    // A reader that simply took the first Exec line would come back with "wrong %u" and fail the
    // tests that use this handler.
    test::WriteFileBytes(path,
                         "[Desktop Entry]\nType=Application\nName=Test\n"
                         "[Desktop Action new]\nExec=wrong %u\n");
    // The Exec line of the main group follows another group on purpose.
    std::ofstream(path, std::ios::app) << "[Desktop Entry]\nExec=" << exec << "\n";
  }

  // A browser that writes one argument per line into `out`.
  std::string MakeRecorder(const std::string& name, const std::string& out, int status = 0) {
    std::string path = Bin() + "/" + name;
    // The quoted "$@" keeps an argument with blanks on one line. The list is written to a .tmp
    // file and then renamed, so `out` appears only when it is complete and WaitForFile cannot see
    // half of it. `out` stands unquoted in the script and must contain no blanks.
    WriteScript(path, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out + ".tmp\nmv " +
                          out + ".tmp " + out + "\nexit " + std::to_string(status) + "\n");
    return path;
  }

 private:
  test::TempDir dir_;
  std::string oldPath_;
};

// Reads back what a recorder wrote, one word for each argument. A missing file gives an empty
// list, so wait for the file first where the program may still be running.
Words ReadLines(const std::string& path) {
  Words out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// A launched browser need not have finished when the launching call returns, so the file is polled
// for up to five seconds while events are processed. The result is false if it never appears.
bool WaitForFile(const std::string& path) {
  return QTest::qWaitFor([&] { return std::filesystem::exists(path); }, 5000);
}

}  // namespace

class BrowserTest : public QObject {
  Q_OBJECT
 private slots:
  void SplitsCommandLines() {
    struct Case {
      const char* line;
      Words words;
    };
    // Quotes group words and disappear, and they join text that touches them: a"b c"d becomes the
    // single word "ab cd". A backslash keeps a blank outside quotes and a quote mark inside double
    // quotes. An empty line gives no words, not one empty word.
    const Case cases[] = {
        {"firefox %u", {"firefox", "%u"}},
        {"  \"/opt/My Browser/run\"   --new-window  ", {"/opt/My Browser/run", "--new-window"}},
        {"prog 'single quoted' x\\ y", {"prog", "single quoted", "x y"}},
        {"prog \"a \\\"b\\\" c\"", {"prog", "a \"b\" c"}},
        {"", {}},
        {"a\"b c\"d", {"ab cd"}},
    };
    for (const Case& c : cases) QCOMPARE(Show(SplitCommandLine(c.line)), Show(c.words));
  }

  void ProgramOfARegisteredCommand() {
    struct Case {
      const char* registered;
      const char* program;
    };
    // The result is still a command line, not a bare path: quotes around a path with blanks must
    // survive so that it can be split again later. Options and placeholders go, while words before
    // them stay, as in "env MOZ_X=1 firefox".
    const Case cases[] = {
        // A quoted path and an option: the quoted path alone.
        {"\"/opt/web browser/bin\" -nohome", "\"/opt/web browser/bin\""},
        // A placeholder and no dash: the program path.
        {"/usr/lib/firefox/firefox %u", "/usr/lib/firefox/firefox"},
        // A path with dashes stays whole.
        {"/usr/bin/google-chrome-stable %U", "/usr/bin/google-chrome-stable"},
        {"firefox-esr --new-window %u", "firefox-esr"},
        {"env MOZ_X=1 firefox %u", "env MOZ_X=1 firefox"},
        {"\"%1\"", ""},
        {"", ""},
    };
    for (const Case& c : cases)
      QCOMPARE(QString::fromStdString(BrowserProgramFromCommand(c.registered)), QString(c.program));
  }

  void SubstitutesTheAddress() {
    // The blank and the & are there to show that the address stays within one argument even where
    // the template has no quotes.
    const std::string url = "http://example.org/a b?q=1&x=2";
    struct Case {
      const char* tmpl;
      Words argv;
    };
    const Case cases[] = {
        {"firefox %u", {"firefox", url}},
        {"browser \"%1\"", {"browser", url}},
        {"browser %U --after", {"browser", url}},  // everything after is dropped
        {"browser --url=%u", {"browser", "--url=" + url}},
        {"browser", {"browser", url}},              // no placeholder: appended
        {"browser %i %c %k %u", {"browser", url}},  // other field codes go
        {"browser 100%% %s", {"browser", "100%", url}},
        {"browser -h", {"browser", "-h", url}},  // a dash is no placeholder here
    };
    for (const Case& c : cases) QCOMPARE(Show(SubstituteUrl(c.tmpl, url)), Show(c.argv));
    // The limit counts the whole line, not the address alone: "b " takes 2 of the 8 characters,
    // which leaves 6 for "http:/".
    QCOMPARE(QString::fromStdString(SubstituteUrlLine("b %u", "http://x/", 8)),
             QString("b http:/"));
  }

  void DetectsTheRegisteredBrowser() {
    FakeDesktop desktop;
    std::string found;
    desktop.OnlyOwnPrograms();  // nothing registered, no $BROWSER
    // With neither source of a browser the answer is false and `found` stays empty.
    QVERIFY(!DetectBrowser(found));
    QVERIFY(found.empty());
    // This works with PATH reduced to our folder, since the xdg-mime script uses only the echo
    // built into the shell.
    desktop.RegisterHandler("test-browser.desktop", "/opt/test-browser/run --private %u");
    QVERIFY(DetectBrowser(found));
    QCOMPARE(QString::fromStdString(found), QString("/opt/test-browser/run"));
    // An id whose dash stands for a sub-folder.
    desktop.RegisterHandler("vendor-web.desktop", "\"/opt/vendor web/web\" %U");
    // RegisterHandler has just written the flat file. It has to go, or the id would be found there
    // and the look into vendor/web.desktop would never be tested.
    std::filesystem::remove(std::filesystem::path(std::getenv("XDG_DATA_HOME")) /
                            "applications/vendor-web.desktop");
    std::filesystem::create_directories(std::filesystem::path(std::getenv("XDG_DATA_HOME")) /
                                        "applications/vendor");
    test::WriteFileBytes(
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications/vendor/web.desktop",
        "[Desktop Entry]\nExec=\"/opt/vendor web/web\" %U\n");
    QVERIFY(DetectBrowser(found));
    // The quotes are kept because the path contains a blank; without them the command would later
    // split into two words.
    QCOMPARE(QString::fromStdString(found), QString("\"/opt/vendor web/web\""));
  }

  void BrowserVariableIsTheFallback() {
    FakeDesktop desktop;
    desktop.OnlyOwnPrograms();
    qputenv("BROWSER", "lynx:w3m");
    std::string found;
    QVERIFY(DetectBrowser(found));
    QCOMPARE(QString::fromStdString(found), QString("lynx"));
    qunsetenv("BROWSER");
  }

  void TheAddressIsOneArgumentAndNoShellSeesIt() {
    FakeDesktop desktop;
    std::string out = desktop.File("args");
    std::string browser = desktop.MakeRecorder("fake-browser", out);
    // Every part of this would mean something to a shell: the command substitution, the semicolon,
    // the backquotes, the quotes and the blanks. If one saw it, a file "pwned" would appear in the
    // working directory.
    const std::string url = "http://example.org/$(touch pwned);x `id` 'q'";
    QVERIFY(RunBrowserCommand(browser + " --new-tab", url));
    QVERIFY(WaitForFile(out));
    QCOMPARE(Show(ReadLines(out)), Show({"--new-tab", url}));
    QVERIFY(!std::filesystem::exists("pwned"));
    // A program that does not exist does not start; an empty command neither.
    QVERIFY(!RunBrowserCommand(desktop.Bin() + "/missing", "http://x/"));
    QVERIFY(!RunBrowserCommand("", "http://x/"));
  }

  void AnAddressBeginningWithADashIsRefused() {
    FakeDesktop desktop;
    std::string out = desktop.File("args");
    std::string browser = desktop.MakeRecorder("fake-browser", out);
    desktop.RegisterHandler("rec.desktop", browser + " %u");
    // The fake xdg-open writes to the same file as the browser, so one check at the end covers all
    // three ways of launching.
    desktop.MakeRecorder("xdg-open", out);
    for (const char* target : {"-remote", "--help", ""}) {
      QVERIFY(!IsSafeLaunchTarget(target));
      QVERIFY(!RunBrowserCommand(browser, target));
      QVERIFY(!RunRegisteredBrowser(target));
      QVERIFY(!OpenUrl(target));
    }
    // A start that must not happen cannot be waited for, so a wrongly started program gets a
    // moment to leave its record before the check.
    QTest::qWait(100);
    QVERIFY(!std::filesystem::exists(out));  // nothing was started
  }

  void RegisteredBrowserGetsTheAddressInItsPlaceholder() {
    FakeDesktop desktop;
    std::string out = desktop.File("args");
    std::string browser = desktop.MakeRecorder("reg-browser", out);
    QVERIFY(!RunRegisteredBrowser("http://x/"));  // nothing registered yet
    // The word after the placeholder must not reach the browser, the same rule that
    // SubstitutesTheAddress checks for a template.
    desktop.RegisterHandler("reg.desktop", browser + " --one %u --dropped");
    QVERIFY(RunRegisteredBrowser("http://example.org/page"));
    QVERIFY(WaitForFile(out));
    QCOMPARE(Show(ReadLines(out)), Show({"--one", "http://example.org/page"}));
  }

  void OnlyWebAddressesAreHandedToABrowser() {
    FakeDesktop desktop;
    std::string out = desktop.File("args");
    std::string browser = desktop.MakeRecorder("fake-browser", out);
    desktop.RegisterHandler("rec.desktop", browser + " %u");
    desktop.MakeRecorder("xdg-open", out);
    // The refused targets cover scheme names in capitals, a leading blank, local paths, and an
    // http address with one slash instead of two. The accepted ones below show that capitals are
    // fine in a web scheme and that ftp counts as one.
    for (const char* target :
         {"javascript:alert(1)", "JAVASCRIPT:alert(1)", " javascript:alert(1)",
          "data:text/html,<script>alert(1)</script>", "file:///etc/passwd", "/etc/passwd",
          "relative/page.html", "vbscript:msgbox", "mailto:a@example.org", "http:/one-slash"}) {
      QVERIFY2(!IsWebAddress(target), target);
      QVERIFY2(!RunBrowserCommand(browser, target), target);
      QVERIFY2(!RunRegisteredBrowser(target), target);
      QVERIFY2(!OpenUrl(target), target);
    }
    QTest::qWait(100);
    QVERIFY(!std::filesystem::exists(out));  // nothing was started
    for (const char* target : {"http://a.example/", "HTTPS://a.example/", "ftp://a.example/f"})
      QVERIFY2(IsWebAddress(target), target);
  }

  void AQuotedPlaceholderFallsBackToXdgOpen() {
    FakeDesktop desktop;
    std::string out = desktop.File("args");
    std::string browser = desktop.MakeRecorder("fake-browser", out);
    std::string opened = desktop.File("opened");
    // Browser and xdg-open record to different files here, so the test can tell which of them was
    // started.
    desktop.MakeRecorder("xdg-open", opened);
    const std::string url = "http://example.org/?q=$(touch pwned)";
    // In the first two lines the placeholder lies inside a script for sh -c, where the address
    // would become shell code and $(touch pwned) would run. The third has no shell, but a quoted
    // placeholder is treated alike in every case.
    for (const std::string& exec : {"sh -c \"" + browser + " %u\"", "sh -c '" + browser + " %U'",
                                    browser + " \"--url=%u\""}) {
      QVERIFY2(HasQuotedFieldCode(exec), exec.c_str());
      desktop.RegisterHandler("quoted.desktop", exec);
      // Without this the record of the previous round would satisfy WaitForFile at once.
      std::filesystem::remove(opened);
      QVERIFY(RunRegisteredBrowser(url));
      QVERIFY(WaitForFile(opened));
      QCOMPARE(Show(ReadLines(opened)), Show({url}));
      // Nor is it offered as the browser command.
      std::string found;
      QVERIFY(!DetectBrowser(found));
    }
    QVERIFY(!std::filesystem::exists(out));
    QVERIFY(!std::filesystem::exists("pwned"));
    // Quotes elsewhere on the line do no harm, and a quoted %% is a plain percent sign, not a
    // field code.
    for (const char* exec : {"firefox %u", "prog \"/opt/a b/x\" %U", "prog '100%%' %u"})
      QVERIFY2(!HasQuotedFieldCode(exec), exec);
  }

  void OpenUrlUsesXdgOpenThenTheRegisteredBrowser() {
    FakeDesktop desktop;
    std::string opened = desktop.File("opened");
    desktop.MakeRecorder("xdg-open", opened);
    // A document of our own (an export) is opened by its path.
    QVERIFY(OpenDocument("/tmp/some document.html"));
    WaitForFile(opened);  // xdg-open is not waited for
    QCOMPARE(Show(ReadLines(opened)), Show({"/tmp/some document.html"}));
    // xdg-open that finds no handler: the registered browser takes over.
    std::filesystem::remove(opened);
    desktop.MakeRecorder("xdg-open", opened, 3);
    std::string out = desktop.File("args");
    desktop.RegisterHandler("reg.desktop", desktop.MakeRecorder("reg-browser", out) + " %u");
    QVERIFY(OpenUrl("http://example.org/"));
    QVERIFY(WaitForFile(out));
    QCOMPARE(Show(ReadLines(out)), Show({"http://example.org/"}));
    // Neither: false, so the caller can show the address.
    desktop.OnlyOwnPrograms();
    std::filesystem::remove(desktop.Bin() + "/xdg-open");
    std::filesystem::remove(desktop.Bin() + "/xdg-mime");
    QVERIFY(!OpenUrl("http://example.org/"));
  }

  // The opener is not waited for: OpenUrl answers while xdg-open still
  // runs (here until the test lets it end), and a failure found once it
  // has ended, the registered browser having had its turn, is told
  // through onFailed.
  void OpenUrlDoesNotWaitForXdgOpen() {
    FakeDesktop desktop;
    const std::string go = desktop.File("go");
    WriteScript(desktop.Bin() + "/xdg-open",
                "while [ ! -e '" + go + "' ]; do sleep 0.01; done\nexit 3\n");
    WriteScript(desktop.Bin() + "/xdg-mime", "exit 0\n");  // nothing registered
    std::atomic<int> failed{0};
    QVERIFY(OpenUrl(
        "http://example.org/", [&] { ++failed; }, 60000));
    QCOMPARE(failed.load(), 0);
    test::WriteFileBytes(go, "");
    QVERIFY(QTest::qWaitFor([&] { return failed.load() == 1; }, 10000));
    // An opener that succeeds is no failure.
    const std::string opened = desktop.File("opened");
    desktop.MakeRecorder("xdg-open", opened);
    QVERIFY(OpenUrl(
        "http://example.org/", [&] { ++failed; }, 60000));
    QVERIFY(WaitForFile(opened));
    QTest::qWait(100);
    QCOMPARE(failed.load(), 1);
  }
};

// No window is shown, so an application object without a GUI is enough; it still provides the
// event loop that qWaitFor needs.
QTEST_GUILESS_MAIN(BrowserTest)
#include "browser_test.moc"

// Every address the program opens goes where View Result sends a hit: the
// browser of the preferences when one is set, else xdg-open.
#include <QtTest/QtTest>

#include <cstdlib>
#include <filesystem>

#include "result_fixture.h"
#include "store/builtin_texts.h"
#include "support/wait_for.h"
#include "ui/main_window.h"
#include "ui/open_address.h"
#include "ui_fixture.h"

using namespace orvine;

namespace {

// A program that writes its arguments, one per line, to `record`.
void WriteRecorder(const std::filesystem::path& program, const std::filesystem::path& record) {
  // The arguments go to a .part file first, and mv gives it its final name in one step. The tests
  // wait for that name to exist and read at once, so they do not see half a record. The quoted $@
  // keeps an argument with spaces whole: --new and a path give two lines.
  test::WriteFileBytes(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                    record.string() + ".part\"\nmv \"" + record.string() +
                                    ".part\" \"" + record.string() + "\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

}  // namespace

// Stub programs at the front of PATH stand for the browser and the desktop's tools; a test learns
// what was started from the record file that a stub leaves.
class OpenAddressTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"Alpha"});
    bin_ = std::make_unique<test::TempDir>();
    const char* old = std::getenv("PATH");
    // Copied because the pointer from getenv may go stale once PATH is changed; a null pointer
    // must not reach std::string.
    oldPath_ = old ? old : "";
    // The stub directory comes first, so its xdg-open is found before an installed one.
    qputenv("PATH", (bin_->path().string() + ":" + oldPath_).c_str());
    WriteRecorder(bin_->path() / "xdg-open", bin_->path() / "xdg-open.txt");
    WriteRecorder(bin_->path() / "my-browser", bin_->path() / "browser.txt");
  }
  void cleanup() {
    qputenv("PATH", oldPath_.c_str());
    bin_.reset();
    home_.reset();
  }

  void TheBrowserOfThePreferencesWhenOneIsSet() {
    test::MessageBoxRecorder boxes;
    TFMain window({});
    // The command holds an argument as well as the program; the address is expected after it, as
    // the last argument.
    window.State().preferences.browserCommand = (bin_->path() / "my-browser").string() + " --new";
    // The exported page.
    test::FillResults(window, {{"a", "http://a.example/", "E", 0, ""}});
    window.State().currentFileName = home_->Path("p.orv");
    test::FileDialogRecorder files;
    files.answers = {QString::fromStdString(home_->Path("p.htm"))};
    window.ExportHtmlClick();
    QVERIFY(test::WaitFor([&] { return std::filesystem::exists(Record("browser.txt")); }));
    QCOMPARE(test::ReadFileBytes(Record("browser.txt")), "--new\n" + home_->Path("p.htm") + "\n");
    // Without this the next wait would be satisfied by the old record and the comparison would
    // read the wrong address.
    std::filesystem::remove(Record("browser.txt"));
    // A web link of the Help menu.
    window.OpenProgramHomePage();
    QVERIFY(test::WaitFor([&] { return std::filesystem::exists(Record("browser.txt")); }));
    QCOMPARE(test::ReadFileBytes(Record("browser.txt")),
             "--new\n" + std::string(BuiltInText(TextId::kProgramHomePage)) + "\n");
    QVERIFY(!std::filesystem::exists(Record("xdg-open.txt")));
    QVERIFY(boxes.shown.empty());
  }

  void XdgOpenWhenNoneIsSet() {
    TFMain window({});
    window.State().preferences.browserCommand.clear();
    window.OpenProgramHomePage();
    QVERIFY(test::WaitFor([&] { return std::filesystem::exists(Record("xdg-open.txt")); }));
    QCOMPARE(test::ReadFileBytes(Record("xdg-open.txt")),
             std::string(BuiltInText(TextId::kProgramHomePage)) + "\n");
    QVERIFY(!std::filesystem::exists(Record("browser.txt")));
  }

  // The desktop's browser is asked for beside the start: it is the one used
  // when the preferences name none, and never replaces one they name or one
  // set while the question runs.
  void TheDesktopsBrowserIsTheDefaultOfThePreferences() {
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string oldDataHome = oldData ? oldData : "";
    const std::filesystem::path data = bin_->path() / "data";
    std::filesystem::create_directories(data / "applications");
    qputenv("XDG_DATA_HOME", data.c_str());
    // Answers any question with the same desktop file name; the entry of that name under
    // XDG_DATA_HOME then leads to my-browser.
    test::WriteFileBytes(bin_->path() / "xdg-mime", "#!/bin/sh\necho test-browser.desktop\n");
    std::filesystem::permissions(bin_->path() / "xdg-mime", std::filesystem::perms::owner_all);
    // The record expected below holds the address alone, so %u must not reach the program as a
    // literal argument.
    test::WriteFileBytes(data / "applications/test-browser.desktop",
                         "[Desktop Entry]\nType=Application\nExec=" +
                             (bin_->path() / "my-browser").string() + " %u\n");
    WriteRecorder(bin_->path() / "other-browser", bin_->path() / "other.txt");
    const std::string home(BuiltInText(TextId::kProgramHomePage));
    {
      // No preferences file yet: the detected browser.
      TFMain window({});
      window.OpenProgramHomePage();
      QVERIFY(test::WaitFor([&] { return std::filesystem::exists(Record("browser.txt")); }));
      QCOMPARE(test::ReadFileBytes(Record("browser.txt")), home + "\n");
      // Cleared here so that the last check of the test speaks for the later windows only.
      std::filesystem::remove(Record("browser.txt"));
    }
    {
      // Set while the question may still run: it stays.
      TFMain second({});
      second.State().preferences.browserCommand = (bin_->path() / "other-browser").string();
      second.OpenProgramHomePage();
      QVERIFY(test::WaitFor([&] { return std::filesystem::exists(Record("other.txt")); }));
      std::filesystem::remove(Record("other.txt"));
    }  // the second window's preferences are saved as it goes
    // Starts from the preferences the second window left in the shared home, while xdg-mime still
    // names my-browser. The saved command has to win.
    TFMain window({});
    // Lets an answer that is already waiting be delivered, so that it has its chance to overwrite
    // the preference before the address is opened.
    QCoreApplication::processEvents();
    window.OpenProgramHomePage();
    QVERIFY(test::WaitFor([&] { return std::filesystem::exists(Record("other.txt")); }));
    QCOMPARE(window.State().preferences.browserCommand, (bin_->path() / "other-browser").string());
    QVERIFY(!std::filesystem::exists(Record("browser.txt")));
    qputenv("XDG_DATA_HOME", oldDataHome.c_str());
  }

  void ABrowserThatDoesNotStartFallsBackToXdgOpen() {
    TFMain window({});
    window.State().preferences.browserCommand = (bin_->path() / "no-such-browser").string();
    // True although the named program does not exist: a start through the fallback counts as
    // success.
    QVERIFY(OpenInBrowser("http://x.example/"));
    QVERIFY(test::WaitFor([&] { return std::filesystem::exists(Record("xdg-open.txt")); }));
    QCOMPARE(test::ReadFileBytes(Record("xdg-open.txt")), std::string("http://x.example/\n"));
  }

 private:
  std::filesystem::path Record(const char* name) const { return bin_->path() / name; }

  std::unique_ptr<test::ProgramHome> home_;
  std::unique_ptr<test::TempDir> bin_;
  std::string oldPath_;
};

QTEST_MAIN(OpenAddressTest)
#include "open_address_test.moc"

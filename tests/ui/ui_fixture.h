// Shared pieces of the desktop tests: a program directory of its own (named
// through ORVINE_HOME) with an engine catalogue in it, and recorders that
// answer the message boxes and file dialogs in place of a person.
#pragma once

#include <QString>
#include <QtTest/QtTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/program_files.h"
#include "core/engine.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace orvine::test {

// The main window's control of that object name, as another window finds
// it. A name that is not there stops the test run: the window was built
// without the control, or it was renamed.
template <class T>
T* Child(const TFMain& window, const char* name) {
  T* child = window.findChild<T*>(name);
  if (child == nullptr)
    qFatal("the main window has no %s named %s", T::staticMetaObject.className(), name);
  return child;
}

// Waits, serving the event loop, until the window's search (if one was
// started) is over; false when it still runs after limitMs.
inline bool WaitForSearchEnd(TFMain& window, int limitMs = 30000) {
  return QTest::qWaitFor([&] { return !window.searchBusy; }, limitMs);
}

// A program directory for one test: ORVINE_HOME names it while it lives.
// The tests change the environment with qputenv, never setenv: Qt's own
// threads (the test watchdog among them) read it under Qt's environment lock,
// and a plain setenv can move the environment under such a reader.
class ProgramHome {
 public:
  ProgramHome() {
    qputenv(kProgramHomeVariable, dir_.path().c_str());
    // Nothing of the desktop running the tests may be asked or started.
    qputenv("XDG_DATA_HOME", (dir_.path() / "xdg").c_str());
    qputenv("XDG_DATA_DIRS", (dir_.path() / "xdg").c_str());
    qunsetenv("BROWSER");
    // The advertising module and its house banner, as an installation has them.
    // Without it the start-up would stop at its error message.
    QVERIFY2(std::filesystem::exists(std::filesystem::path(ORVINE_BIN_DIR) / "libadvert.so"),
             "the advertising module is not built");
    for (const char* f : {"libadvert.so", "ad468x60.png", "ad468x60.url"}) {
      std::error_code ec;
      std::filesystem::copy_file(std::filesystem::path(ORVINE_BIN_DIR) / f, dir_.path() / f, ec);
    }
    std::error_code ec;
    std::filesystem::copy(std::filesystem::path(ORVINE_SOURCE_DIR) / "data/help",
                          dir_.path() / "help", ec);
  }
  ~ProgramHome() { qunsetenv(kProgramHomeVariable); }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  const std::filesystem::path& Dir() const { return dir_.path(); }
  std::string CataloguePath() const {
    return ModuleFilePath(BuiltInText(TextId::kCatalogueFileName));
  }
  std::string PreferencesPath() const {
    return ModuleFilePath(BuiltInText(TextId::kPreferencesFileName));
  }

  // Writes a catalogue with engines of these names.
  void WriteCatalogue(const std::vector<std::string>& names, int version = 1) {
    EngineList engines = CreateEngineList();
    for (const auto& n : names) {
      auto e = CreateEngine();
      e->name = n;
      e->url = "http://" + n + ".example/";
      e->action = "http://" + n + ".example/search?q=__QUERY__";
      engines.Append(std::move(e));
    }
    QVERIFY(orvine::WriteCatalogue(engines, CataloguePath(), version) == kDone);
  }

 private:
  TempDir dir_;
};

// Answers every message box with `answer` and remembers what was shown.
struct MessageBoxRecorder {
  struct Shown {
    int flags;
    std::string caption;
    std::string text;
  };
  std::vector<Shown> shown;
  int answer = kIdOk;
  std::vector<int> answers;  // used first, in order, when not empty

  // Recorders nest: the one made last answers, and the one before answers
  // again once it is gone.
  MessageBoxRecorder() {
    previous_ = SetMessageBoxResponder(
        [this](int flags, const std::string& caption, const std::string& text) {
          shown.push_back({flags, caption, text});
          if (!answers.empty()) {
            int a = answers.front();
            answers.erase(answers.begin());
            return a;
          }
          return answer;
        });
  }
  ~MessageBoxRecorder() { SetMessageBoxResponder(std::move(previous_)); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

 private:
  MessageBoxResponder previous_;
};

// Answers every file dialog with the next chosen path; no path left, or an
// empty one, is a cancelled dialog.
struct FileDialogRecorder {
  std::vector<FileDialogRequest> requests;
  std::vector<QString> answers;

  FileDialogRecorder() {
    previous_ =
        SetFileDialogResponder([this](const FileDialogRequest& r) -> std::optional<QString> {
          requests.push_back(r);
          if (answers.empty()) return std::nullopt;
          QString a = answers.front();
          answers.erase(answers.begin());
          if (a.isEmpty()) return std::nullopt;
          return a;
        });
  }
  ~FileDialogRecorder() { SetFileDialogResponder(std::move(previous_)); }
  FileDialogRecorder(const FileDialogRecorder&) = delete;
  FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

 private:
  FileDialogResponder previous_;
};

// Runs `fn` on every modal dialog instead of showing it (fn may check and
// change the dialog's controls); the dialog then ends with `result`.
struct DialogAnswerer {
  DialogAnswerer(int result, std::function<void(QDialog&)> fn) {
    previous_ = SetDialogResponder([result, fn = std::move(fn)](QDialog& d) {
      fn(d);
      return result;
    });
  }
  ~DialogAnswerer() { SetDialogResponder(std::move(previous_)); }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

 private:
  DialogResponder previous_;
};

}  // namespace orvine::test

// The preferences dialog: web browser, engine selection, proxy, network
// limits and result limits, on five pages.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/status.h"
#include "core/engine.h"
#include "store/preferences.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace orvine {

// An up-down control: two arrow buttons stepping a position between a
// minimum and a maximum; the edit beside it shows the position.
class UpDownControl : public QWidget {
  Q_OBJECT
 public:
  explicit UpDownControl(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum, int increment);
  void SetPosition(int position);
  int Position() const { return position_; }
  int Minimum() const { return min_; }
  int Maximum() const { return max_; }
  int Increment() const { return increment_; }
  // Moves by one increment up (+1) or down (-1), within the range.
  void Step(int direction);
  // The edit that shows the position; its Up and Down keys step it, as the
  // arrow buttons do (they take no focus).
  void SetBuddy(QLineEdit* edit);

  QToolButton* up;
  QToolButton* down;

 signals:
  void PositionChanged(int position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int min_ = 0, max_ = 100, increment_ = 1, position_ = 0;
  QLineEdit* buddy_ = nullptr;
};

class TFOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TFOptions(QWidget* parent = nullptr);

  // The engine list the dialog shows and changes; set by RunPreferencesDialog.
  EngineList* catalogue = nullptr;

  // Fills LVEngines from the catalogue: item i is engine i, ticked when
  // enabled.
  void FillEngineList();
  // What the engine record says of item index's engine over its last
  // searches, shown beside its name (empty without a record).
  QString EngineRecordText(int index) const;
  // The handlers of the dialog's controls.
  void BGetBrowserClick();
  void BDetectClick();
  void CBProxyClick();
  void EnableAllClick();
  void DisableAllClick();
  void VisitEngineClick();
  void ToggleSelectedEngine();  // double click or space in LVEngines
  // Each typed number field holds a number its preference can keep; the
  // first that does not is named in a message and takes the focus.
  bool CheckNumberFields();

  QTabWidget* OptionPages;
  QWidget* TabGeneral;
  QWidget* TabEngines;
  QWidget* TabProxy;
  QWidget* TabConnections;
  QWidget* TabResults;
  QGroupBox* GBWebBrowser;
  QLineEdit* EdWebBrowser;
  QPushButton* BGetBrowser;
  QPushButton* BDetect;
  QCheckBox* CBAbout;
  QCheckBox* CBSearchHist;
  QListWidget* LVEngines;
  QMenu* PopupEngines;
  QAction* EnableAllItem;
  QAction* DisableAllItem;
  QAction* VisitEngineItem;
  QCheckBox* CBProxy;
  QLabel* LabelProxyAdd;
  QLineEdit* EdProxyAdd;
  QLabel* LabelProxyPort;
  QLineEdit* EdProxyPort;
  QLabel* LabelCnx;
  QLineEdit* EdCnx;
  UpDownControl* UpDownCnx;
  QLabel* LabelTimeOut;
  QLineEdit* EdTimeOut;
  UpDownControl* UpDownTime;
  // The User-Agent the engines are sent; empty sends the program's default,
  // which the field shows as its placeholder.
  QLabel* LabelUserAgent;
  QLineEdit* EdUserAgent;
  QLabel* LabelMaxResAll;
  QLineEdit* EdMaxResAll;
  QLabel* LabelMaxRes;
  QLineEdit* EdMaxRes;
  QPushButton* BOK;
  QPushButton* BCancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetEngineItem(int index, bool enabled);
};

// The number of an edit's text: leading white space, an optional sign,
// decimal digits; no digits give 0; kept in 16 bits (larger numbers wrap).
int16_t EditNumber(std::string_view text);
// The field's number when it is a whole number from least to most.
std::optional<int> FieldNumber(const QLineEdit& field, int least, int most);

// Runs the dialog on the preferences and the engine list. kDone when the user
// confirmed with OK (the fields then hold the dialog's values), else kFailed
// and nothing changes (the engine ticks are put back as the selection says).
[[nodiscard]] Status RunPreferencesDialog(TFOptions& dialog, Preferences& preferences,
                                          EngineList& catalogue, int helpContext);

}  // namespace orvine

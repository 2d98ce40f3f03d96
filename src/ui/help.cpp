#include "ui/help.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <string>

#include "base/program_files.h"
#include "store/builtin_texts.h"
#include "ui/browser.h"
#include "ui/open_address.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

// The help window: a browser over the manual with the usual moves.
class HelpViewer : public QWidget {
 public:
  HelpViewer() : QWidget(nullptr, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle("Orvine Help");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 520);
    auto* back = new QPushButton("&Back", this);
    back->setObjectName("HelpBack");
    auto* forward = new QPushButton("&Forward", this);
    forward->setObjectName("HelpForward");
    auto* contents = new QPushButton("&Contents", this);
    contents->setObjectName("HelpContents");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("HelpClose");
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("HelpBrowser");
    // Links that leave the manual go to the web browser, never into here.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
      if (url.isRelative() || url.isLocalFile()) {
        browser_->setSource(url);
      } else {
        OpenInBrowser(url.toString().toStdString());
      }
    });
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(contents, &QPushButton::clicked, this,
            [this] { Open(HelpFilePath(), HelpTarget(kHelpIndex)); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    back->setEnabled(false);
    forward->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(contents);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
  }

  // Opens a page of the manual ("page.html#anchor") next to the help file.
  void Open(const QString& helpFile, const QString& target) {
    QString dir = QFileInfo(helpFile).absolutePath();
    QString page = target.section('#', 0, 0);
    QString anchor = target.section('#', 1);
    QUrl url = QUrl::fromLocalFile(dir + "/" + page);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    browser_->setSource(url);
    if (!anchor.isEmpty()) browser_->scrollToAnchor(anchor);
  }

  void ShowMissing(const QString& helpFile) {
    browser_->setHtml(QString("<h2>Help is not available</h2><p>The help file <tt>%1</tt> "
                              "cannot be found. It belongs next to the program, in the folder "
                              "<tt>help</tt>.</p>")
                          .arg(helpFile.toHtmlEscaped()));
  }

  QTextBrowser* browser_;
};

// The desktop has one help window. The application keeps it among its
// widgets (a window of its own, or one of a modal dialog's while that is
// open); it is found there by its object name, so no pointer to it is kept.
HelpViewer* FindHelpViewer() {
  for (QWidget* widget : QApplication::allWidgets())
    if (widget->objectName() == QLatin1String("HelpWindow"))
      if (auto* viewer = dynamic_cast<HelpViewer*>(widget)) return viewer;
  return nullptr;
}

// A modal dialog blocks every window but its own: help asked for from one
// belongs to that dialog while it is open, so it can be read, scrolled and
// closed, and becomes a window of its own again when the dialog ends.
void BelongToModalDialog(HelpViewer& viewer) {
  QWidget* modal = QApplication::activeModalWidget();
  // With no modal dialog and no parent both sides are null, so the usual case ends here.
  if (modal == &viewer || viewer.parentWidget() == modal) return;
  const QRect place = viewer.geometry();
  const bool shown = viewer.isVisible();
  viewer.setParent(modal, Qt::Window);  // this hides it
  viewer.setGeometry(place);
  if (shown) viewer.show();
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    QObject::connect(
        dialog, &QDialog::finished, &viewer,
        [v = QPointer<HelpViewer>(&viewer), dialog] {
          // By the time this dialog ends the viewer may be closed or may belong to another dialog;
          // then there is nothing to undo.
          if (!v || v->parentWidget() != dialog) return;
          const QRect at = v->geometry();
          const bool visible = v->isVisible();
          v->setParent(nullptr, Qt::Window);
          v->setGeometry(at);
          if (visible) v->show();
        },
        Qt::SingleShotConnection);
  }
}

}  // namespace

QString HelpFilePath() {
  return ToQt(CurrentProgramPlaces().shippedDir + "/" +
              std::string(BuiltInText(TextId::kHelpFileName)));
}

QString HelpTarget(int command) {
  switch (command) {
    case kHelpIndex:
      return "index.html#index";
    case kHelpOnHelp:
      return "using-help.html";
    case 10:
      return "main-window.html#context-10";
    case 100:
      return "about.html#context-100";
    case 1201:
      return "find.html#context-1201";
    case 1301:
      return "preferences.html#context-1301";
    // A context without a case of its own still opens the first page, without an anchor.
    default:
      return "index.html";
  }
}

bool ShowHelp(QWidget* /*window*/, int command) {
  HelpViewer* viewer = FindHelpViewer();
  if (viewer == nullptr) {
    viewer = new HelpViewer;  // deletes itself when closed
    CenterOnScreen(*viewer);
  }
  BelongToModalDialog(*viewer);
  const QString helpFile = HelpFilePath();
  bool ok = !helpFile.isEmpty() && QFileInfo::exists(helpFile);
  if (ok)
    viewer->Open(helpFile, HelpTarget(command));
  else
    viewer->ShowMissing(helpFile);
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return ok;
}

QWidget* HelpWindow() {
  return FindHelpViewer();
}

void CloseHelpWindow() {
  if (HelpViewer* viewer = FindHelpViewer()) {
    viewer->close();
    delete viewer;
  }
}

}  // namespace orvine

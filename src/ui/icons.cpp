#include "ui/icons.h"

#include <QPainter>

// Resources of a static library need an explicit initialiser, called outside
// any namespace.
static void InitIconResources() {
  Q_INIT_RESOURCE(orvine_icons);
}

namespace orvine {

namespace {

void EnsureResources() {
  static bool done = [] {
    InitIconResources();
    return true;
  }();
  (void)done;
}

// An image of a list row is also its own selected form: the style would
// otherwise tint it with the selection colour, which drowns the green tick
// of a viewed result or a ticked engine on a selected row.
enum class OnSelection { kTinted, kKept };

QIcon FromFiles(std::initializer_list<const char*> files,
                OnSelection onSelection = OnSelection::kTinted) {
  EnsureResources();
  QIcon icon;
  for (const char* f : files) {
    icon.addFile(QString(":/icons/") + f);
    if (onSelection == OnSelection::kKept)
      icon.addFile(QString(":/icons/") + f, QSize(), QIcon::Selected);
  }
  return icon;
}

}  // namespace

QIcon ToolbarIcon(const QString& name) {
  EnsureResources();
  QIcon icon;
  icon.addFile(":/icons/" + name + ".png", QSize(16, 16));
  icon.addFile(":/icons/" + name + "@2x.png", QSize(32, 32));
  return icon;
}

QIcon AppIcon() {
  return FromFiles({"app.png", "app@2x.png"});
}

QPixmap BusyPixmap() {
  EnsureResources();
  return QPixmap(":/icons/busy.png");
}

QIcon ResultIcon(int imageIndex) {
  if (imageIndex == 2) {
    // A result not viewed yet with an orange dot at its top right: new since
    // the last search of its query.
    const QIcon base = ResultIcon(0);
    QIcon marked;
    for (int size : {16, 32, 64}) {
      QPixmap pixmap = base.pixmap(size, size);
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(Qt::white, size / 16.0));
      painter.setBrush(QColor(0xff, 0x8c, 0x00));
      const double d = size * 0.5;
      painter.drawEllipse(QRectF(size - d - 0.5, 0.5, d, d));
      painter.end();
      marked.addPixmap(pixmap);
      marked.addPixmap(pixmap, QIcon::Selected);
    }
    return marked;
  }
  if (imageIndex == 1)
    return FromFiles({"result_viewed_16.png", "result_viewed_16@2x.png", "result_viewed_32.png",
                      "result_viewed_32@2x.png"},
                     OnSelection::kKept);
  return FromFiles(
      {"result_new_16.png", "result_new_16@2x.png", "result_new_32.png", "result_new_32@2x.png"},
      OnSelection::kKept);
}

QIcon SelectionIcon(int imageIndex) {
  if (imageIndex == 1)
    return FromFiles({"box_ticked.png", "box_ticked@2x.png"}, OnSelection::kKept);
  return FromFiles({"box_empty.png", "box_empty@2x.png"}, OnSelection::kKept);
}

}  // namespace orvine

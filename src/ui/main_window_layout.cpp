// The main window's remembered state: what the user arranged (place and
// size, columns, list style, sort, the description window's place) comes
// back at the next start. Kept in the window's settings file, not in the
// preferences, whose layout is fixed.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QVariant>

#include <algorithm>

#include "ui/description_window.h"
#include "ui/engine_panel.h"
#include "ui/main_window.h"
#include "ui/result_view.h"
#include "ui/window_settings.h"

namespace orvine {

namespace {
const QString kMain = "main";
const QString kDescription = "description";
const QString kColumns = "results/columns";
const QString kStyle = "results/style";
const QString kSortColumn = "results/sortColumn";
const QString kSortDescending = "results/sortDescending";
const QString kTitleShare = "results/titleShare";
const QString kShownColumns = "results/shownColumns";
const QString kEngineShare = "engines/share";
const QString kDescriptionFloating = "description/floating";
const QString kDescriptionShareKey = "description/share";
}  // namespace

void TFMain::SaveWindowLayout() {
  SaveWindowGeometry(kMain, *this);
  QVariantList columns;
  for (int c = 0; c < ResultListView::kColumnCount; ++c) columns << LVResult->ColumnWidth(c);
  SaveWindowValue(kColumns, columns);
  SaveWindowValue(kTitleShare, LVResult->TitleShare());
  QVariantList shown;
  for (int c = ResultListView::kPosColumn; c < ResultListView::kColumnCount; ++c)
    if (LVResult->IsColumnShown(c)) shown << c;
  SaveWindowValue(kShownColumns, shown);
  SaveWindowValue(kEngineShare, enginePanelShare_);
  SaveWindowValue(kStyle, static_cast<int>(LVResult->Style()));
  SaveWindowValue(kSortColumn, sortColumn);
  SaveWindowValue(kSortDescending, sortDescending);
  // Only a place the window really had: one never shown keeps what was
  // remembered before.
  if (descriptionWindow && descriptionWindow->IsFloating() && descriptionWindow->isVisible())
    SaveWindowGeometry(kDescription, *descriptionWindow);
  if (descriptionWindow) SaveWindowValue(kDescriptionFloating, descriptionWindow->IsFloating());
  SaveWindowValue(kDescriptionShareKey, descriptionShare_);
}

bool TFMain::RestoreWindowLayout() {
  bool placed = RestoreWindowGeometry(kMain, *this);
  QVariantList columns = WindowValue(kColumns).toList();
  // Settings of a version without the Found column hold four widths, of
  // one without the Date and Description columns five.
  if (columns.size() >= 4 && columns.size() <= ResultListView::kColumnCount) {
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
      int width = columns[c].toInt();
      if (width > 0) LVResult->SetColumnWidth(c, width);
    }
    // The title's share of the room it shares with the URL; settings that
    // have none give it from the two widths.
    const int title = columns[ResultListView::kTitleColumn].toInt();
    const int url = columns[ResultListView::kUrlColumn].toInt();
    const double fallback = title > 0 && url > 0 ? double(title) / (title + url) : 0.5;
    LVResult->SetTitleShare(WindowValue(kTitleShare, fallback).toDouble());
  }
  switch (WindowValue(kStyle, static_cast<int>(ResultListView::kReport)).toInt()) {
    case ResultListView::kIcon:
      LargeIconsClick();
      break;
    case ResultListView::kSmallIcon:
      SmallIconsClick();
      break;
    case ResultListView::kList:
      ListStyleClick();
      break;
    default:
      DetailsClick();
      break;
  }
  int column = WindowValue(kSortColumn, -1).toInt();
  if (SortOrderOfColumn(column) >= 0) {
    sortColumn = column;
    sortDescending = WindowValue(kSortDescending, false).toBool();
    LVResult->SetSortIndicator(sortColumn, sortDescending);
  }
  enginePanelShare_ = WindowValue(kEngineShare, kEnginePanelShare).toDouble();
  const QVariant shown = WindowValue(kShownColumns);
  if (shown.isValid()) {
    const QVariantList list = shown.toList();
    for (int c = ResultListView::kPosColumn; c < ResultListView::kColumnCount; ++c)
      LVResult->SetColumnShown(c, list.contains(c));
  }
  descriptionShare_ = WindowValue(kDescriptionShareKey, kDescriptionShare).toDouble();
  if (WindowValue(kDescriptionFloating, false).toBool()) {
    SetDescriptionFloating(true);
    if (descriptionWindow && RestoreWindowGeometry(kDescription, *descriptionWindow))
      descriptionWindow->MarkPlaced();
  }
  ShareDescriptionArea();
  return placed;
}

QSize FirstWindowSize(const QSize& available) {
  // About two thirds of the screen, never below what the search box and a
  // useful list need, never beyond the screen.
  const int w = std::max(kFirstWindowMinWidth, available.width() * 2 / 3);
  const int h = std::max(kFirstWindowMinHeight, available.height() * 2 / 3);
  return {std::min(w, available.width()), std::min(h, available.height())};
}

void TFMain::GiveFirstSize() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame the desktop draws around the window counts too.
  const QSize frame = frameGeometry().size() - geometry().size();
  resize(FirstWindowSize(area.size() - frame));
  // Without a remembered layout the title takes a little more than half of
  // the room it shares with the URL (the URL loses its middle first).
  LVResult->SetTitleShare(kFirstTitleShare);
}

void TFMain::ShareResultArea() {
  // The engine panel takes its share of the height below the search box,
  // and the list never less than half of it.
  const int total = ResultSplitter->height();
  if (total <= 0 || !PanEngines->isVisibleTo(ResultSplitter)) return;
  const double share = std::clamp(enginePanelShare_, kMinEnginePanelShare, kMaxEnginePanelShare);
  const int panel = static_cast<int>(total * share + 0.5);
  const QList<int> wanted{total - panel, panel};
  if (ResultSplitter->sizes() != wanted) {
    sharingResultArea_ = true;
    ResultSplitter->setSizes(wanted);
    sharingResultArea_ = false;
  }
}

void TFMain::ResultSplitterMoved() {
  if (sharingResultArea_) return;
  const QList<int> sizes = ResultSplitter->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  if (total <= 0) return;
  enginePanelShare_ =
      std::clamp(double(sizes.value(1)) / total, kMinEnginePanelShare, kMaxEnginePanelShare);
  ShareResultArea();  // a drag past half of the height goes back to it
}

void TFMain::ShareDescriptionArea() {
  if (!descriptionWindow || descriptionWindow->IsFloating() ||
      !descriptionWindow->isVisibleTo(DescSplitter))
    return;
  const int total = DescSplitter->height();
  if (total <= 0) return;
  const double share = std::clamp(descriptionShare_, kMinDescriptionShare, kMaxDescriptionShare);
  const int pane = static_cast<int>(total * share + 0.5);
  const QList<int> wanted{total - pane, pane};
  if (DescSplitter->sizes() != wanted) {
    sharingDescriptionArea_ = true;
    DescSplitter->setSizes(wanted);
    sharingDescriptionArea_ = false;
  }
}

void TFMain::DescSplitterMoved() {
  if (sharingDescriptionArea_) return;
  const QList<int> sizes = DescSplitter->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  if (total <= 0) return;
  descriptionShare_ =
      std::clamp(double(sizes.value(1)) / total, kMinDescriptionShare, kMaxDescriptionShare);
  ShareDescriptionArea();  // a drag past half of the height goes back to it
}

}  // namespace orvine

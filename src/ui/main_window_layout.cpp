// The main window's remembered state: what the user arranged (place and
// size, columns, list style, sort, the description window's place) comes
// back at the next start. Kept in the window's settings file, not in the
// preferences, whose layout is fixed.
#include <QAction>
#include <QVariant>

#include "ui/description_window.h"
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
}  // namespace

void TFMain::SaveWindowLayout() {
  SaveWindowGeometry(kMain, *this);
  QVariantList columns;
  for (int c = 0; c < ResultListView::kColumnCount; ++c) columns << LVResult->ColumnWidth(c);
  SaveWindowValue(kColumns, columns);
  SaveWindowValue(kStyle, static_cast<int>(LVResult->Style()));
  SaveWindowValue(kSortColumn, sortColumn);
  SaveWindowValue(kSortDescending, sortDescending);
  // Only a place the window really had: one never shown keeps what was
  // remembered before.
  if (descriptionWindow && descriptionWindow->isVisible())
    SaveWindowGeometry(kDescription, *descriptionWindow);
}

bool TFMain::RestoreWindowLayout() {
  bool placed = RestoreWindowGeometry(kMain, *this);
  QVariantList columns = WindowValue(kColumns).toList();
  // Settings of a version without the Found column hold four widths.
  if (columns.size() == 4 || columns.size() == ResultListView::kColumnCount) {
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
      int width = columns[c].toInt();
      if (width > 0) LVResult->SetColumnWidth(c, width);
    }
    LVResult->FitColumnsToWidth();
  }
  switch (WindowValue(kStyle, static_cast<int>(ResultListView::kReport)).toInt()) {
    case ResultListView::kIcon:
      LargeIcons1Click();
      break;
    case ResultListView::kSmallIcon:
      SmallIcons1Click();
      break;
    case ResultListView::kList:
      List1Click();
      break;
    default:
      Details1Click();
      break;
  }
  int column = WindowValue(kSortColumn, -1).toInt();
  if (SortOrderOfColumn(column) >= 0) {
    sortColumn = column;
    sortDescending = WindowValue(kSortDescending, false).toBool();
    LVResult->SetSortIndicator(sortColumn, sortDescending);
  }
  if (descriptionWindow && RestoreWindowGeometry(kDescription, *descriptionWindow))
    descriptionWindow->MarkPlaced();
  return placed;
}

}  // namespace orvine

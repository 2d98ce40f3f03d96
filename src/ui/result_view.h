// The list view of the results (LVResult): one item per result, in four
// view styles. Report style ("Details") is a tree view with the columns
// Title, URL, Pos, Engine and Found; the three icon styles are a list view over the
// same model and the same selection, so switching keeps items, selection and
// focus.
#pragma once

#include <QStackedWidget>

#include <functional>
#include <vector>

class QItemSelectionModel;
class QMenu;
class QKeyEvent;
class QListView;
class QTreeView;

namespace orvine {

class ResultModel;

class ResultListView : public QStackedWidget {
  Q_OBJECT
 public:
  enum ViewStyle : int { kIcon = 0, kSmallIcon = 1, kList = 2, kReport = 3 };
  enum Column : int {
    kTitleColumn = 0,
    kUrlColumn = 1,
    kPosColumn = 2,
    kEngineColumn = 3,
    kFoundColumn = 4,        // how many engines found the hit
    kDateColumn = 5,         // when it was found (hidden at first)
    kDescriptionColumn = 6,  // its description (hidden at first)
  };
  static constexpr int kColumnCount = 7;

  // The texts of the Date and Description columns come from the results
  // themselves when they are drawn (item i is result i), not from the items.
  using CellText = std::function<QString(int item, int column)>;
  void SetCellTextSource(CellText source) { cellText_ = std::move(source); }
  QString CellTextOf(int item, int column) const;

  // A filter over the items: those it answers false for are not shown (the
  // items and the results stay). Applied at once and to every item added
  // later; an empty function shows every item again. Hidden and filtered
  // items are never selected.
  using RowFilter = std::function<bool(int item)>;
  void SetRowFilter(RowFilter filter);
  bool Filtering() const { return static_cast<bool>(rowFilter_); }
  int ShownCount() const;

  // The columns the user can hide and show again (the header's pop-up
  // menu); Title and URL always show.
  void SetColumnShown(int column, bool shown);
  bool IsColumnShown(int column) const;
  QMenu* ColumnMenu() const { return columnMenu_; }

  explicit ResultListView(QWidget* parent = nullptr);

  void SetViewStyle(ViewStyle style);
  ViewStyle Style() const { return style_; }

  // Items.
  int Count() const;
  void Clear();
  // Appends an item and answers its index.
  int AddItem();
  // caption, the sub-items URL, Pos and Engine, and the data (the index of
  // the result when the item was made).
  void SetItem(int item, const QString& caption, const QString& url, const QString& pos,
               const QString& engine, int data, const QString& found = QString());
  // Items made whole before they join the list: a batch of hits costs one
  // insertion each and no change notices.
  struct ItemTexts {
    QString caption, url, pos, engine;
    int data = 0;
    QString found;
  };
  void AppendItems(const std::vector<ItemTexts>& items);
  // Lays the items out at once rather than from the event loop, so a batch
  // appended just before the window runs is drawn once, with the scroll
  // bar it needs, and not first without it.
  void LayOutNow();
  QString Text(int item, int column) const;
  int Data(int item) const;
  // 0 a result not viewed yet, 1 viewed, 2 new since the last search of
  // its query.
  void SetImageIndex(int item, int image);
  int ImageIndex(int item) const;
  // A hidden item keeps its index and its place; it is only not shown (the
  // New filter).
  void SetItemHidden(int item, bool hidden);
  bool IsItemHidden(int item) const;
  void RemoveItem(int item);

  // Focus and selection.
  int FocusedItem() const;  // -1 when no item has the focus
  void SetFocusedItem(int item);
  bool IsSelected(int item) const;
  void SetSelected(int item, bool selected);
  std::vector<int> SelectedItems() const;  // in list order
  void SelectAll();
  void ClearSelection();

  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);

  // The Title and URL columns share what the other columns leave of the
  // list's width (each at least kMinFillWidth), the title its share of it,
  // so the columns fill the list without a horizontal scroll bar and both
  // grow with it; they follow every resize of the list and of the other
  // columns. Moving the title's edge sets its share.
  static constexpr int kMinFillWidth = 60;
  static constexpr double kMinTitleShare = 0.15;
  static constexpr double kMaxTitleShare = 0.85;
  void FitColumnsToWidth();
  double TitleShare() const { return titleShare_; }
  void SetTitleShare(double share);
  // The title's share from the widths the columns have now.
  void NoteTitleShare();

  // The header's sort indicator on that column (-1: none).
  void SetSortIndicator(int column, bool descending);

  // The widget that shows the current style (tests click into it).
  QWidget* ActiveView() const;
  QTreeView* DetailsView() const { return details_; }
  QListView* IconView() const { return icons_; }

 signals:
  void ItemChanged(int item);         // the focused item changed (OnChange)
  void ItemActivated(int item);       // double click
  void ColumnClicked(int column);     // a column header was clicked
  void KeyPressed(QKeyEvent* event);  // keys of the list, before the view sees them
  void ContextMenuWanted(const QPoint& globalPos);
  void ColumnsChosen();  // a column was shown or hidden from the header's menu

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ResultModel* model_;
  QItemSelectionModel* selection_;
  QTreeView* details_;
  QListView* icons_;
  ViewStyle style_ = kReport;
  bool fitting_ = false;
  CellText cellText_;
  RowFilter rowFilter_;
  QMenu* columnMenu_ = nullptr;
  // An item is out of sight when SetItemHidden or the filter says so.
  void ShowItemAsItStands(int item);
  void ApplyRowFilter(int first, int last);
  void DropHiddenFromSelection();
  double titleShare_ = 227.0 / (227 + 250);  // the designed widths
  bool shareSet_ = false;
  int SharedWidth() const;
};

}  // namespace orvine

#include "ui/result_view.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <utility>

#include "ui/icons.h"

namespace orvine {

namespace {

// Both roles are set on the title cell only. The image number is kept beside the icon because a
// QIcon cannot be turned back into it.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

const QIcon& ImageOf(int image) {
  static const QIcon images[3] = {ResultIcon(0), ResultIcon(1), ResultIcon(2)};
  return images[image == 1 || image == 2 ? image : 0];
}

// Room kept free between two items of the icon styles.
constexpr int kCellGap = 4;

// The icon styles place the items on a grid; an item never reaches into the
// next cell: a title longer than its cell ends in "..." (the small-icon
// style would otherwise draw long titles across their neighbours).
class GridCellDelegate : public QStyledItemDelegate {
 public:
  explicit GridCellDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QSize grid = view_->gridSize();
    // On the 220 by 20 grid an item gets at most 216 by 20. The grid is invalid until SetViewStyle
    // sets one, and the hint then stays as it is.
    if (grid.isValid()) size = size.boundedTo(QSize(grid.width() - kCellGap, grid.height()));
    return size;
  }

 private:
  QListView* view_;
};

// An address reads best by its host and its end: a URL too long for its
// column loses its middle, not its end.
class UrlCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
  }
};

}  // namespace

// The items of the list: one row of four texts per result, with the index
// of its result and its image. The rows live in one array (no object per
// cell), so a batch of hits is one insertion, and emptying or refilling the
// list costs little more than the texts.
class ResultModel : public QAbstractTableModel {
 public:
  struct Row {
    QString texts[ResultListView::kColumnCount];
    int data = 0;
    int image = 0;
    bool filled = false;    // texts were given (an added item has none yet)
    bool hidden = false;    // SetItemHidden
    bool filtered = false;  // the row filter leaves it out
  };

  // The texts drawn from the results (the Date and Description columns).
  const ResultListView* owner = nullptr;

  explicit ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : ResultListView::kColumnCount;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const bool title = column == ResultListView::kTitleColumn;
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        if (column == ResultListView::kDateColumn || column == ResultListView::kDescriptionColumn)
          return owner ? QVariant(owner->CellTextOf(index.row(), column)) : QVariant();
        return row.filled ? QVariant(row.texts[column]) : QVariant();
      case Qt::DecorationRole:
        return title ? QVariant(ImageOf(row.image)) : QVariant();
      case Qt::TextAlignmentRole:
        return column == ResultListView::kPosColumn || column == ResultListView::kFoundColumn
                   ? QVariant(int(kPosAlignment))
                   : QVariant();
      case kDataRole:
        return title ? QVariant(row.data) : QVariant();
      case kImageRole:
        return title ? QVariant(row.image) : QVariant();
      default:
        return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // The flags a cell that is not editable has always had.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= ResultListView::kColumnCount)
      return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const kTitles[] = {"Title", "URL",  "Pos",        "Engine",
                                          "Found", "Date", "Description"};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return QString(kTitles[section]);
    if (role == Qt::TextAlignmentRole &&
        (section == ResultListView::kPosColumn || section == ResultListView::kFoundColumn))
      return int(kPosAlignment);
    return {};
  }

  bool removeRows(int first, int count, const QModelIndex& parent = QModelIndex()) override {
    if (parent.isValid() || first < 0 || count <= 0 || first + count > rowCount()) return false;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    endRemoveRows();
    return true;
  }

  void Append(std::vector<Row> rows) {
    if (rows.empty()) return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (Row& row : rows) rows_.push_back(std::move(row));
    endInsertRows();
  }

  const Row& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // A row's own flags, changed without a redraw of its cells.
  Row& Flags(int row) { return rows_[static_cast<std::size_t>(row)]; }

  // Changes a row in place; the views draw its cells again.
  template <typename Change>
  void Update(int row, Change change) {
    change(rows_[static_cast<std::size_t>(row)]);
    emit dataChanged(index(row, 0), index(row, ResultListView::kColumnCount - 1));
  }

 private:
  static constexpr Qt::Alignment kPosAlignment = Qt::AlignRight | Qt::AlignVCenter;
  std::vector<Row> rows_;
};

namespace {

// The report style's scroll bar. While a long list grows with every batch
// of hits its handle stays at its shortest, at the top: the range changes
// but the bar looks the same, and is not drawn again for that.
class ResultScrollBar : public QScrollBar {
 public:
  ResultScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

 protected:
  void sliderChange(SliderChange change) override {
    if (change == SliderRangeChange && Look() == drawn_) return;
    QScrollBar::sliderChange(change);
  }
  void paintEvent(QPaintEvent* event) override {
    drawn_ = Look();
    QScrollBar::paintEvent(event);
  }

 private:
  // What the style draws the bar from.
  struct LookOf {
    QRect bar, handle;
    bool empty = false, atStart = false, atEnd = false, enabled = false;
    bool operator==(const LookOf&) const = default;
  };
  LookOf Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        option.rect,
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        option.minimum == option.maximum,
        option.sliderPosition == option.minimum,
        option.sliderPosition == option.maximum,
        (option.state & QStyle::State_Enabled) != 0};
  }
  LookOf drawn_;  // as last painted (nothing before the first paint)
};

// The report style's tree. While a search runs the results grow at their
// end, batch by batch, and every growth lays the items out again; the
// layout repaints the whole list and its header, so each batch drew every
// visible row anew (laying out and cutting every title and URL) although
// the rows in sight had not changed. After a layout that only took in rows
// at the end, just the part of the list the new rows cover is repainted.
// Any other change (rows removed, a reset or a sort, a new font or style)
// lays out and repaints everything, as before.
class ResultTreeView : public QTreeView {
 public:
  explicit ResultTreeView(QWidget* parent) : QTreeView(parent) {}

  void setModel(QAbstractItemModel* model) override {
    QTreeView::setModel(model);
    wholeLayout_ = true;
    if (model == nullptr) return;
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this, model](const QModelIndex& parent, int first, int last) {
              if (parent.isValid() || last + 1 != model->rowCount(parent))
                wholeLayout_ = true;  // not at the end
              else if (appendedFrom_ < 0)
                appendedFrom_ = first;
            });
    const auto changed = [this] { wholeLayout_ = true; };
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::columnsInserted, this, changed);
    connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
  }

  // The layout the changes since the last one ask for, now rather than
  // from the event loop.
  void LayOutNow() { executeDelayedItemsLayout(); }

  void doItemsLayout() override {
    const int appended = std::exchange(appendedFrom_, -1);
    const bool whole = std::exchange(wholeLayout_, false);
    QWidget* rows = viewport();
    QWidget* heading = header()->viewport();
    // Updates held back by the program (a refill) stay its business.
    if (whole || appended < 0 || !isVisible() || !rows->updatesEnabled() ||
        !heading->updatesEnabled()) {
      QTreeView::doItemsLayout();
      PlaceScrollBarsNow();
      return;
    }
    const QSize size = rows->size();
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The layout's repaint of everything is held back for its duration only;
    // nothing else is drawn meanwhile.
    rows->setAttribute(Qt::WA_UpdatesDisabled, true);
    heading->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTreeView::doItemsLayout();
    rows->setAttribute(Qt::WA_UpdatesDisabled, false);
    heading->setAttribute(Qt::WA_UpdatesDisabled, false);
    PlaceScrollBarsNow();
    if (rows->size() != size ||
        offset != QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value())) {
      rows->update();
      heading->update();
      return;
    }
    const int top = std::max(0, visualRect(model()->index(appended, 0)).top());
    if (top < rows->height()) rows->update(0, top, rows->width(), rows->height() - top);
  }

 protected:
  void changeEvent(QEvent* event) override {
    // These lay the items out again and change how every row looks.
    switch (event->type()) {
      case QEvent::FontChange:
      case QEvent::StyleChange:
      case QEvent::LayoutDirectionChange:
        wholeLayout_ = true;
        break;
      default:
        break;
    }
    QTreeView::changeEvent(event);
  }

 private:
  // A scroll bar that has to appear or go would do so from the event loop,
  // after the rows were drawn at the old width, and the narrower rows
  // would be drawn again at once. Placed now, they are drawn once.
  void PlaceScrollBarsNow() {
    const auto misplaced = [this](const QScrollBar* bar, Qt::ScrollBarPolicy policy) {
      return policy == Qt::ScrollBarAsNeeded &&
             (bar->maximum() > bar->minimum()) != bar->isVisibleTo(this);
    };
    if (misplaced(verticalScrollBar(), verticalScrollBarPolicy()) ||
        misplaced(horizontalScrollBar(), horizontalScrollBarPolicy())) {
      QEvent request(QEvent::LayoutRequest);
      QCoreApplication::sendEvent(this, &request);
    }
  }

  int appendedFrom_ = -1;    // the first row appended since the last layout
  bool wholeLayout_ = true;  // something else changed since the last layout
};

}  // namespace

namespace {

// The Found column is narrow, but its header must stay readable beside the
// sort arrow it gets when the list is sorted by relevance: as wide as the
// header's style makes a section with that text and an indicator, and never
// narrower than the designed 50 px.
int FoundColumnWidth(QHeaderView* header, const QAbstractItemModel& model) {
  QStyleOptionHeader option;
  option.initFrom(header);
  option.section = ResultListView::kFoundColumn;
  option.text = model.headerData(ResultListView::kFoundColumn, Qt::Horizontal).toString();
  option.sortIndicator = QStyleOptionHeader::SortDown;
  option.fontMetrics = header->fontMetrics();
  const QSize wanted =
      header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
  return std::max(50, wanted.width());
}

}  // namespace

ResultListView::ResultListView(QWidget* parent) : QStackedWidget(parent) {
  model_ = new ResultModel(this);
  model_->owner = this;

  details_ = new ResultTreeView(this);
  details_->setObjectName("LVResultDetails");
  details_->setVerticalScrollBar(new ResultScrollBar(Qt::Vertical, details_));
  details_->setModel(model_);
  details_->setRootIsDecorated(false);
  details_->setItemsExpandable(false);
  details_->setUniformRowHeights(true);
  details_->setAllColumnsShowFocus(true);  // full-row select
  details_->setSelectionBehavior(QAbstractItemView::SelectRows);
  details_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  details_->setIconSize(QSize(16, 16));
  details_->setSortingEnabled(false);  // sorting is the program's, on the results
  details_->header()->setStretchLastSection(false);
  details_->header()->setSectionsClickable(true);
  details_->header()->setSectionsMovable(false);
  details_->setColumnWidth(kTitleColumn, 227);
  details_->setColumnWidth(kUrlColumn, 250);
  details_->setColumnWidth(kPosColumn, 40);
  // Engine names are short: the room goes to the URL, which fills the rest.
  details_->setColumnWidth(kEngineColumn, 100);
  details_->setColumnWidth(kFoundColumn, FoundColumnWidth(details_->header(), *model_));
  details_->header()->setSortIndicatorShown(false);
  details_->setItemDelegateForColumn(kUrlColumn, new UrlCellDelegate(details_));
  details_->setColumnWidth(kDateColumn, 130);
  details_->setColumnWidth(kDescriptionColumn, 250);
  details_->setColumnHidden(kDateColumn, true);
  details_->setColumnHidden(kDescriptionColumn, true);
  // The header's pop-up menu chooses the columns shown.
  columnMenu_ = new QMenu(this);
  columnMenu_->setObjectName("PopupColumns");
  for (int c = kPosColumn; c < kColumnCount; ++c) {
    QAction* a =
        columnMenu_->addAction(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    a->setObjectName(QString("ShowColumn%1").arg(c));
    a->setData(c);
    a->setCheckable(true);
    a->setChecked(!details_->isColumnHidden(c));
    connect(a, &QAction::toggled, this, [this, c](bool on) {
      SetColumnShown(c, on);
      emit ColumnsChosen();
    });
  }
  details_->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(details_->header(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { columnMenu_->popup(details_->header()->mapToGlobal(p)); });

  icons_ = new QListView(this);
  icons_->setObjectName("LVResultIcons");
  icons_->setModel(model_);
  icons_->setModelColumn(kTitleColumn);
  icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  icons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  icons_->setUniformItemSizes(true);
  icons_->setTextElideMode(Qt::ElideRight);
  icons_->setMovement(QListView::Static);
  icons_->setResizeMode(QListView::Adjust);
  icons_->setItemDelegate(new GridCellDelegate(icons_));

  // One selection for both views.
  selection_ = details_->selectionModel();
  icons_->setSelectionModel(selection_);
  // Items added while a filter is on are filtered as they come.
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            if (rowFilter_) ApplyRowFilter(first, last);
          });
  // A range selected by Shift or the mouse takes in no item out of sight.
  connect(selection_, &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) {
            if (!selected.isEmpty()) DropHiddenFromSelection();
          });

  addWidget(icons_);
  addWidget(details_);
  setCurrentWidget(details_);

  connect(selection_, &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            if (now.isValid()) emit ItemChanged(now.row());
          });
  connect(details_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& i) { emit ItemActivated(i.row()); });
  connect(icons_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& i) { emit ItemActivated(i.row()); });
  connect(details_->header(), &QHeaderView::sectionClicked, this,
          [this](int c) { emit ColumnClicked(c); });
  connect(details_->header(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
    if (fitting_) return;
    // The user moved the title's edge: the title keeps that share of the
    // room it shares with the URL.
    if (column == kTitleColumn) NoteTitleShare();
    if (column != kUrlColumn) FitColumnsToWidth();
  });
  details_->viewport()->installEventFilter(this);
  icons_->viewport()->installEventFilter(this);
  for (QAbstractItemView* v :
       {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(icons_)}) {
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(v, &QWidget::customContextMenuRequested, this,
            [this, v](const QPoint& p) { emit ContextMenuWanted(v->viewport()->mapToGlobal(p)); });
    v->installEventFilter(this);
  }
}

bool ResultListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == details_->viewport() && event->type() == QEvent::Resize) {
    // A resized list is drawn anew as a whole: the columns that follow its
    // width need no repaint of their own on top (the tree would draw them
    // once more from the event loop, after the list was drawn).
    const QSignalBlocker quiet(details_->header());
    FitColumnsToWidth();
  }
  if ((watched == details_->viewport() || watched == icons_->viewport()) &&
      event->type() == QEvent::ToolTip) {
    // A text cut short by its column or cell shows whole in a tooltip;
    // one that fits shows none.
    auto* help = static_cast<QHelpEvent*>(event);
    QAbstractItemView* view = watched == details_->viewport()
                                  ? static_cast<QAbstractItemView*>(details_)
                                  : static_cast<QAbstractItemView*>(icons_);
    const QModelIndex index = view->indexAt(help->pos());
    const QString text = index.isValid() ? index.data().toString() : QString();
    const QRect cell = view->visualRect(index);
    const bool hasIcon = index.isValid() && !index.data(Qt::DecorationRole).isNull();
    const int needed = view->fontMetrics().horizontalAdvance(text) +
                       (hasIcon ? view->iconSize().width() + kCellGap : 0) + 2 * kCellGap;
    if (!text.isEmpty() && needed > cell.width())
      QToolTip::showText(help->globalPos(), text, view->viewport(), cell);
    else
      QToolTip::hideText();
    return true;
  }
  if ((watched == details_ || watched == icons_) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    key->setAccepted(false);
    emit KeyPressed(key);
    if (key->isAccepted()) return true;
  }
  return QStackedWidget::eventFilter(watched, event);
}

void ResultListView::SetViewStyle(ViewStyle style) {
  style_ = style;
  if (style == kReport) {
    setCurrentWidget(details_);
    FitColumnsToWidth();
    return;
  }
  if (style == kIcon) {
    icons_->setViewMode(QListView::IconMode);
    icons_->setFlow(QListView::LeftToRight);
    icons_->setWrapping(true);
    icons_->setIconSize(QSize(32, 32));
    icons_->setGridSize(QSize(112, 72));
    icons_->setWordWrap(true);
  } else {
    icons_->setViewMode(QListView::ListMode);
    // Small icons run in rows, a list runs in columns.
    icons_->setFlow(style == kSmallIcon ? QListView::LeftToRight : QListView::TopToBottom);
    icons_->setWrapping(true);
    icons_->setIconSize(QSize(16, 16));
    icons_->setGridSize(QSize(220, 20));
    icons_->setWordWrap(false);
  }
  icons_->setMovement(QListView::Static);
  setCurrentWidget(icons_);
  icons_->doItemsLayout();
}

int ResultListView::Count() const {
  return model_->rowCount();
}

void ResultListView::Clear() {
  // The model's own clear() would drop the columns and header labels too, so only the rows are
  // removed.
  model_->removeRows(0, model_->rowCount());
  // An emptied list starts again at its top: the views would otherwise keep
  // the old scroll offset for the items that follow (a sort, a load).
  details_->scrollToTop();
  icons_->scrollToTop();
}

int ResultListView::AddItem() {
  model_->Append(std::vector<ResultModel::Row>(1));
  return Count() - 1;
}

void ResultListView::AppendItems(const std::vector<ItemTexts>& items) {
  std::vector<ResultModel::Row> rows;
  rows.reserve(items.size());
  for (const ItemTexts& t : items) {
    ResultModel::Row& row = rows.emplace_back();
    row.texts[kTitleColumn] = t.caption;
    row.texts[kUrlColumn] = t.url;
    row.texts[kPosColumn] = t.pos;
    row.texts[kEngineColumn] = t.engine;
    row.texts[kFoundColumn] = t.found;
    row.data = t.data;
    row.filled = true;
  }
  model_->Append(std::move(rows));
}

void ResultListView::LayOutNow() {
  // A hidden tree is laid out when it is shown.
  if (details_->isVisible()) static_cast<ResultTreeView*>(details_)->LayOutNow();
}

void ResultListView::SetItem(int item, const QString& caption, const QString& url,
                             const QString& pos, const QString& engine, int data,
                             const QString& found) {
  if (item < 0 || item >= Count()) return;
  model_->Update(item, [&](ResultModel::Row& row) {
    row.texts[kTitleColumn] = caption;
    row.texts[kUrlColumn] = url;
    row.texts[kPosColumn] = pos;
    row.texts[kEngineColumn] = engine;
    row.texts[kFoundColumn] = found;
    row.data = data;
    row.filled = true;
  });
}

QString ResultListView::Text(int item, int column) const {
  if (item < 0 || item >= Count() || column < 0 || column >= kColumnCount) return {};
  return model_->At(item).texts[column];
}

int ResultListView::Data(int item) const {
  if (item < 0 || item >= Count()) return -1;
  return model_->At(item).data;
}

void ResultListView::SetImageIndex(int item, int image) {
  if (item < 0 || item >= Count()) return;
  model_->Update(item, [image](ResultModel::Row& row) { row.image = image; });
}

void ResultListView::SetItemHidden(int item, bool hidden) {
  if (item < 0 || item >= Count()) return;
  model_->Flags(item).hidden = hidden;
  ShowItemAsItStands(item);
  if (hidden) SetSelected(item, false);
}

void ResultListView::ShowItemAsItStands(int item) {
  const ResultModel::Row& row = model_->At(item);
  const bool out = row.hidden || row.filtered;
  if (details_->isRowHidden(item, QModelIndex()) != out)
    details_->setRowHidden(item, QModelIndex(), out);
  if (icons_->isRowHidden(item) != out) icons_->setRowHidden(item, out);
}

QString ResultListView::CellTextOf(int item, int column) const {
  return cellText_ && item >= 0 && item < Count() ? cellText_(item, column) : QString();
}

void ResultListView::SetRowFilter(RowFilter filter) {
  rowFilter_ = std::move(filter);
  setUpdatesEnabled(false);
  ApplyRowFilter(0, Count() - 1);
  setUpdatesEnabled(true);
  DropHiddenFromSelection();
}

void ResultListView::ApplyRowFilter(int first, int last) {
  for (int item = first; item <= last && item < Count(); ++item) {
    const bool filtered = rowFilter_ ? !rowFilter_(item) : false;
    ResultModel::Row& row = model_->Flags(item);
    if (row.filtered == filtered) continue;
    row.filtered = filtered;
    ShowItemAsItStands(item);
  }
}

void ResultListView::DropHiddenFromSelection() {
  // What is out of sight is out of reach: Cut, Copy and Delete act on the
  // selection, and must never take results the user cannot see.
  QItemSelection drop;
  for (const QModelIndex& i : selection_->selectedRows()) {
    const ResultModel::Row& row = model_->At(i.row());
    if (row.hidden || row.filtered)
      drop.select(model_->index(i.row(), 0), model_->index(i.row(), kColumnCount - 1));
  }
  if (!drop.isEmpty()) selection_->select(drop, QItemSelectionModel::Deselect);
}

int ResultListView::ShownCount() const {
  int n = 0;
  for (int item = 0; item < Count(); ++item) {
    const ResultModel::Row& row = model_->At(item);
    if (!row.hidden && !row.filtered) ++n;
  }
  return n;
}

void ResultListView::SetColumnShown(int column, bool shown) {
  if (column < 0 || column >= kColumnCount || column == kTitleColumn || column == kUrlColumn)
    return;
  details_->setColumnHidden(column, !shown);
  for (QAction* a : columnMenu_->actions())
    if (a->data().toInt() == column) a->setChecked(shown);
  FitColumnsToWidth();
}

bool ResultListView::IsColumnShown(int column) const {
  return column >= 0 && column < kColumnCount && !details_->isColumnHidden(column);
}

bool ResultListView::IsItemHidden(int item) const {
  return item >= 0 && item < Count() && details_->isRowHidden(item, QModelIndex());
}

int ResultListView::ImageIndex(int item) const {
  if (item < 0 || item >= Count()) return -1;
  return model_->At(item).image;
}

void ResultListView::RemoveItem(int item) {
  if (item >= 0 && item < Count()) model_->removeRows(item, 1);
}

int ResultListView::FocusedItem() const {
  QModelIndex i = selection_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// Moves the focus only: NoUpdate leaves the selection alone. A move to another valid row still
// emits ItemChanged, while clearing the focus does not.
void ResultListView::SetFocusedItem(int item) {
  if (item < 0 || item >= Count()) {
    selection_->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  selection_->setCurrentIndex(model_->index(item, 0), QItemSelectionModel::NoUpdate);
}

bool ResultListView::IsSelected(int item) const {
  if (item < 0 || item >= Count()) return false;
  return selection_->isRowSelected(item, QModelIndex());
}

void ResultListView::SetSelected(int item, bool selected) {
  if (item < 0 || item >= Count()) return;
  // The Rows flag widens the one index to all four columns, which isRowSelected needs before it
  // counts the row as selected.
  selection_->select(model_->index(item, 0),
                     (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                         QItemSelectionModel::Rows);
}

std::vector<int> ResultListView::SelectedItems() const {
  std::vector<int> rows;
  for (int r = 0; r < Count(); ++r)
    if (selection_->isRowSelected(r, QModelIndex())) rows.push_back(r);
  return rows;
}

void ResultListView::SelectAll() {
  if (Count() == 0) return;
  QItemSelection all(model_->index(0, 0), model_->index(Count() - 1, kColumnCount - 1));
  selection_->select(all, QItemSelectionModel::Select);
  DropHiddenFromSelection();
}

void ResultListView::ClearSelection() {
  // The focused item stays, as clearSelection does not touch the current index.
  selection_->clearSelection();
}

int ResultListView::ColumnWidth(int column) const {
  return details_->columnWidth(column);
}

void ResultListView::SetColumnWidth(int column, int width) {
  // For a column other than URL, a changed width also refits the URL column through
  // sectionResized.
  details_->setColumnWidth(column, width);
}

int ResultListView::SharedWidth() const {
  int others = 0;
  for (int c = 0; c < kColumnCount; ++c)
    if (c != kTitleColumn && c != kUrlColumn && !details_->isColumnHidden(c))
      others += details_->columnWidth(c);
  return details_->viewport()->width() - others;
}

void ResultListView::NoteTitleShare() {
  const int shared = SharedWidth();
  // A list not laid out yet has no room to share.
  if (shared < details_->columnWidth(kTitleColumn) + kMinFillWidth) return;
  shareSet_ = true;
  titleShare_ = std::clamp(static_cast<double>(details_->columnWidth(kTitleColumn)) / shared,
                           kMinTitleShare, kMaxTitleShare);
}

void ResultListView::SetTitleShare(double share) {
  titleShare_ = std::clamp(share, kMinTitleShare, kMaxTitleShare);
  shareSet_ = true;
  FitColumnsToWidth();
}

void ResultListView::FitColumnsToWidth() {
  if (fitting_) return;
  // A report not shown has no width to fill: it keeps its columns until
  // it shows again.
  if (!details_->isVisible() || details_->viewport()->width() <= 0) return;
  // Until a share is set, the title's designed width, in the first list
  // with room for it, gives it.
  if (!shareSet_) NoteTitleShare();
  const int shared = SharedWidth();
  if (!shareSet_) {
    // Not yet: the URL takes what is left, the title keeps its width.
    const int url = std::max(kMinFillWidth, shared - details_->columnWidth(kTitleColumn));
    if (url == details_->columnWidth(kUrlColumn)) return;
    fitting_ = true;
    details_->setColumnWidth(kUrlColumn, url);
    fitting_ = false;
    return;
  }
  // Title and URL share what the other columns leave, each its share, so
  // both grow with the window and the list has no horizontal scroll bar.
  const int title = std::max(kMinFillWidth, static_cast<int>(shared * titleShare_ + 0.5));
  const int url = std::max(kMinFillWidth, shared - title);
  if (title == details_->columnWidth(kTitleColumn) && url == details_->columnWidth(kUrlColumn))
    return;
  fitting_ = true;
  details_->setColumnWidth(kTitleColumn, title);
  details_->setColumnWidth(kUrlColumn, url);
  fitting_ = false;
}

void ResultListView::SetSortIndicator(int column, bool descending) {
  QHeaderView* header = details_->header();
  if (column < 0) {
    header->setSortIndicatorShown(false);
    return;
  }
  // This draws the arrow only; the rows keep their order because sorting is disabled in the view.
  header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  header->setSortIndicatorShown(true);
}

QWidget* ResultListView::ActiveView() const {
  return currentWidget();
}

}  // namespace orvine

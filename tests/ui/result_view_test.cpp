// The result list as it is drawn while rows arrive in batches: after each
// step, what the window shows (its stored image) equals the list drawn
// afresh, so a repaint held back or cut short never leaves old rows, a
// missing row or columns at the wrong width on the screen.
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QtTest/QtTest>

#include <functional>
#include <vector>

#include "ui/result_view.h"

using namespace orvine;

namespace {

std::vector<ResultListView::ItemTexts> Rows(int from, int count) {
  std::vector<ResultListView::ItemTexts> rows;
  for (int i = from; i < from + count; ++i) {
    const QString n = QString::number(i);
    rows.push_back({"Result " + n + " with a title long enough to be cut short by its column",
                    "http://site" + n + ".example/a/rather/long/path/to/page" + n + ".html",
                    QString::number(i + 1), "Engine" + QString::number(i % 7), i});
  }
  return rows;
}

// Appends rows as a search does: in one batch, laid out at once.
void Append(ResultListView& view, int count) {
  view.AppendItems(Rows(view.Count(), count));
  view.LayOutNow();
}

// What the screen holds of the window against the window drawn anew.
bool ShownAsDrawn(QWidget& window) {
  // The layouts and repaints that wait for the event loop run first (each
  // run may start the next).
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QImage shown =
      window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  return !shown.isNull() && shown == drawn;
}

struct Step {
  const char* what;
  std::function<void(ResultListView&)> run;
};

}  // namespace

class ResultViewTest : public QObject {
  Q_OBJECT
 private slots:
  // The Found header reads whole beside the sort arrow it gets when the list
  // is sorted by relevance: the text, the arrow and the header's margins
  // fit in the column.
  void TheFoundHeaderFitsBesideItsSortArrow() {
    ResultListView view;
    view.resize(700, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QHeaderView* header = view.DetailsView()->header();
    QStyle* style = header->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int arrow = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const int needed = header->fontMetrics().horizontalAdvance("Found") + 3 * margin + arrow;
    const int width = view.ColumnWidth(ResultListView::kFoundColumn);
    QVERIFY2(width >= needed,
             qPrintable(QString("Found is %1 px, its header needs %2").arg(width).arg(needed)));
  }

  void RowsArrivingInBatchesAreDrawnAsAWhole_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("a few rows into the empty list") << 0;
    QTest::newRow("a batch that brings the scroll bar") << 1;
    QTest::newRow("rows below the visible ones") << 2;
    QTest::newRow("rows after scrolling to the end") << 3;
    QTest::newRow("rows appended and removed between two runs") << 4;
    QTest::newRow("emptied and filled again") << 5;
    QTest::newRow("a selection and the focus among arriving rows") << 6;
    QTest::newRow("a column resized while rows arrive") << 7;
    QTest::newRow("rows appended but not yet laid out") << 8;
    QTest::newRow("a long list growing at the top and at the end") << 9;
  }

  void RowsArrivingInBatchesAreDrawnAsAWhole() {
    QFETCH(int, which);
    const std::vector<std::vector<Step>> cases = {
        {{"5 rows", [](ResultListView& v) { Append(v, 5); }},
         {"3 more", [](ResultListView& v) { Append(v, 3); }}},
        {{"5 rows", [](ResultListView& v) { Append(v, 5); }},
         {"60 more", [](ResultListView& v) { Append(v, 60); }}},
        {{"60 rows", [](ResultListView& v) { Append(v, 60); }},
         {"60 more", [](ResultListView& v) { Append(v, 60); }},
         {"1 more", [](ResultListView& v) { Append(v, 1); }}},
        {{"60 rows", [](ResultListView& v) { Append(v, 60); }},
         {"to the end",
          [](ResultListView& v) {
            QScrollBar* bar = v.DetailsView()->verticalScrollBar();
            bar->setValue(bar->maximum());
            QVERIFY(v.DetailsView()->indexAt(QPoint(1, 1)).row() > 0);  // the rows moved
          }},
         {"20 more", [](ResultListView& v) { Append(v, 20); }}},
        {{"8 rows", [](ResultListView& v) { Append(v, 8); }},
         {"1 removed, 4 more",
          [](ResultListView& v) {
            v.RemoveItem(2);
            Append(v, 4);
          }},
         {"4 more, 1 removed",
          [](ResultListView& v) {
            v.AppendItems(Rows(v.Count(), 4));
            v.RemoveItem(0);
            v.LayOutNow();
          }}},
        {{"60 rows", [](ResultListView& v) { Append(v, 60); }},
         {"emptied, 3 rows",
          [](ResultListView& v) {
            v.Clear();
            Append(v, 3);
          }}},
        {{"6 rows", [](ResultListView& v) { Append(v, 6); }},
         {"selected and focused",
          [](ResultListView& v) {
            v.SetSelected(1, true);
            v.SetFocusedItem(2);
            Append(v, 2);
          }},
         {"all selected, 50 more",
          [](ResultListView& v) {
            v.SelectAll();
            Append(v, 50);
          }}},
        {{"6 rows", [](ResultListView& v) { Append(v, 6); }},
         {"title narrower, 3 more",
          [](ResultListView& v) {
            v.SetColumnWidth(ResultListView::kTitleColumn, 120);
            Append(v, 3);
          }},
         {"60 more, title wider",
          [](ResultListView& v) {
            Append(v, 60);
            v.SetColumnWidth(ResultListView::kTitleColumn, 300);
          }}},
        {{"4 rows from the event loop", [](ResultListView& v) { v.AppendItems(Rows(0, 4)); }},
         {"40 more from the event loop",
          [](ResultListView& v) { v.AppendItems(Rows(v.Count(), 40)); }}},
        {{"400 rows", [](ResultListView& v) { Append(v, 400); }},
         {"400 more", [](ResultListView& v) { Append(v, 400); }},
         {"to the end",
          [](ResultListView& v) {
            QScrollBar* bar = v.DetailsView()->verticalScrollBar();
            bar->setValue(bar->maximum());
          }},
         {"400 more at the end", [](ResultListView& v) { Append(v, 400); }},
         {"back to the top, 1 more",
          [](ResultListView& v) {
            v.DetailsView()->verticalScrollBar()->setValue(0);
            Append(v, 1);
          }}},
    };
    ResultListView view;
    view.resize(700, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(ShownAsDrawn(view));
    for (const Step& step : cases.at(static_cast<std::size_t>(which))) {
      step.run(view);
      QVERIFY2(ShownAsDrawn(view), step.what);
    }
    // The URL column still takes what the others leave of the width.
    QTreeView* tree = view.DetailsView();
    int widths = 0;
    for (int c = 0; c < ResultListView::kColumnCount; ++c) widths += view.ColumnWidth(c);
    QCOMPARE(widths, tree->viewport()->width());
  }
};

QTEST_MAIN(ResultViewTest)
#include "result_view_test.moc"

// Loading a report result into the result model the way the answer readers do: 8 cells a row and
// pending events processed after every row (the readers' address lookup does that, so the cancel
// button stays live). The baseline fills a model that no view shows; the measured run fills the
// model a shown table displays (up to a time limit, that run is slow). Then the cost of showing the
// full model once: setModel with the columns fitted to their contents, then fitting every row.
//
//   bench_report_views [rows=100000] [shown-seconds=15]
//
// A plain QTableView filled the same way shows what the multi-level header adds.      (QT_QPA_PLATFORM=offscreen)

#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

void fillHeader(KVItemModel* model) {
  QStandardItemModel* h = model->horizontalHeaderModel;
  h->setItem(0, 0, new QStandardItem(QStringLiteral("Date")));
  auto* group = new QStandardItem(QStringLiteral("Distance"));
  for (int k = 0; k < 3; ++k)
    group->setChild(0, k, new QStandardItem(QStringLiteral("km %1").arg(k)));
  h->setItem(0, 1, group);
  for (int c = 2; c < 6; ++c)
    h->setItem(0, c, new QStandardItem(QStringLiteral("Column %1").arg(c)));
}

void appendRow(KVItemModel* model, int r) {
  QList<QStandardItem*> row;
  row.reserve(8);
  for (int c = 0; c < 8; ++c) {
    auto* item = new QStandardItem(QString::number(r * 8 + c) + QStringLiteral(".50"));
    item->setData(int(Qt::AlignRight), Qt::TextAlignmentRole);
    item->setData(false, ExportAsTextRole);
    row << item;
  }
  model->appendRow(row);
}

// Rows appended, each followed by an event pass, until `rows` or `seconds` run out.
int fill(KVItemModel* model, int rows, double seconds, double* elapsed) {
  QElapsedTimer t;
  t.start();
  int r = 0;
  for (; r < rows; ++r) {
    appendRow(model, r);
    QCoreApplication::processEvents();
    if ((r & 63) == 0 && t.nsecsElapsed() / 1e9 > seconds)
      break;
  }
  *elapsed = t.nsecsElapsed() / 1e9;
  return r;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
  const double shownSeconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 15;

  KVTableView view;
  view.resize(1280, 700);
  view.show();
  QCoreApplication::processEvents();

  auto* hidden = new KVItemModel;
  fillHeader(hidden);
  double hiddenTime = 0;
  const int hiddenRows = fill(hidden, rows, 1e9, &hiddenTime);

  auto* shown = new KVItemModel;
  fillHeader(shown);
  view.setModel(shown);
  double shownTime = 0;
  const int shownRows = fill(shown, rows, shownSeconds, &shownTime);
  view.setModel(view.itemModel());
  delete shown;

  // The same into a plain table without the multi-level header: what the header itself costs.
  QTableView plain;
  plain.resize(1280, 700);
  plain.show();
  auto* plainModel = new KVItemModel;
  plain.setModel(plainModel);
  double plainTime = 0;
  const int plainRows = fill(plainModel, rows, shownSeconds, &plainTime);
  plain.setModel(nullptr);
  delete plainModel;
  plain.hide();

  QElapsedTimer t;
  t.start();
  view.setModel(hidden);
  view.resizeColumnsToContents();
  QCoreApplication::processEvents();
  const double showMs = t.nsecsElapsed() / 1e6;
  t.restart();
  view.resizeRowsToContents();
  QCoreApplication::processEvents();
  const double rowsMs = t.nsecsElapsed() / 1e6;

  const double hiddenRate = hiddenRows / hiddenTime;
  const double shownRate = shownRows / shownTime;
  std::printf("report_views load into a model no view shows: %.0f rows/s (%d rows)\n", hiddenRate, hiddenRows);
  std::printf("report_views load into the shown model: %.0f rows/s (%d rows)\n", shownRate, shownRows);
  std::printf("report_views load into the shown model ratio: %.4f\n", shownRate / hiddenRate);
  std::printf("report_views load into a shown plain table: %.0f rows/s (%d rows)\n", plainRows / plainTime, plainRows);
  std::printf("report_views show the full model, columns fitted: %.0f ms (%d rows)\n", showMs, hiddenRows);
  std::printf("report_views fit the rows of the full model: %.0f ms (%d rows)\n", rowsMs, hiddenRows);
  view.setModel(view.itemModel());
  delete hidden;
  return 0;
}

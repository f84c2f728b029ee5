// The result model, its multi-level header view and the result table.
#include "plugins/Report/views/hierarchicalheaderview.h"
#include "plugins/Report/views/kvexportsink.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QtTest>

using Cells = QList<QPair<QString, QRect>>;
// Registering the type lets a Cells value travel through QVariant, which QTest::addColumn and
// QFETCH rely on. The alias is needed because the macro would split the raw template type at its
// comma.
Q_DECLARE_METATYPE(Cells)

namespace {

// Returns an unparented item. The setItem() or setChild() call that receives it takes ownership,
// so each result must go into exactly one tree.
QStandardItem* cell(const QString& text) {
  auto* item = new QStandardItem(text);
  // The hint outgrows any one-letter text, so every level is 50 pixels high.
  item->setData(QSize(10, 50), Qt::SizeHintRole);
  return item;
}

// Columns A | B: B1 B2 | C: (C1: C1a C1b) C2, six leaves over three header rows.
void fillHeader(KVItemModel* model) {
  // The children of a header cell sit side by side in its row 0, one per column, and nesting them
  // adds a header level. A cell without children is a leaf and heads one section of the view.
  QStandardItemModel* h = model->horizontalHeaderModel;
  h->setItem(0, 0, cell(QStringLiteral("A")));
  QStandardItem* b = cell(QStringLiteral("B"));
  b->setChild(0, 0, cell(QStringLiteral("B1")));
  b->setChild(0, 1, cell(QStringLiteral("B2")));
  h->setItem(0, 1, b);
  QStandardItem* c = cell(QStringLiteral("C"));
  QStandardItem* c1 = cell(QStringLiteral("C1"));
  c1->setChild(0, 0, cell(QStringLiteral("C1a")));
  c1->setChild(0, 1, cell(QStringLiteral("C1b")));
  c->setChild(0, 0, c1);
  c->setChild(0, 1, cell(QStringLiteral("C2")));
  h->setItem(0, 2, c);
  // Not part of the tree: only row 0 counts.
  h->setItem(1, 0, cell(QStringLiteral("stray")));
  // One column more than the six leaves, so section 6 exists in the view but has no header cell.
  // Several tests use it as the out-of-range case.
  model->setColumnCount(7);
  model->setRowCount(2);
}

// The using declarations bring in the constructors and make the protected size calculation public,
// so tests can ask for one section's size without showing a widget.
struct SizeProbe : HierarchicalHeaderView {
  using HierarchicalHeaderView::HierarchicalHeaderView;
  using HierarchicalHeaderView::sectionSizeFromContents;
};

// Writes one line per call instead of a document, in call order. Flags appear as 1 or 0, so a test
// can compare the whole list and catch a wrong overload, a wrong flag or an extra call.
class CountingSink : public KVExportSink {
 public:
  QStringList calls;
  void exportToOdt(KVItemModel*, bool n, const QString& path) override {
    calls << QStringLiteral("odt %1 %2").arg(n).arg(path);
  }
  void exportToOdt(const QList<KVItemModel*>& models, const QStringList&, bool) override {
    calls << QStringLiteral("odt tables %1").arg(models.size());
  }
  void exportToOds(KVItemModel*, bool n) override { calls << QStringLiteral("ods %1").arg(n); }
  void exportToOds(const QList<KVItemModel*>& models, bool) override {
    calls << QStringLiteral("ods tables %1").arg(models.size());
  }
  void exportGraphToOdt(bool, KVItemModel*, const QString& path, bool) override {
    calls << QStringLiteral("graph %1").arg(path);
  }
};

}  // namespace

// Qt Test runs the private slots in declaration order. A slot with a matching _data function runs
// once per row of it, and the names must agree apart from that suffix.
class TestReportViews : public QObject {
  Q_OBJECT
 private slots:
  void headerModelsWhateverTheIndex_data();
  void headerModelsWhateverTheIndex();
  void cellsWithoutItems();
  void clearKeepsHeaderTree();
  void headerModelsDieWithModel();
  void spanTexts_data();
  void spanTexts();
  void leavesInDepthFirstOrder();
  void cellRectangles_data();
  void cellRectangles();
  void hiddenLeafNarrowsSpan();
  void verticalHeaderLevelsAcross();
  void sectionHeightSumsLevels_data();
  void sectionHeightSumsLevels();
  void verticalTextIsTransposed();
  void groupTextSharedByLeaves();
  void resizeRepaintsSpanningCell();
  void paintsSpanningCellsOnce();
  void plainHeaderWithoutTree();
  void headerFollowsModel();
  void tableRefusesEditing();
  void exportSlots_data();
  void exportSlots();
};

// Values are streamed into a row in the order the columns were added, and the types must match
// exactly. That is why the role enumerators are cast to int.
void TestReportViews::headerModelsWhateverTheIndex_data() {
  QTest::addColumn<bool>("validIndex");
  QTest::addColumn<int>("role");
  QTest::addColumn<bool>("horizontal");
  QTest::newRow("invalid index, horizontal role: horizontal tree") << false << int(HorizontalHeaderRole) << true;
  QTest::newRow("invalid index, vertical role: vertical tree") << false << int(VerticalHeaderRole) << false;
  QTest::newRow("cell with its own value under the role: still the tree") << true << int(HorizontalHeaderModelRole) << true;
  QTest::newRow("cell with its own value under the vertical role: still the tree") << true << int(VerticalHeaderModelRole) << false;
}

void TestReportViews::headerModelsWhateverTheIndex() {
  QFETCH(bool, validIndex);
  QFETCH(int, role);
  QFETCH(bool, horizontal);
  KVItemModel model;
  auto* item = new QStandardItem(QStringLiteral("x"));
  // The cell holds numbers of its own under these roles. The valid-index rows expect a tree
  // pointer back, so a lookup that returned the cell's data would fail the type check below.
  item->setData(7, VerticalTextRole);
  item->setData(8, HeaderCellScriptRole);
  model.setItem(0, 0, item);
  const QModelIndex index = validIndex ? model.index(0, 0) : QModelIndex();
  const QVariant v = model.data(index, role);
  // The variant has to hold a plain QObject pointer. One made from the derived model pointer would
  // carry a different type id, so readers must unwrap it as QObject* and cast afterwards.
  QCOMPARE(v.userType(), int(QMetaType::QObjectStar));
  QObject* expected = horizontal ? model.horizontalHeaderModel : model.verticalHeaderModel;
  QCOMPARE(v.value<QObject*>(), expected);
}

void TestReportViews::cellsWithoutItems() {
  KVItemModel model;
  model.setRowCount(3);
  model.setColumnCount(3);
  model.setItem(0, 0, new QStandardItem(QStringLiteral("a")));
  // Gives the root item a text of its own. If an invalid index were resolved to the root, the
  // checks on QModelIndex() would receive "root" instead of an invalid value.
  model.invisibleRootItem()->setData(QStringLiteral("root"), Qt::DisplayRole);
  // An empty cell has a valid index but no item behind it. QStandardItemModel::itemFromIndex()
  // would create one on demand, whereas item() only reports what is there.
  QVERIFY(!model.data(model.index(2, 2), Qt::DisplayRole).isValid());
  // Asking must not create the item.
  QVERIFY(!model.item(2, 2));
  QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
  QVERIFY(!model.data(QModelIndex(), ExportAsTextRole).isValid());
  QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("a"));
}

void TestReportViews::clearKeepsHeaderTree() {
  KVItemModel model;
  fillHeader(&model);
  model.setItem(0, 0, new QStandardItem(QStringLiteral("a")));
  // These labels belong to the model's own flat header, which is separate from the header tree.
  model.setHorizontalHeaderLabels({QStringLiteral("own")});
  QStandardItemModel* h = model.horizontalHeaderModel;
  model.clear();
  QCOMPARE(model.rowCount(), 0);
  QCOMPARE(model.columnCount(), 0);
  // Compares the pointer as well as the content: clear() must keep the same tree object, because a
  // view may still hold on to it.
  QCOMPARE(model.horizontalHeaderModel, h);
  QCOMPARE(h->columnCount(), 3);
  QCOMPARE(h->item(0, 1)->child(0, 1)->text(), QStringLiteral("B2"));
}

void TestReportViews::headerModelsDieWithModel() {
  auto* model = new KVItemModel;
  // QPointer turns null when its object is destroyed, so it can be checked after the delete, where
  // a raw pointer would dangle.
  QPointer<QStandardItemModel> h = model->horizontalHeaderModel;
  QPointer<QStandardItemModel> v = model->verticalHeaderModel;
  delete model;
  QVERIFY(h.isNull());
  QVERIFY(v.isNull());
}

void TestReportViews::spanTexts_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("columns");
  // Only the part after the semicolon counts: "4:0;3:1" gives 3 rows and 1 column, and the 4:0 is
  // ignored.
  QTest::newRow("block of three rows, one column") << "4:0;3:1" << true << 3 << 1;
  QTest::newRow("the part before ; is not read") << "x:y;2:5" << true << 2 << 5;
  QTest::newRow("empty") << "" << false << 0 << 0;
  QTest::newRow("no semicolon") << "3:1" << false << 0 << 0;
  QTest::newRow("zero rows") << "0:0;0:2" << false << 0 << 0;
  // The row count 2 is valid by itself, yet 0 is expected for both outputs: a text that fails in
  // one half must not leave a half-written result.
  QTest::newRow("negative columns") << "0:0;2:-1" << false << 0 << 0;
  QTest::newRow("letters") << "0:0;a:b" << false << 0 << 0;
}

void TestReportViews::spanTexts() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(int, rows);
  QFETCH(int, columns);
  int r = 0, c = 0;
  QCOMPARE(KVItemModel::parseSpan(text, &r, &c), ok);
  QCOMPARE(r, rows);
  QCOMPARE(c, columns);
}

// Sections are numbered by walking the tree depth first and counting only leaves: A is 0, B1 and
// B2 are 1 and 2, C1a and C1b are 3 and 4, C2 is 5. Section 6 gets an invalid index, whose data
// reads as an empty string.
void TestReportViews::leavesInDepthFirstOrder() {
  KVItemModel model;
  fillHeader(&model);
  HierarchicalHeaderView header(Qt::Horizontal);
  header.setModel(&model);
  QStringList leaves;
  for (int s = 0; s < 7; ++s)
    leaves << header.leafOf(s).data().toString();
  // Section 6 is beyond the last leaf; the stray row-1 item heads nothing.
  QCOMPARE(leaves, QStringList({"A", "B1", "B2", "C1a", "C1b", "C2", ""}));
}

void TestReportViews::cellRectangles_data() {
  QTest::addColumn<int>("section");
  QTest::addColumn<Cells>("cells");
  // Widths 40, 50, 60, 70, 80, 90 put the sections at x 0, 40, 90, 150, 220, 300; the header is
  // 150 high, every spanning level 50 (its size hint), the leaf takes the rest.
  QTest::newRow("top-level leaf fills the height") << 0 << Cells{{"A", QRect(0, 0, 40, 150)}};
  // Cells are listed from the outermost level down to the leaf. B1 is left with 150 - 50 = 100
  // pixels of height, since only one level lies above it.
  QTest::newRow("first leaf of a group: group over 50 + 60")
      << 1 << Cells{{"B", QRect(40, 0, 110, 50)}, {"B1", QRect(40, 50, 50, 100)}};
  // B has the same rectangle here as for section 1. Both sections must agree on it, or the shared
  // cell would be drawn at two places.
  QTest::newRow("second leaf: group starts one section back")
      << 2 << Cells{{"B", QRect(40, 0, 110, 50)}, {"B2", QRect(90, 50, 60, 100)}};
  // C covers 70 + 80 + 90 = 240 pixels and C1 covers 70 + 80 = 150. Two levels of 50 leave the
  // leaf the last 50 of the height.
  QTest::newRow("three levels, first leaf")
      << 3 << Cells{{"C", QRect(150, 0, 240, 50)}, {"C1", QRect(150, 50, 150, 50)}, {"C1a", QRect(150, 100, 70, 50)}};
  QTest::newRow("three levels, second leaf: 220 - 70 = 150")
      << 4 << Cells{{"C", QRect(150, 0, 240, 50)}, {"C1", QRect(150, 50, 150, 50)}, {"C1b", QRect(220, 100, 80, 50)}};
  // C2 sits one level higher than C1a and C1b, so only C is above it and it takes 150 - 50 = 100
  // pixels. C still starts two sections back.
  QTest::newRow("leaf under the top cell: 300 - 80 - 70 = 150")
      << 5 << Cells{{"C", QRect(150, 0, 240, 50)}, {"C2", QRect(300, 50, 90, 100)}};
  QTest::newRow("section beyond the leaves: plain") << 6 << Cells{};
}

void TestReportViews::cellRectangles() {
  QFETCH(int, section);
  QFETCH(Cells, cells);
  KVItemModel model;
  fillHeader(&model);
  HierarchicalHeaderView header(Qt::Horizontal);
  header.setModel(&model);
  // Fixed mode leaves the sizes to resizeSection() alone, so the expected coordinates can be
  // worked out from the widths below.
  header.setSectionResizeMode(QHeaderView::Fixed);
  const int widths[] = {40, 50, 60, 70, 80, 90, 30};
  for (int s = 0; s < 7; ++s)
    header.resizeSection(s, widths[s]);
  // This is the strip of the one section, over the full header height. sectionCells() widens it to
  // the left and right for spanning cells, so section 4 passes x 220 and gets C back at x 150.
  const QRect rect(header.sectionPosition(section), 0, header.sectionSize(section), 150);
  Cells got;
  for (const auto& c : header.sectionCells(section, rect))
    got << qMakePair(c.first.data().toString(), c.second);
  QCOMPARE(got, cells);
}

void TestReportViews::hiddenLeafNarrowsSpan() {
  KVItemModel model;
  fillHeader(&model);
  HierarchicalHeaderView header(Qt::Horizontal);
  header.setModel(&model);
  header.setSectionResizeMode(QHeaderView::Fixed);
  header.resizeSection(0, 40);
  header.resizeSection(1, 50);
  header.resizeSection(2, 60);
  // A hidden section has size 0, so section 2 moves from x 40 + 50 = 90 to x 40.
  header.hideSection(1);
  // B1 counts 0: B spans only B2's 60 pixels, from x 40.
  const QRect rect(header.sectionPosition(2), 0, 60, 150);
  QCOMPARE(rect.left(), 40);
  const auto cells = header.sectionCells(2, rect);
  QCOMPARE(cells.size(), 2);
  QCOMPARE(cells.at(0).second, QRect(40, 0, 60, 50));
}

// The tree has the same shape as for a horizontal header, with children along the columns of row
// 0, but its leaves now head rows of the table and its levels use up width instead of height.
void TestReportViews::verticalHeaderLevelsAcross() {
  KVItemModel model;
  QStandardItem* g = cell(QStringLiteral("G"));
  // Replaces the hint from cell(). A vertical header takes a level's thickness from the hint's
  // width, so 60 matters here and the 10 does not.
  g->setData(QSize(60, 10), Qt::SizeHintRole);
  g->setChild(0, 0, cell(QStringLiteral("G1")));
  g->setChild(0, 1, cell(QStringLiteral("G2")));
  model.verticalHeaderModel->setItem(0, 0, g);
  model.setRowCount(2);
  model.setColumnCount(1);
  HierarchicalHeaderView header(Qt::Vertical);
  header.setModel(&model);
  header.setSectionResizeMode(QHeaderView::Fixed);
  header.resizeSection(0, 30);
  header.resizeSection(1, 40);
  // Levels run left to right: G is 60 wide (its hint) over both rows (30 + 40 high from y 0);
  // G2, the second row, starts at y 30 and takes the remaining 100 - 60 = 40 pixels.
  const auto cells = header.sectionCells(1, QRect(0, 30, 100, 40));
  QCOMPARE(cells.size(), 2);
  QCOMPARE(cells.at(0).second, QRect(0, 0, 60, 70));
  QCOMPARE(cells.at(1).second, QRect(60, 30, 40, 40));
}

// The height a section asks for is the sum of the levels on its own path from top cell to leaf,
// not the depth of the whole tree. Section 5 passes through C and C2 only, hence 100 although its
// neighbours need 150.
void TestReportViews::sectionHeightSumsLevels_data() {
  QTest::addColumn<int>("section");
  QTest::addColumn<int>("height");
  QTest::newRow("one level") << 0 << 50;
  QTest::newRow("two levels: 50 + 50") << 1 << 100;
  QTest::newRow("three levels: 50 + 50 + 50") << 3 << 150;
  QTest::newRow("leaf under a three-level group's top cell") << 5 << 100;
}

void TestReportViews::sectionHeightSumsLevels() {
  QFETCH(int, section);
  QFETCH(int, height);
  KVItemModel model;
  fillHeader(&model);
  SizeProbe header(Qt::Horizontal);
  header.setModel(&model);
  QCOMPARE(header.sectionSizeFromContents(section).height(), height);
}

void TestReportViews::verticalTextIsTransposed() {
  KVItemModel model;
  // These items carry no size hint, unlike those from cell(), so the size comes from measuring the
  // text.
  model.horizontalHeaderModel->setItem(0, 0, new QStandardItem(QStringLiteral("a rather long header text")));
  auto* turned = new QStandardItem(QStringLiteral("a rather long header text"));
  // Any valid value turns the text, 0 included.
  turned->setData(0, VerticalTextRole);
  model.horizontalHeaderModel->setItem(0, 1, turned);
  model.setColumnCount(2);
  SizeProbe header(Qt::Horizontal);
  header.setModel(&model);
  const QSize flat = header.sectionSizeFromContents(0);
  const QSize upright = header.sectionSizeFromContents(1);
  QVERIFY2(flat.width() > flat.height(), "a long text lies wide");
  QVERIFY2(upright.height() > upright.width(), "turned, it stands tall");
  QVERIFY(upright.height() > flat.height());
}

// A group wider than its leaves: each leaf asks for its share of the group's width, so that
// sizing the columns to their contents never clips the group's caption.
void TestReportViews::groupTextSharedByLeaves() {
  KVItemModel model;
  QStandardItem* wide = cell(QStringLiteral("W"));
  // 301 does not divide by 3. Rounding down would give 3 * 100 = 300, one pixel short of the
  // caption, while rounding up gives 303.
  wide->setData(QSize(301, 50), Qt::SizeHintRole);
  for (int k = 0; k < 3; ++k)
    wide->setChild(0, k, cell(QStringLiteral("w")));
  model.horizontalHeaderModel->setItem(0, 0, wide);
  model.horizontalHeaderModel->setItem(0, 1, cell(QStringLiteral("x")));
  model.setColumnCount(4);
  SizeProbe header(Qt::Horizontal);
  header.setModel(&model);
  // 301 / 3 leaves, rounded up: 101 each; the group's own column is untouched.
  for (int k = 0; k < 3; ++k)
    QCOMPARE(header.sectionSizeFromContents(k).width(), 101);
  QVERIFY(header.sectionSizeFromContents(3).width() < 101);
}

namespace {

// Collects the regions painted on a widget.
class PaintSpy : public QObject {
 public:
  QRegion painted;
  // The filter sees the event before the widget does. Returning false passes it on, so the header
  // still paints normally while its regions are collected.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

}  // namespace

void TestReportViews::resizeRepaintsSpanningCell() {
  KVItemModel model;
  fillHeader(&model);
  KVTableView view;
  view.setModel(&model);
  HierarchicalHeaderView* header = view.headerView();
  const int widths[] = {40, 50, 60, 70, 80, 90};
  for (int s = 0; s < 6; ++s)
    header->resizeSection(s, widths[s]);
  view.resize(600, 300);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  PaintSpy spy;
  // Installed only after the window is exposed, so that the first full paint is less likely to mix
  // with the regions caused by the resizes below.
  header->viewport()->installEventFilter(&spy);
  // B2 (x 90) grows: its group B starts at B1 (x 40), which the base class would leave unpainted.
  header->resizeSection(2, 100);
  QTRY_VERIFY(!spy.painted.isEmpty());
  QCOMPARE(spy.painted.boundingRect().left(), 40);
  spy.painted = QRegion();
  // C1b (x 220) grows: C starts at C1a, x 150.
  header->resizeSection(4, 120);
  QTRY_VERIFY(!spy.painted.isEmpty());
  QCOMPARE(spy.painted.boundingRect().left(), 190);  // 150 + the 40 B2 grew by
}

void TestReportViews::paintsSpanningCellsOnce() {
  KVItemModel model;
  fillHeader(&model);
  QStandardItem* b = model.horizontalHeaderModel->item(0, 1);
  // The brush, font and text colour are set on the spanning cell itself, and B1 below it has
  // turned text, so one grab runs through styled, spanning and rotated painting together.
  b->setData(QBrush(Qt::red), Qt::BackgroundRole);
  b->setData(QBrush(Qt::white), Qt::ForegroundRole);
  b->setData(QFont(QStringLiteral("Sans"), 14), Qt::FontRole);
  b->child(0, 0)->setData(1, VerticalTextRole);
  KVTableView view;
  view.setModel(&model);
  for (int s = 0; s < 6; ++s)
    view.headerView()->resizeSection(s, 60);
  view.resize(600, 300);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  // The sample point x 120 is the border between sections 1 and 2 (60 + 60), where a B painted per
  // section instead of across both would be most likely to show a seam.
  const QImage shot = view.headerView()->grab().toImage();
  // B spans sections 1 and 2 (x 60 to 179) in its top 50 pixels: its background is red there.
  const QColor inB = shot.pixelColor(120, 25);
  QVERIFY2(inB.red() > inB.green() + 80, qPrintable(inB.name()));
  // A is the control: it has no brush, so its red and green must stay close together. This shows
  // that B's colour does not leak into the neighbouring cell.
  const QColor inA = shot.pixelColor(30, 25);
  QVERIFY2(qAbs(inA.red() - inA.green()) < 40, qPrintable(inA.name()));
}

void TestReportViews::plainHeaderWithoutTree() {
  QStandardItemModel plain(2, 3);
  HierarchicalHeaderView header(Qt::Horizontal);
  // A stock QHeaderView on the same model gives the expected size hint, which keeps the test
  // independent of style and font.
  QHeaderView reference(Qt::Horizontal);
  header.setModel(&plain);
  reference.setModel(&plain);
  QVERIFY(!header.headerModel());
  QVERIFY(!header.leafOf(0).isValid());
  QCOMPARE(header.sectionSizeHint(1), reference.sectionSizeHint(1));
  QCOMPARE(header.count(), 3);
}

void TestReportViews::headerFollowsModel() {
  // Allocated on the heap so that it can be deleted while the view is still alive.
  auto* model = new KVItemModel;
  fillHeader(model);
  KVTableView view;
  view.setModel(model);
  QCOMPARE(view.headerView()->headerModel(), model->horizontalHeaderModel);
  // The shell deletes results the table may still show: the header drops the tree at once.
  delete model;
  QVERIFY(!view.headerView()->headerModel());
  QStandardItemModel plain(1, 2);
  view.setModel(&plain);
  QVERIFY(!view.headerView()->headerModel());
}

void TestReportViews::tableRefusesEditing() {
  KVTableView view;
  QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
  QVERIFY(view.headerView()->sectionsClickable());
  QVERIFY(view.headerView()->highlightSections());
  QCOMPARE(view.model(), static_cast<QAbstractItemModel*>(view.itemModel()));
  // A QStandardItem is editable by default, so the refusal has to come from the view and not from
  // the item's flags.
  view.itemModel()->appendRow(new QStandardItem(QStringLiteral("x")));
  view.show();
  view.setCurrentIndex(view.model()->index(0, 0));
  // Must be set before edit() is called. Qt prints this warning when edit() cannot open an editor,
  // and the test also fails if the warning does not appear.
  QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
  view.edit(view.model()->index(0, 0));
  QTest::keyClick(view.viewport(), Qt::Key_F2);
  QVERIFY(view.findChildren<QLineEdit*>().isEmpty());
}

// Tables and pictures are paired, so their counts must match. Two tables with one picture never
// reach the sink, whereas zero of each counts as a match and is forwarded.
void TestReportViews::exportSlots_data() {
  QTest::addColumn<int>("models");
  QTest::addColumn<int>("paths");
  QTest::addColumn<QStringList>("calls");
  QTest::newRow("two tables, one picture: nothing") << 2 << 1 << QStringList();
  QTest::newRow("two tables, two pictures") << 2 << 2 << QStringList{"odt tables 2"};
  QTest::newRow("no tables, no pictures: passed on") << 0 << 0 << QStringList{"odt tables 0"};
}

void TestReportViews::exportSlots() {
  QFETCH(int, models);
  QFETCH(int, paths);
  QFETCH(QStringList, calls);
  KVTableView view;
  CountingSink sink;
  view.exportToOdt(view.itemModel());  // without an exporter: dropped, no crash
  view.setExporter(&sink);
  KVItemModel a, b;
  QList<KVItemModel*> list;
  // Picks a first and b second, so the list holds distinct models for the at most two tables a row
  // asks for.
  for (int i = 0; i < models; ++i)
    list << (i ? &b : &a);
  QStringList pics;
  for (int i = 0; i < paths; ++i)
    pics << QStringLiteral("/p%1.png").arg(i);
  view.exportToOdt(list, pics);
  QCOMPARE(sink.calls, calls);
  sink.calls.clear();
  // The spreadsheet command always asks for a new document.
  view.exportToXls(&a);
  view.exportToOds(&a, false);
  QCOMPARE(sink.calls, QStringList({"ods 1", "ods 0"}));
}

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and must be complete by then.
QTEST_MAIN(TestReportViews)
#include "tst_report_views.moc"

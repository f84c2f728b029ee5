// The route tree dialog: the layers of a "Get_tree_rulecheck" answer shown by access, broken and
// hostile answers (cut short, huge counts, deep nesting), check propagation and the ids returned.
#include "common/operative/operativerecords.h"
#include "plugins/Report/forms/routetreedialog.h"

#include <QCheckBox>
#include <QDataStream>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Turns small layer trees into the byte stream of a route tree answer, opens RouteTreeDialog on
// those bytes and checks what it shows and returns. writeLayers and answer encode the Layer
// values, while some rows cut the bytes short or write them by hand. The dialog takes the bytes
// and a pointer to the caller's id list in its constructor. shown then flattens its tree into
// indented names for comparison, and find fetches single rows whose check marks the later tests
// set and read.
struct Layer {
  qint32 id;
  QString name;
  qint32 access;
  QList<Layer> children;
  bool route = false;
};

// Writes depth first: a count, then for each layer its id, name, access, its children in this same
// form and its route flag. A childless layer writes a count of 0, which ends the recursion. A set
// flag is followed by a route record that a reader must consume to reach the next layer.
void writeLayers(QDataStream& s, const QList<Layer>& layers) {
  s << qint32(layers.size());
  for (const Layer& l : layers) {
    s << l.id << l.name << l.access;
    writeLayers(s, l.children);
    s << l.route;
    if (l.route) {
      RouteData r(l.id);
      r.objects = {11, 12};
      s << static_cast<const RouteData*>(&r);
    }
  }
}

QByteArray answer(const QList<Layer>& layers) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_4_5);
  writeLayers(s, layers);
  // The server adds the root layer's route flag; the dialog does not read it.
  s << false;
  return out;
}

// Parents come before their children, and each level adds one leading space, so " B" after "A"
// means a child and "B" a top-level row.
void listItems(QTreeWidgetItem* item, int depth, QStringList* out) {
  out->append(QString(depth, QLatin1Char(' ')) + item->text(0));
  for (int i = 0; i < item->childCount(); ++i)
    listItems(item->child(i), depth + 1, out);
}

QStringList shown(const RouteTreeDialog& d) {
  QStringList out;
  for (int i = 0; i < d.tree()->topLevelItemCount(); ++i)
    listItems(d.tree()->topLevelItem(i), 0, &out);
  return out;
}

// Gives null when no row has the name; the callers dereference the result at once, so they must
// ask for names that are in the tree.
QTreeWidgetItem* find(const RouteTreeDialog& d, const QString& name) {
  return d.tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
}

// A {B, C}, E {D, F}, everything accessible.
QByteArray twoGroups() {
  return answer({{1, "A", 1, {{2, "B", 1, {}}, {3, "C", 1, {}}}}, {5, "E", 1, {{4, "D", 1, {}}, {6, "F", 1, {}}}}});
}

}  // namespace

// Qt Test runs the private slots in order of declaration and takes the rows of layersByAccess from
// the slot with the same name plus _data.
class TestRouteTreeDialog : public QObject {
  Q_OBJECT
 private slots:
  void layersByAccess_data();
  void layersByAccess();
  void deepNestingRefused();
  void checksPropagate();
  void selectAllBox();
  void okReturnsCheckedIds();
  void cancelKeepsList();
};

void TestRouteTreeDialog::layersByAccess_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<QStringList>("tree");
  QTest::addColumn<bool>("complete");
  QTest::newRow("layer without access shown as parent of one with")
      << answer({{1, "A", 0, {{2, "B", 4, {}}}}}) << QStringList{"A", " B"} << true;
  QTest::newRow("children without access dropped")
      << answer({{1, "A", 1, {{2, "B", 0, {}}, {3, "C", 0, {}}}}}) << QStringList{"A"} << true;
  QTest::newRow("childless layer without access hidden")
      << answer({{1, "A", 0, {}}, {4, "D", 2, {}}}) << QStringList{"D"} << true;
  QTest::newRow("route record read past, next layer intact")
      << answer({{1, "A", 1, {}, true}, {2, "B", 1, {{3, "C", 1, {}, true}}}}) << QStringList{"A", "B", " C"} << true;
  QTest::newRow("no layers") << answer({}) << QStringList{} << true;
  QByteArray negative;
  {
    QDataStream s(&negative, QIODevice::WriteOnly);
    // The count stands alone, without even the closing root flag, and the answer still has to pass
    // as complete and empty.
    s << qint32(-5);
  }
  QTest::newRow("negative count") << negative << QStringList{} << true;
  QByteArray cut = answer({{1, "A", 1, {}}, {2, "Second", 1, {}}});
  // Behind the second name stand access (4 bytes), child count (4), route flag (1) and the root
  // flag (1), 10 in all, so chopping 12 also takes the name's last UTF-16 character.
  cut.chop(12);  // into the second name
  QTest::newRow("cut short: what was read stays") << cut << QStringList{"A"} << false;
  QByteArray huge;
  {
    QDataStream s(&huge, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << qint32(1000000000) << qint32(1) << QStringLiteral("A") << qint32(1) << qint32(0) << false;
  }
  QTest::newRow("count of a billion, one layer present") << huge << QStringList{"A"} << false;
  // Unlike "no layers", which carries a count of 0, this has no count to read and so must be
  // reported as incomplete.
  QTest::newRow("empty answer") << QByteArray() << QStringList{} << false;
}

void TestRouteTreeDialog::layersByAccess() {
  QFETCH(QByteArray, data);
  QFETCH(QStringList, tree);
  QFETCH(bool, complete);
  QList<int> routes;
  if (!complete)
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("route tree answer ended or broke early"));
  // The expected warning has to be registered before this line, because the answer is read during
  // construction; a registered message that does not come fails the test.
  RouteTreeDialog d(&routes, data);
  QCOMPARE(shown(d), tree);
  QCOMPARE(d.answerComplete(), complete);
  QCOMPARE(d.windowTitle(), QStringLiteral("Routes"));
  for (QTreeWidgetItem* item : d.tree()->findItems(QString(), Qt::MatchContains | Qt::MatchRecursive))
    QCOMPARE(item->checkState(0), Qt::Unchecked);
}

void TestRouteTreeDialog::deepNestingRefused() {
  // 1000 nested layers: the reader stops at its depth cap instead of recursing through them all.
  Layer leaf{1000, "L1000", 1, {}};
  // Builds from the innermost layer outwards, each pass wrapping the chain so far, so that L1 ends
  // up on top.
  for (int i = 999; i >= 1; --i)
    leaf = Layer{i, QStringLiteral("L%1").arg(i), 1, {leaf}};
  QByteArray data = answer({leaf});
  QList<int> routes;
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nested deeper than"));
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ended or broke early"));
  RouteTreeDialog d(&routes, data);
  QVERIFY(!d.answerComplete());
  // The chain has one row per level, so the levels 0 to kMaxDepth give kMaxDepth + 1 rows.
  QCOMPARE(shown(d).size(), RouteTreeDialog::kMaxDepth + 1);
}

void TestRouteTreeDialog::checksPropagate() {
  QList<int> routes;
  QByteArray data = twoGroups();
  RouteTreeDialog d(&routes, data);
  find(d, "A")->setCheckState(0, Qt::Checked);
  QCOMPARE(find(d, "B")->checkState(0), Qt::Checked);
  QCOMPARE(find(d, "C")->checkState(0), Qt::Checked);
  QVERIFY(!d.selectAllBox()->isChecked());
  // With F still clear, E must read Unchecked, not partially checked; it turns Checked once both
  // children are.
  find(d, "D")->setCheckState(0, Qt::Checked);
  QCOMPARE(find(d, "E")->checkState(0), Qt::Unchecked);
  find(d, "F")->setCheckState(0, Qt::Checked);
  QCOMPARE(find(d, "E")->checkState(0), Qt::Checked);
  QVERIFY(d.selectAllBox()->isChecked());
  // Clearing B clears its parent A, but that change must not run down again, or C would lose its
  // mark too.
  find(d, "B")->setCheckState(0, Qt::Unchecked);
  QCOMPARE(find(d, "A")->checkState(0), Qt::Unchecked);
  QCOMPARE(find(d, "C")->checkState(0), Qt::Checked);
  QVERIFY(!d.selectAllBox()->isChecked());
  find(d, "E")->setCheckState(0, Qt::Unchecked);
  QCOMPARE(find(d, "D")->checkState(0), Qt::Unchecked);
  QCOMPARE(find(d, "F")->checkState(0), Qt::Unchecked);
}

void TestRouteTreeDialog::selectAllBox() {
  QList<int> routes;
  QByteArray data = twoGroups();
  RouteTreeDialog d(&routes, data);
  d.selectAllBox()->click();
  for (const char* name : {"A", "B", "C", "D", "E", "F"})
    QCOMPARE(find(d, name)->checkState(0), Qt::Checked);
  QVERIFY(d.selectAllBox()->isChecked());
  d.selectAllBox()->click();
  for (const char* name : {"A", "B", "C", "D", "E", "F"})
    QCOMPARE(find(d, name)->checkState(0), Qt::Unchecked);
}

void TestRouteTreeDialog::okReturnsCheckedIds() {
  QList<int> routes{99};
  QByteArray data = twoGroups();
  RouteTreeDialog d(&routes, data);
  find(d, "A")->setCheckState(0, Qt::Checked);
  // Checking A brings in B and C (ids 1, 2, 3). D adds 4, while its parent E (5) stays out because
  // F is clear. The 99 already in the list must be replaced, not kept.
  find(d, "D")->setCheckState(0, Qt::Checked);
  d.accept();
  QCOMPARE(routes, QList<int>({1, 2, 3, 4}));
  RouteTreeDialog none(&routes, data);
  none.accept();
  QVERIFY(routes.isEmpty());
}

void TestRouteTreeDialog::cancelKeepsList() {
  QList<int> routes{7, 8};
  QByteArray data = twoGroups();
  RouteTreeDialog d(&routes, data);
  d.selectAllBox()->click();
  d.reject();
  QCOMPARE(routes, QList<int>({7, 8}));
}

// The dialog is a widget and needs a QApplication, which this macro creates. The moc include below
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRouteTreeDialog)
#include "tst_report_forms_routes.moc"

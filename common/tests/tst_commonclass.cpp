// The toolbox class: ini helpers, operator record, colours, red caption and view selection helpers.

#include <QDir>
#include <QItemSelectionModel>
#include <QListView>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

#include "common/commonclass.h"

namespace {

const QString kFile = QStringLiteral("/Settings/tst_commonclass.ini");

QString iniPath(const QString& file)
{
    return QCoreApplication::applicationDirPath() + file;
}

void table(QStandardItemModel& m, int rows, int cols)
{
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem*> row;
        for (int c = 0; c < cols; ++c)
            row << new QStandardItem(QStringLiteral("%1,%2").arg(r).arg(c));
        m.appendRow(row);
    }
}

using NameParts = QMap<int, QString>;

} // namespace

class TestCommonclass : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filterRegions_data();
    void filterRegions();
    void iniRoundTripAndClear();
    void operatorRecord_data();
    void operatorRecord();
    void colours_data();
    void colours();
    void redText();
    void selectRow_data();
    void selectRow();
    void firstSelected();
    void selectionLists();
    void nullViews();
    void deleteRowByGuid();

private:
    QStringList removed;
};

void TestCommonclass::init()
{
    QDir().mkpath(iniPath(QStringLiteral("/Settings")));
    QFile::remove(iniPath(kFile));
    QFile::remove(iniPath(QStringLiteral("/Settings/Filter.ini")));
}

void TestCommonclass::cleanup()
{
    QFile::remove(iniPath(kFile));
    QFile::remove(iniPath(QStringLiteral("/Settings/Filter.ini")));
}

void TestCommonclass::filterRegions_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("regions");
    QTest::addColumn<QStringList>("expected");
    const QStringList two = {QStringLiteral("Север"), QStringLiteral("South")};
    QTest::newRow("two of two") << QStringLiteral("2") << two << two;
    QTest::newRow("three with two stored") << QStringLiteral("3") << two << (two + QStringList{QString()});
    QTest::newRow("none") << QStringLiteral("0") << two << QStringList();
    QTest::newRow("negative") << QStringLiteral("-4") << two << QStringList();
    QTest::newRow("not a number") << QStringLiteral("many") << two << QStringList();
    QTest::newRow("no file") << QString() << QStringList() << QStringList();
}

void TestCommonclass::filterRegions()
{
    QFETCH(QString, count);
    QFETCH(QStringList, regions);
    QFETCH(QStringList, expected);
    if (!count.isNull()) {
        QSettings s(iniPath(QStringLiteral("/Settings/Filter.ini")), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Filter"));
        s.setValue(QStringLiteral("count"), count);
        for (int i = 0; i < regions.size(); ++i)
            s.setValue(QStringLiteral("Region/%1").arg(i + 1), regions.at(i));
    }
    Commonclass c;
    QCOMPARE(c.GetFilterRegionsIDList(), expected);
}

void TestCommonclass::iniRoundTripAndClear()
{
    Commonclass c;
    QCOMPARE(c.iniValue(QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("def"), kFile), QByteArray("def"));
    c.iniSetValue(QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("v1"), kFile);
    c.iniSetValue(QStringLiteral("Other"), QStringLiteral("k2"), QStringLiteral("v2"), kFile);
    QCOMPARE(c.iniValue(QStringLiteral("G"), QStringLiteral("k"), QString(), kFile), QByteArray("v1"));
    // Clearing one group empties the whole file.
    c.iniClear(QStringLiteral("G"), kFile);
    QCOMPARE(c.iniValue(QStringLiteral("Other"), QStringLiteral("k2"), QStringLiteral("gone"), kFile),
             QByteArray("gone"));
}

void TestCommonclass::operatorRecord_data()
{
    QTest::addColumn<NameParts>("names");
    QTest::addColumn<QString>("fio");
    QTest::newRow("full") << NameParts{{1, QStringLiteral("Ivanov")}, {2, QStringLiteral("Ivan")}, {3, QStringLiteral("I.")}}
                          << QStringLiteral("Ivanov Ivan I.");
    QTest::newRow("first part only") << NameParts{{1, QStringLiteral("Ivanov")}} << QStringLiteral("Ivanov  ");
    QTest::newRow("nothing") << NameParts() << QStringLiteral("  ");
}

void TestCommonclass::operatorRecord()
{
    QFETCH(NameParts, names);
    QFETCH(QString, fio);
    Commonclass c;
    QCOMPARE(c.Get_DispID(), 0);
    c.currentUser.names = names;
    c.currentUser.ids.insert(1, 42);
    QCOMPARE(c.Get_DispFIO(), fio);
    QCOMPARE(c.Get_DispID(), 42);
    QVERIFY(c.styleToolBar.startsWith(QStringLiteral(" QToolBar {  background-color: qlineargradient(")));
}

void TestCommonclass::colours_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::newRow("opaque") << QColor(10, 20, 30);
    QTest::newRow("translucent") << QColor(200, 100, 0, 77);
    QTest::newRow("invalid") << QColor();
}

void TestCommonclass::colours()
{
    QFETCH(QColor, colour);
    Commonclass c;
    const QByteArray bytes = c.Get_Color_to_DataStream(colour);
    QCOMPARE(c.Get_Color_from_DataSteam(bytes), colour);
    // Qt's own colour stream form at version 11: spec, alpha, r, g, b, pad (qint8 + 5 x quint16).
    QCOMPARE(bytes.size(), 11);
    QCOMPARE(c.Get_Color_from_DataSteam(QByteArray()), QColor(255, 255, 255, 255));
}

void TestCommonclass::redText()
{
    Commonclass c;
    const QString t = c.GetRedText(QStringLiteral("<b>x</b>"), 14);
    QVERIFY(t.startsWith(QStringLiteral(" <!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"")));
    QVERIFY(t.contains(QStringLiteral("font-size:14pt; font-weight:600;  color:#aa0000;\"> <b>x</b> </span></p></body></html> ")));
    QVERIFY(c.GetRedText(QStringLiteral("y")).contains(QStringLiteral("font-size:11pt;")));
}

void TestCommonclass::selectRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<int>("rowAfter");
    QTest::newRow("middle") << 2 << 2 << 2;
    QTest::newRow("negative becomes 0") << -5 << 0 << 0;
    QTest::newRow("past the end") << 9 << -1 << 9;
}

void TestCommonclass::selectRow()
{
    QFETCH(int, row);
    QFETCH(int, selectedRow);
    QFETCH(int, rowAfter);
    QStandardItemModel m;
    table(m, 4, 3);
    QTableView view;
    view.setModel(&m);
    Commonclass c;
    short r = short(row);
    const QModelIndex i = c.Set_Selected_Row_Model(&view, r);
    QCOMPARE(int(r), rowAfter);
    QCOMPARE(i.isValid() ? i.row() : -1, selectedRow);
    const QModelIndexList sel = view.selectionModel()->selectedIndexes();
    QCOMPARE(sel.size(), selectedRow < 0 ? 0 : 3);
    for (const QModelIndex& s : sel)
        QCOMPARE(s.row(), selectedRow);
}

void TestCommonclass::firstSelected()
{
    QStandardItemModel m;
    table(m, 3, 2);
    QTreeView view;
    view.setModel(&m);
    Commonclass c;
    bool had = true;
    QModelIndex i = c.Get_IndexSelection_WithoutSelection(&view, had);
    QVERIFY(!had);
    QCOMPARE(i, m.index(0, 0));
    QVERIFY(!view.selectionModel()->hasSelection());
    i = c.Get_IndexSelection_WithSelection(&view, had);
    QVERIFY(!had);
    QCOMPARE(view.selectionModel()->selectedIndexes().size(), 2);
    view.selectionModel()->clearSelection();
    view.selectionModel()->select(m.index(2, 1), QItemSelectionModel::Select);
    i = c.Get_IndexSelection_WithoutSelection(&view, had);
    QVERIFY(had);
    QCOMPARE(i, m.index(2, 1));
    // An empty model: no index, nothing selected.
    QStandardItemModel empty;
    QListView list;
    list.setModel(&empty);
    QVERIFY(!c.Get_IndexSelection_WithSelection(&list).isValid());
}

void TestCommonclass::selectionLists()
{
    QStandardItemModel m;
    table(m, 3, 2);
    QTableView view;
    view.setModel(&m);
    Commonclass c;
    short r = 1;
    c.Set_Selected_Row_Model(&view, r);
    QCOMPARE(c.Get_Model_Selection_IndexItemsList(&view, false).size(), 2);
    QCOMPARE(c.Get_Model_Selection_IndexRowsList(&view), QList<QModelIndex>{m.index(1, 0)});
    // The rows list empties the selection.
    QVERIFY(c.Get_Model_Selection_IndexItemsList(&view).isEmpty());
    c.Set_Selected_Row_Model(&view, r);
    QCOMPARE(c.Get_Model_Selection_IndexItemsList(&view).size(), 2);
    QVERIFY(!view.selectionModel()->hasSelection());
    c.Set_Selected_Row_Model(&view, r);
    c.Set_Desection_itemsModel(nullptr, &view, nullptr, {});
    QVERIFY(!view.selectionModel()->hasSelection());
    // The first non-null view is the one used.
    QTreeView tree;
    QStandardItemModel other;
    tree.setModel(&other);
    QCOMPARE(c.Get_Model_By_TypeView(&tree, &view, nullptr), static_cast<QAbstractItemModel*>(&other));
    QCOMPARE(c.Get_Model_By_TypeView(nullptr, &view, nullptr), static_cast<QAbstractItemModel*>(&m));
}

void TestCommonclass::nullViews()
{
    Commonclass c;
    short r = 0;
    bool had = true;
    QVERIFY(!c.Get_Model_By_TypeView(nullptr, nullptr, nullptr));
    QVERIFY(!c.Get_ItemSelectionModel_By_TypeView(nullptr, nullptr, nullptr));
    QVERIFY(!c.Set_Selected_Row_Model(nullptr, nullptr, nullptr, r).isValid());
    QVERIFY(!c.Get_IndexSelection_VatiableSelection(nullptr, nullptr, nullptr, true, had).isValid());
    QVERIFY(c.Get_Model_Selection_IndexRowsList(nullptr, nullptr, nullptr).isEmpty());
    QVERIFY(c.Get_Model_Selection_IndexItemsList(nullptr, nullptr, nullptr).isEmpty());
    c.Set_Desection_itemsModel(nullptr, nullptr, nullptr, {});
}

void TestCommonclass::deleteRowByGuid()
{
    QStandardItemModel m;
    table(m, 3, 2);
    m.item(1, 1)->setData(qint64(0x1122334455667788LL), Qt::UserRole + 5);
    m.item(2, 1)->setData(qint64(0x1122334455667788LL), Qt::UserRole + 5);
    m.setItem(0, 1, nullptr);
    Commonclass c;
    QVERIFY(!c.ModelDeleteRowByGUID(&m, 42, 1, 5));
    QVERIFY(!c.ModelDeleteRowByGUID(&m, 0, 1, 5));
    QCOMPARE(m.rowCount(), 3);
    QVERIFY(c.ModelDeleteRowByGUID(&m, 0x1122334455667788LL, 1, 5));
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.item(1, 0)->text(), QStringLiteral("2,0"));
}

QTEST_MAIN(TestCommonclass)
#include "tst_commonclass.moc"

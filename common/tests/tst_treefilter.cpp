// The tree filter proxy (groups kept for matching members, several key columns) and the calendar
// dialog.

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

#include "common/calendar.h"
#include "common/treesortfilterproxymodel.h"

namespace {

// Gives three items even when only a name is passed, so columns 1 and 2 exist in every row. Nobody
// owns the items until appendRow() takes them.
QList<QStandardItem*> row(const QString& a, const QString& b = QString(), const QString& c = QString())
{
    return {new QStandardItem(a), new QStandardItem(b), new QStandardItem(c)};
}

// Trucks{Volvo FH, Kamaz}, CARS{Lada (plate A123), Niva (driver Petrov)}, Bus 5
void fill(QStandardItemModel& m)
{
    // Children hang on the item in column 0, which is why the group's first item gets the member
    // rows.
    QList<QStandardItem*> trucks = row(QStringLiteral("Trucks"));
    trucks[0]->appendRow(row(QStringLiteral("Volvo FH"), QStringLiteral("B777")));
    trucks[0]->appendRow(row(QStringLiteral("Kamaz"), QStringLiteral("C001")));
    m.appendRow(trucks);
    QList<QStandardItem*> cars = row(QStringLiteral("CARS"));
    cars[0]->appendRow(row(QStringLiteral("Lada"), QStringLiteral("A123")));
    cars[0]->appendRow(row(QStringLiteral("Niva"), QString(), QStringLiteral("Petrov")));
    m.appendRow(cars);
    m.appendRow(row(QStringLiteral("Bus 5")));
}

// The names the proxy shows, depth first.
QStringList shown(const QAbstractItemModel* m, const QModelIndex& parent = QModelIndex())
{
    // Walks through the model interface only, so it sees the rows as the proxy maps them and in
    // the proxy's order.
    QStringList out;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        out << i.data().toString();
        out << shown(m, i);
    }
    return out;
}

} // namespace

class TestTreeFilter : public QObject
{
    Q_OBJECT

private slots:
    void filter_data();
    void filter();
    void keyColumnsWaitForNextFilter();
    void everyItemCheckable();
    void calendarShowWithDate();
    void calendarToday();
};

void TestTreeFilter::filter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("keyColumn");
    QTest::addColumn<QStringList>("expected");
    // The whole tree in the order shown() returns it, for the rows where nothing is filtered out.
    const QStringList all = {QStringLiteral("Trucks"), QStringLiteral("Volvo FH"), QStringLiteral("Kamaz"),
                             QStringLiteral("CARS"),   QStringLiteral("Lada"),     QStringLiteral("Niva"),
                             QStringLiteral("Bus 5")};
    // "Trucks" doesn't contain "volvo"; it stays only because a member matches, while Kamaz goes.
    QTest::newRow("member keeps its group, sibling hidden")
        << QStringLiteral("volvo") << QList<int>() << 0 << QStringList{QStringLiteral("Trucks"), QStringLiteral("Volvo FH")};
    // A group's own match doesn't carry over to its members: neither Volvo FH nor Kamaz contains
    // "ruck".
    QTest::newRow("matching group hides non-matching members")
        << QStringLiteral("ruck") << QList<int>() << 0 << QStringList{QStringLiteral("Trucks")};
    QTest::newRow("case ignored") << QStringLiteral("cars") << QList<int>() << 0 << QStringList{QStringLiteral("CARS")};
    QTest::newRow("substring, not whole text")
        << QStringLiteral("us 5") << QList<int>() << 0 << QStringList{QStringLiteral("Bus 5")};
    // "Petrov" stands in column 2. The single key column 0 is set as well, but the list decides
    // when it isn't empty.
    QTest::newRow("second key column matches")
        << QStringLiteral("petrov") << QList<int>{1, 2} << 0 << QStringList{QStringLiteral("CARS"), QStringLiteral("Niva")};
    QTest::newRow("first key column matches")
        << QStringLiteral("a1") << QList<int>{1, 2} << 0 << QStringList{QStringLiteral("CARS"), QStringLiteral("Lada")};
    QTest::newRow("key columns, empty pattern") << QString() << QList<int>{1, 2} << 0 << all;
    // In a plain QSortFilterProxyModel, -1 means any column and "zzz" would hide everything. Here,
    // without a key list, it lets every row through.
    QTest::newRow("no key columns, key column -1") << QStringLiteral("zzz") << QList<int>() << -1 << all;
    QTest::newRow("nothing matches") << QStringLiteral("zzz") << QList<int>() << 0 << QStringList();
}

void TestTreeFilter::filter()
{
    QFETCH(QString, pattern);
    QFETCH(QList<int>, keys);
    QFETCH(int, keyColumn);
    QFETCH(QStringList, expected);
    QStandardItemModel src;
    fill(src);
    TreeSortFilterProxyModel proxy;
    proxy.setSourceModel(&src);
    // Set before the pattern because changing the list doesn't filter again by itself;
    // setFilterFixedString() below does.
    proxy.setFilterKeyColumns(keys);
    proxy.setFilterKeyColumn(keyColumn);
    proxy.setFilterFixedString(pattern);
    QCOMPARE(shown(&proxy), expected);
}

void TestTreeFilter::keyColumnsWaitForNextFilter()
{
    QStandardItemModel src;
    fill(src);
    TreeSortFilterProxyModel proxy;
    proxy.setSourceModel(&src);
    // With no list the default key column 0 is searched, and the driver's name isn't there.
    proxy.setFilterFixedString(QStringLiteral("petrov"));
    QVERIFY(shown(&proxy).isEmpty());
    proxy.setFilterKeyColumns({2});
    QCOMPARE(proxy.filterKeyColumns(), QList<int>{2});
    // The getter already returns the new list, yet the rows shown are still those of the last
    // filtering.
    QVERIFY(shown(&proxy).isEmpty());
    // Forces a new pass, and only now is column 2 searched.
    proxy.invalidate();
    QCOMPARE(shown(&proxy), (QStringList{QStringLiteral("CARS"), QStringLiteral("Niva")}));
}

void TestTreeFilter::everyItemCheckable()
{
    QStandardItemModel src;
    fill(src);
    // Leaves the source item without the checkable flag, so the flag seen below has to come from
    // the proxy.
    src.item(0)->setFlags(Qt::ItemIsEnabled);
    TreeSortFilterProxyModel proxy;
    proxy.setSourceModel(&src);
    QVERIFY(proxy.flags(proxy.index(0, 0)) & Qt::ItemIsUserCheckable);
    // Lada, a member row: the flag is added below the top level too.
    QVERIFY(proxy.flags(proxy.index(0, 0, proxy.index(1, 0))) & Qt::ItemIsUserCheckable);
}

void TestTreeFilter::calendarShowWithDate()
{
    Calendar c;
    const QDate d(2024, 2, 29);
    // Returns at once with the dialog open, so the test can go on to examine it.
    c.showWithDate(d);
    QVERIFY(c.isVisible());
    QCOMPARE(c.calendarWidget->selectedDate(), d);
    const auto labels = c.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("Today is ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    }));
    // Already open: only the date changes.
    c.showWithDate(d.addDays(3));
    QVERIFY(c.isVisible());
    // 2024 is a leap year: three days after 29 February is 3 March.
    QCOMPARE(c.calendarWidget->selectedDate(), QDate(2024, 3, 3));
    QCOMPARE(c.windowTitle(), QStringLiteral("Input day"));
}

void TestTreeFilter::calendarToday()
{
    Calendar c;
    // A date far from today, so that the click has a visible effect.
    c.showWithDate(QDate(2001, 1, 1));
    // Takes the first push button found, so a second one added to the dialog could change which
    // button is tested here.
    auto* today = c.findChild<QPushButton*>();
    QVERIFY(today);
    QCOMPARE(today->size(), QSize(32, 32));
    today->click();
    QCOMPARE(c.calendarWidget->selectedDate(), QDate::currentDate());
}

// Calendar is a widget and needs the full QApplication that this macro creates.
QTEST_MAIN(TestTreeFilter)
#include "tst_treefilter.moc"

// The report bodies whose readers let events run (the address look-up, their own progress) in
// the client host beside the stand-in connection and a stand-in find plug-in. In the middle of a
// reading, from inside the look-up, the test delivers a cancel answer, a route history answer
// nobody asked for, or changes the report selector. The reading goes on over models that stay
// whole, the page ends idle, and what arrived meanwhile is handled after the reader, in order.
// Run under AddressSanitizer too (scripts/test --sanitize -R tst_report_reentry).

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/testing/bodiestestrig.h"

namespace {

constexpr int D0 = 1699920000; // 14.11.2023 00:00 UTC
constexpr int kHour = 3600;
constexpr int kDay = 86400;
// The look-up in whose middle the mischief happens: well inside the first object.
constexpr int kMischiefAt = 3;
const QString kAddress = QStringLiteral("Springfield, Main street 1");

QByteArray v11(qint32 code)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << code;
    return b;
}

// n stops of 10 minutes, an hour apart from 01:00 of the first day, each at a place of its own.
QByteArray segments(const QList<int>& ids, int n)
{
    SegmentAnswer a;
    a.objects = ids;
    for (int o = 0; o < ids.size(); ++o) {
        SegmentBlock b;
        for (int i = 0; i < n; ++i) {
            Segment s;
            s.begin = D0 + (i + 1) * kHour;
            s.end = s.begin + 600;
            s.duration = 600;
            s.value = 0;
            s.x = 373000000 + i;
            s.y = 557000000 + o;
            s.kind = 0;
            b.segments << s;
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// Report 4, log records (kind 3): n a minute apart, each with its place.
QByteArray logRecords(const QList<int>& ids, int n)
{
    Report4Answer a;
    a.objects = ids;
    a.kind = 3;
    for (int o = 0; o < ids.size(); ++o) {
        Report4Block b;
        for (int i = 0; i < n; ++i) {
            b.times << D0 + kHour + 60 * i;
            b.texts << QStringLiteral("Ignition switched on {%1}").arg(i);
            b.xs << 373000000 + i;
            b.ys << 557000000 + o;
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// Report 5: n zone visits of 30 minutes, an hour apart, with addresses.
QByteArray zoneVisits(const QList<int>& ids, int n)
{
    Report5Answer a;
    a.objects = ids;
    a.showAddress = true;
    for (int o = 0; o < ids.size(); ++o) {
        Report5Block b;
        for (int i = 0; i < n; ++i) {
            b.names << QStringLiteral("Zone %1").arg(i);
            b.entries << D0 + (i + 1) * kHour;
            b.entryPoints << QPoint(373000000 + i, 557000000 + o);
            b.exits << D0 + (i + 1) * kHour + 1800;
            b.exitPoints << QPoint(373000100 + i, 557000000 + o);
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// Report 2: n days, each with its first and last place of motion.
QByteArray mileageDays(const QList<int>& ids, int n)
{
    Report2Answer a;
    a.objects = ids;
    for (int o = 0; o < ids.size(); ++o) {
        Report2Block b;
        for (int i = 0; i < n; ++i) {
            b.starts << D0 + i * kDay;
            for (RealList* l : {&b.track, &b.approximated, &b.sensor, &b.motion, &b.parking, &b.disconnection, &b.satLoss,
                                &b.engine, &b.standard, &b.system, &b.fillings, &b.discharges})
                *l << 0;
            b.firstMotion << D0 + i * kDay + 8 * kHour;
            b.lastMotion << D0 + i * kDay + 9 * kHour;
            b.firstFuel << 40;
            b.lastFuel << 37;
            b.firstPoint << QPoint(373000000 + i, 557000000 + o);
            b.lastPoint << QPoint(373000100 + i, 557000000 + o);
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

using AnswerMaker = QByteArray (*)(const QList<int>&, int);

// A history answer of one object with one row, as the route-check server writes it.
QByteArray historyAnswer()
{
    HistoryAnswer a;
    HistoryBlock b;
    b.object = 1;
    HistoryRow r;
    r.kind = 1;
    r.cells = QStringList{QStringLiteral("Route 1"), QStringLiteral("10:00")};
    b.rows << r;
    a.blocks << b;
    return ReportAnswers::encode(a);
}

enum class Mischief { Kill, KillThenAnswer, History, Selector, AnotherUser, LinkEnded };

} // namespace
Q_DECLARE_METATYPE(Mischief)
Q_DECLARE_METATYPE(AnswerMaker)
Q_DECLARE_METATYPE(PluginInterface::SessionEnd)

class TestReportReentry : public QObject, public BodiesTestRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void mischiefInTheLookup_data();
    void mischiefInTheLookup();

    // The session ends while a report is asked for: the page waits no more, and the answer
    // that comes late shows nothing.
    void sessionEndsWhileAsked_data();
    void sessionEndsWhileAsked();

    // From inside the find plug-in's look-up.
    void lookingUp(int call);

private:
    QObject* find() const;
    // What the host tells every plug-in at a session's end.
    void endSession(PluginInterface::SessionEnd why);
    void prepareForm(int report);
    int lookups();

    Mischief mischief = Mischief::Kill;
    int report = 0;
    AnswerMaker maker = nullptr;
    QList<int> mischiefCalls; // look-ups the mischief happened in
};

QObject* TestReportReentry::find() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("Find"))
            return p->object;
    return nullptr;
}

void TestReportReentry::endSession(PluginInterface::SessionEnd why)
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        p->plugin->SessionEnded(why);
}

int TestReportReentry::lookups()
{
    int n = 0;
    QMetaObject::invokeMethod(find(), "takeCalls", Q_RETURN_ARG(int, n));
    return n;
}

void TestReportReentry::initTestCase()
{
    ClientPrompter::setActive(&prompter);
    previousHandler = qInstallMessageHandler(countWarnings);
    start(QStringLiteral("2,3,4,5,13,19"), {{QStringLiteral(FIND_PLUGIN), QStringLiteral("f_find.so")}});
    QVERIFY(find());
    QVERIFY(connect(find(), SIGNAL(lookingUp(int)), this, SLOT(lookingUp(int)), Qt::DirectConnection));
    check({1, 2});
    period(D0, D0 + 10 * kDay);
}

void TestReportReentry::cleanupTestCase()
{
    close();
}

void TestReportReentry::cleanup()
{
    forget();
    mischiefCalls.clear();
    lookups();
}

void TestReportReentry::lookingUp(int call)
{
    if (call != kMischiefAt)
        return;
    mischiefCalls << call;
    switch (mischief) {
    case Mischief::Kill:
        deliver("KillReport", v11(0));
        break;
    case Mischief::KillThenAnswer:
        // Handled in this order after the reader: the cancel, then one stop of object 7, which
        // nobody waits for any more.
        deliver("KillReport", v11(0));
        deliver("Report_" + QByteArray::number(report), maker({7}, 1));
        break;
    case Mischief::History:
        deliver("Get_history4report", historyAnswer());
        break;
    case Mischief::Selector:
        choose(3);
        break;
    case Mischief::AnotherUser:
        endSession(PluginInterface::SessionEnd::UserChanged);
        break;
    case Mischief::LinkEnded:
        endSession(PluginInterface::SessionEnd::LinkEnded);
        break;
    }
}

// The forms as the answers need them: addresses shown, report 4 on log records, report 13's
// long form, report 2 with the place columns.
void TestReportReentry::prepareForm(int number)
{
    if (number == 4) {
        child<QRadioButton>("radioSystemMess")->setChecked(true);
        child<QCheckBox>("checkAdres")->setChecked(true);
    } else if (number == 5) {
        child<QCheckBox>("cbShowAddress")->setChecked(true);
    } else if (number == 13) {
        child<QCheckBox>("isShort")->setChecked(false);
    } else if (number == 2) {
        for (QWidget* w : QApplication::allWidgets()) {
            const QString name = w->objectName();
            if (auto* box = qobject_cast<QCheckBox*>(w); box && name.startsWith(QLatin1String("column_")))
                box->setChecked(QList<int>{3, 10, 11, 13, 14}.contains(name.mid(7).toInt()));
        }
    }
}

void TestReportReentry::mischiefInTheLookup_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<AnswerMaker>("answer");
    QTest::addColumn<int>("entries");     // per object
    QTest::addColumn<int>("lookupsEach"); // of the reader per object
    QTest::addColumn<int>("rows");        // of the first object's table, shown after the reading
    QTest::addColumn<int>("addressRow");  // a row of it with an address, read after the mischief
    QTest::addColumn<Mischief>("mischief");

    struct Reader
    {
        const char* name;
        int number;
        AnswerMaker answer;
        int entries, lookupsEach, rows, addressRow;
    };
    // Each answer reaches the page as the dispatch leaves it: the first object's own table shown.
    // Report 2: 10 days with two places each, and the summary row's first begin and last end:
    // 2 * 10 + 2 = 22 look-ups; the days and "Total", 11 rows.
    // Report 4: 30 log records, a look-up and a row each. Report 5: 30 visits, an entry and an
    // exit place each (60 look-ups), a row each. Reports 13 (long form) and 19: 30 stops, a
    // look-up and a row each, and the total row.
    const QList<Reader> readers{
        {"mileage 2", 2, &mileageDays, 10, 22, 11, 9},
        {"log records 4", 4, &logRecords, 30, 30, 30, 29},
        {"zones 5", 5, &zoneVisits, 30, 60, 30, 29},
        {"parking 13", 13, &segments, 30, 30, 31, 29},
        {"ship motion 19", 19, &segments, 30, 30, 31, 29},
    };
    const QList<QPair<const char*, Mischief>> mischiefs{
        {"cancel answer", Mischief::Kill},
        {"cancel answer, then a newer answer", Mischief::KillThenAnswer},
        {"history answer nobody asked for", Mischief::History},
        {"report selector changed", Mischief::Selector},
        {"another user logged in", Mischief::AnotherUser},
        {"link lost", Mischief::LinkEnded},
    };
    for (const Reader& r : readers)
        for (const auto& m : mischiefs)
            QTest::addRow("%s, %s", r.name, m.first)
                << r.number << r.answer << r.entries << r.lookupsEach << r.rows << r.addressRow
                << m.second;
}

void TestReportReentry::mischiefInTheLookup()
{
    QFETCH(int, number);
    QFETCH(AnswerMaker, answer);
    QFETCH(int, entries);
    QFETCH(int, lookupsEach);
    QFETCH(int, rows);
    QFETCH(int, addressRow);
    QFETCH(Mischief, mischief);
    report = number;
    maker = answer;
    this->mischief = mischief;

    choose(number);
    prepareForm(number);
    child<QToolButton>("pushRefresh")->click();
    QVERIFY2(prompter.asked.isEmpty(), qPrintable(prompter.asked.join(QLatin1Char('\n'))));
    QVERIFY(child<QToolButton>("pushKillReport")->isVisibleTo(page()));
    deliver("Report_" + QByteArray::number(number), answer({1, 2}, entries));

    // The mischief happened inside the reading, and the reading went on to its end.
    QCOMPARE(mischiefCalls, QList<int>{kMischiefAt});
    const int readerLookups = 2 * lookupsEach;
    QTRY_VERIFY_WITH_TIMEOUT(!child<QToolButton>("pushKillReport")->isVisibleTo(page()), 10000);
    QVERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
    QVERIFY(!child<QWidget>("progressBar")->isVisibleTo(page()));
    auto* objects = child<QComboBox>("comboObjects");
    switch (mischief) {
    case Mischief::Kill:
        QCOMPARE(lookups(), readerLookups);
        QCOMPARE(shown()->rowCount(), 1);
        QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("Canceled user"));
        QCOMPARE(objects->count(), 0);
        break;
    case Mischief::KillThenAnswer:
        // Object 7's answer after the cancel is dropped unread: the cancel stays shown.
        QCOMPARE(lookups(), readerLookups);
        QCOMPARE(shown()->rowCount(), 1);
        QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("Canceled user"));
        QCOMPARE(objects->count(), 0);
        break;
    case Mischief::AnotherUser:
    case Mischief::LinkEnded:
        // The answer was the session's: nothing of it is shown when its reading returns, at most
        // the rest of the reading is skipped.
        QVERIFY(lookups() <= readerLookups);
        QVERIFY2(shown()->rowCount() == 0, qPrintable(texts(shown()).value(0).join(QLatin1Char('|'))));
        QCOMPARE(objects->count(), 0);
        QVERIFY(child<QWidget>("wdtUpToolBar")->isEnabled());
        break;
    case Mischief::History:
    case Mischief::Selector:
        QCOMPARE(lookups(), readerLookups);
        QCOMPARE(objects->count(), 2);
        QCOMPARE(shown()->rowCount(), rows);
        bool found = false;
        for (int c = 0; c < shown()->columnCount(); ++c)
            found = found || shown()->index(addressRow, c).data().toString() == kAddress;
        QVERIFY2(found, qPrintable(texts(shown()).value(addressRow).join(QLatin1Char('|'))));
        if (mischief == Mischief::Selector)
            QCOMPARE(child<QComboBox>("comboBox")->currentData(Qt::UserRole).toInt(), 3);
        break;
    }
    // Every view model in reach is whole: the other objects' tables read through the combo.
    for (int i = 0; i < objects->count(); ++i) {
        objects->setCurrentIndex(i);
        QVERIFY(shown()->rowCount() > 0);
        for (int r = 0; r < shown()->rowCount(); ++r)
            QVERIFY(shown()->index(r, 0).isValid());
    }
    QVERIFY(prompter.asked.isEmpty());
}

void TestReportReentry::sessionEndsWhileAsked_data()
{
    QTest::addColumn<PluginInterface::SessionEnd>("why");
    QTest::addRow("another user logged in") << PluginInterface::SessionEnd::UserChanged;
    QTest::addRow("link lost") << PluginInterface::SessionEnd::LinkEnded;
}

void TestReportReentry::sessionEndsWhileAsked()
{
    QFETCH(PluginInterface::SessionEnd, why);
    choose(13);
    prepareForm(13);
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(child<QToolButton>("pushKillReport")->isVisibleTo(page()));
    QVERIFY(!child<QWidget>("wdtUpToolBar")->isEnabled());

    endSession(why);
    // The answer never comes on the link that ended: the page is free for the next request.
    QVERIFY(!child<QToolButton>("pushKillReport")->isVisibleTo(page()));
    QVERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
    QVERIFY(!child<QWidget>("progressBar")->isVisibleTo(page()));
    QVERIFY(child<QWidget>("wdtUpToolBar")->isEnabled());
    // Nor is a late one taken for the next request's.
    deliverUnasked("Report_13", segments({1, 2}, 3));
    QCoreApplication::processEvents();
    QVERIFY2(shown()->rowCount() == 0, qPrintable(texts(shown()).value(0).join(QLatin1Char('|'))));
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 0);
    QVERIFY2(prompter.asked.isEmpty(), qPrintable(prompter.asked.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestReportReentry)
#include "tst_report_reentry.moc"

// The shell's services to the report bodies, on a QVeltReport of the test's own (no host): cell
// texts, durations, the intervals of a period (run under TZ=Europe/Berlin, so that days of 23 and
// 25 hours occur), captions, export types and the table of report bodies.

#include <QSettings>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTableView>
#include <QtTest>
#include <unistd.h>
#include <cmath>
#include <limits>

#include "plugins/Report/qveltreport.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"

namespace {
// The text carries no zone, so it is read as wall-clock time of the process zone. Under Berlin
// "2014-01-10 05:00" is 04:00 UTC, 1389326400.
qint64 local(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm")).toSecsSinceEpoch();
}

// Turns moments back into local wall-clock texts, so that a failed comparison shows readable
// times. The year is left out, and the two passes of the repeated autumn hour would read alike.
QStringList times(const QList<int>& list)
{
    QStringList out;
    for (int t : list)
        out << QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("MM-dd hh:mm"));
    return out;
}

// Only its address matters here: bodiesTable() compares it with the stored pointer to see which
// body the row holds.
bool refreshNothing(QVeltReport&)
{
    return false;
}
} // namespace

// Qt Test runs the slots in the order declared and calls each test once per row of its _data twin.
// All tests share one shell, so those that need clean models call cleanModels() themselves.
class TestReportFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void itemValueDouble_data();
    void itemValueDouble();
    void itemValueInt_data();
    void itemValueInt();
    void momentText_data();
    void momentText();
    void timeFormat_data();
    void timeFormat();
    void fromTimeFormat_data();
    void fromTimeFormat();
    void dateList_data();
    void dateList();
    void correctDateList_data();
    void correctDateList();
    void hyphenation_data();
    void hyphenation();
    void exportType_data();
    void exportType();
    void bodiesTable();
    void cleanModels_data();
    void cleanModels();
    void spans();
    void tempFolder();

private:
    // Stands in for the application folder. As a member it outlives the shell, which
    // cleanupTestCase() deletes, and its files go when the test object is destroyed.
    QTemporaryDir dir;
    // Owned by the test: created in initTestCase() once the settings exist, deleted in
    // cleanupTestCase(). It stays null if the setup stops earlier, and deleting null does nothing.
    QVeltReport* shell = nullptr;
};

void TestReportFormat::initTestCase()
{
    // The expected texts hold for this zone only. A failure here in initTestCase() skips all tests
    // instead of letting them fail one by one on shifted hours.
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("Europe/Berlin"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Settings")));
    {
        // The inner block matters: QSettings writes its pending values at the latest when
        // destroyed, so the ini file is on disk before the shell is created.
        QSettings s(dir.filePath(QStringLiteral("Settings/Report.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("ResolveSettings/TimeBeginWork"), QStringLiteral("08:00:00"));
        s.setValue(QStringLiteral("ResolveSettings/ResolvedReports"), QStringLiteral("13"));
    }
    // This is static state, not part of one shell, so it is set before the constructor runs and
    // put back in cleanupTestCase().
    QVeltReport::setApplicationDir(dir.path());
    shell = new QVeltReport;
    // "Now" is far after every period below unless a row says otherwise.
    shell->setClock([] { return QDateTime::fromSecsSinceEpoch(local("2030-01-01 00:00")); });
    // Shows that the ini file above was really read. The day boundaries at 08:00 in
    // dateList_data() depend on it.
    QCOMPARE(shell->workDayBegin(), QTime(8, 0));
}

void TestReportFormat::cleanupTestCase()
{
    delete shell;
    QVeltReport::setApplicationDir(QString());
}

// Each row pairs a UTC moment with its local text: 1401580800 is 1 June 2014 00:00 UTC, shown two
// hours later in summer time.
void TestReportFormat::momentText_data()
{
    // Under Europe/Berlin: CET (+1 h) in winter, CEST (+2 h) from 02:00 local on 30 March 2014
    // (01:00 UTC, 1396141200) to 03:00 local on 26 October 2014 (01:00 UTC, 1414285200).
    QTest::addColumn<qint64>("t");
    QTest::addColumn<QString>("text");
    QTest::newRow("summer") << qint64(1401580800) << "01.06.2014 02:00:00";
    QTest::newRow("winter") << qint64(1388534400) << "01.01.2014 01:00:00";
    // This row and the next are one second apart on the same date, yet the text jumps by an hour.
    // One offset kept for the whole day would get one of them wrong.
    QTest::newRow("spring change day, before") << qint64(1396141199) << "30.03.2014 01:59:59";
    QTest::newRow("spring change day, after") << qint64(1396141200) << "30.03.2014 03:00:00";
    // Here the clock goes back: one second later the text reads 02:00:00 again, so these texts
    // neither sort by time nor name a unique moment.
    QTest::newRow("autumn change day, before") << qint64(1414285199) << "26.10.2014 02:59:59";
    QTest::newRow("autumn change day, after") << qint64(1414285200) << "26.10.2014 02:00:00";
    QTest::newRow("the day after the change") << qint64(1414368000) << "27.10.2014 01:00:00";
    // A negative time is a valid moment here, not a mark for missing data: 23:00 UTC on 31
    // December 1969 plus one hour.
    QTest::newRow("before the epoch") << qint64(-3600) << "01.01.1970 00:00:00";
    // 2016-02-29 00:00 UTC = (16801 + 59) days * 86400 = 1456704000; +12 h, shown at CET.
    QTest::newRow("leap day") << qint64(1456747200) << "29.02.2016 13:00:00";
    // 2015-01-01 00:00 UTC = 1420070400; half an hour before, already the new year at CET.
    QTest::newRow("new year by the local offset") << qint64(1420068600) << "01.01.2015 00:30:00";
}

void TestReportFormat::momentText()
{
    QFETCH(qint64, t);
    QFETCH(QString, text);
    QCOMPARE(QVeltReport::momentText(t), text);
    QCOMPARE(QVeltReport::momentText(t), text); // the day's kept offset
}

void TestReportFormat::itemValueDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("small") << 5.0 << "5.00";
    QTest::newRow("three digits") << 999.5 << "999.50";
    QTest::newRow("four digits: one blank") << 2345.5 << "2 345.50";
    // The value is rounded to two decimals and a single blank goes before the last three integer
    // digits. The millions get no blank of their own.
    QTest::newRow("seven digits: still one blank") << 2345678.891 << "2345 678.89";
    // A negative amount stands for a missing value, so a column that can really go below zero
    // can't be shown through this call.
    QTest::newRow("negative") << -1.0 << "No data";
    QTest::newRow("not a number") << std::nan("") << "No data";
    // Infinity is told apart from not-a-number and gives a bare "0", without the decimals that a
    // real zero gets.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0";
}

void TestReportFormat::itemValueDouble()
{
    // The type fetched here selects the overload. The int one, tested below, writes no decimals
    // and gives -2 a text of its own.
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(shell->itemValue(value), text);
}

void TestReportFormat::itemValueInt_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("999") << 999 << "999";
    QTest::newRow("1000") << 1000 << "1 000";
    QTest::newRow("2345678: one blank") << 2345678 << "2345 678";
    // Negative integers act as codes, not amounts: -1 and -2 lead to different texts.
    QTest::newRow("-1") << -1 << "No data";
    QTest::newRow("-2: zone never entered") << -2 << "No entry to the zone";
}

void TestReportFormat::itemValueInt()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(shell->itemValue(value), text);
}

void TestReportFormat::timeFormat_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "00:00:00";
    // Seconds are cut, not rounded, so a duration never shows a second that has not fully passed.
    QTest::newRow("fraction dropped") << 59.9 << "00:00:59";
    QTest::newRow("3661 = 1 h 1 min 1 s") << 3661.0 << "01:01:01";
    QTest::newRow("86399 = 23:59:59") << 86399.0 << "23:59:59";
    QTest::newRow("90061 = 25 h 1 min 1 s, no wrap") << 90061.0 << "25:01:01";
    QTest::newRow("360000 = 100 h") << 360000.0 << "100:00:00";
    // The value exceeds a 32-bit int (2 147 483 647), so the split into parts needs a wider type:
    // 999 999 * 3600 = 3 599 996 400, and the 3 599 s left are 59:59.
    QTest::newRow("3599999999 = 999999 h 59 min 59 s") << 3599999999.0 << "999999:59:59";
    // Cutting the fraction first would turn -0.5 into 0 and print "00:00:00", so the sign has to
    // be tested before that.
    QTest::newRow("negative") << -0.5 << "No data";
    QTest::newRow("not a number") << std::nan("") << "No data";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "No data";
}

void TestReportFormat::timeFormat()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(shell->toTimeFormat(seconds), text);
}

// Exactly three numeric parts are accepted, with or without leading zeros; the other forms below
// give 0 and no error.
void TestReportFormat::fromTimeFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("01:01:01") << "01:01:01" << 3661;
    QTest::newRow("1:2:3 = 3600 + 120 + 3") << "1:2:3" << 3723;
    QTest::newRow("100 hours") << "100:00:00" << 360000;
    QTest::newRow("two parts") << "10:00" << 0;
    QTest::newRow("four parts") << "1:2:3:4" << 0;
    QTest::newRow("letters") << "a:b:c" << 0;
    // toTimeFormat() writes this text for a duration it can't show. Read back it counts as 0, so
    // it adds nothing to a sum.
    QTest::newRow("No data") << "No data" << 0;
}

void TestReportFormat::fromTimeFormat()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QCOMPARE(QVeltReport::fromTimeFormat(text), seconds);
}

// Starts and ends are parallel lists, and each end is the next interval's start. A step of 86400
// cuts at the start of the work day, while the hour step counts from "from" itself.
void TestReportFormat::dateList_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QStringList>("ends");
    // Work day from 08:00, local time of Berlin.
    QTest::newRow("three boundaries") << local("2014-01-10 05:00") << local("2014-01-12 12:00") << 86400
                                      << QStringList{"01-10 05:00", "01-10 08:00", "01-11 08:00", "01-12 08:00"}
                                      << QStringList{"01-10 08:00", "01-11 08:00", "01-12 08:00", "01-12 12:00"};
    // A boundary that falls exactly on "to" opens no further interval, so no empty one appears at
    // the end.
    QTest::newRow("ends on a boundary") << local("2014-01-10 09:00") << local("2014-01-11 08:00") << 86400
                                        << QStringList{"01-10 09:00"} << QStringList{"01-11 08:00"};
    QTest::newRow("before the first boundary") << local("2014-01-10 05:00") << local("2014-01-10 07:00") << 86400
                                               << QStringList{"01-10 05:00"} << QStringList{"01-10 07:00"};
    QTest::newRow("zero length") << local("2014-01-10 05:00") << local("2014-01-10 05:00") << 86400 << QStringList()
                                 << QStringList();
    // A reversed period is handed back as it is, in one interval whose end lies before its start;
    // callers can't take ends to be later than starts.
    QTest::newRow("end before start: one interval") << local("2014-01-10 05:00") << local("2014-01-09 05:00") << 86400
                                                    << QStringList{"01-10 05:00"} << QStringList{"01-09 05:00"};
    // Two full hours from 10:30 reach 12:30; the last interval is cut at "to" and lasts 30
    // minutes.
    QTest::newRow("hour steps") << local("2014-01-10 10:30") << local("2014-01-10 13:00") << 3600
                                << QStringList{"01-10 10:30", "01-10 11:30", "01-10 12:30"}
                                << QStringList{"01-10 11:30", "01-10 12:30", "01-10 13:00"};
    // 30 March 2014 has 23 hours: whole 86400 s steps from 03-29 08:00 to 03-31 08:30 (47.5 h)
    // count one boundary and lose 03-31 08:00; by calendar days none is lost.
    QTest::newRow("spring change") << local("2014-03-29 06:00") << local("2014-03-31 08:30") << 86400
                                   << QStringList{"03-29 06:00", "03-29 08:00", "03-30 08:00", "03-31 08:00"}
                                   << QStringList{"03-29 08:00", "03-30 08:00", "03-31 08:00", "03-31 08:30"};
    // 26 October 2014 has 25 hours: stepping 86400 s would give 07:00 and a boundary short of the
    // last one; by calendar days there is none after "to".
    QTest::newRow("autumn change") << local("2014-10-25 09:00") << local("2014-10-27 07:30") << 86400
                                   << QStringList{"10-25 09:00", "10-26 08:00"}
                                   << QStringList{"10-26 08:00", "10-27 07:30"};
    QTest::newRow("autumn change, end just after 08:00")
        << local("2014-10-25 09:00") << local("2014-10-27 08:30") << 86400
        << QStringList{"10-25 09:00", "10-26 08:00", "10-27 08:00"}
        << QStringList{"10-26 08:00", "10-27 08:00", "10-27 08:30"};
}

void TestReportFormat::dateList()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, step);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, ends);
    const DateList d = shell->getDateList(uint(from), uint(to), step);
    QCOMPARE(times(d.starts), starts);
    QCOMPARE(times(d.ends), ends);
}

void TestReportFormat::correctDateList_data()
{
    QTest::addColumn<QList<int>>("in");
    QTest::addColumn<QList<int>>("out");
    // a and b fall on the same date, c on the next one. Moving a back by 86400 gives 9 January
    // 05:00, so the three entries then have three different dates.
    const int a = int(local("2014-01-10 05:00")), b = int(local("2014-01-10 08:00")), c = int(local("2014-01-11 08:00"));
    QTest::newRow("same day: first moves back a day") << QList<int>{a, b, c} << QList<int>{a - 86400, b, c};
    QTest::newRow("different days") << QList<int>{b, c} << QList<int>{b, c};
    // With fewer than two entries there is no second date to compare with, and the list comes back
    // unchanged.
    QTest::newRow("one entry") << QList<int>{a} << QList<int>{a};
    QTest::newRow("empty") << QList<int>() << QList<int>();
}

void TestReportFormat::correctDateList()
{
    QFETCH(QList<int>, in);
    QFETCH(QList<int>, out);
    QCOMPARE(shell->correctDateList(in), out);
}

void TestReportFormat::hyphenation_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "Fuel consumption" << "Fuel consumption ";
    // The line break goes between words, after the blank that follows "real". Every word keeps its
    // blank, so each result ends in one.
    QTest::newRow("two lines") << "Number of real actions" << "Number of real \nactions ";
    QTest::newRow("empty") << "" << " ";
    // A word is never split, and no break is put before the first one, however long it is.
    QTest::newRow("one long word") << "Abcdefghijklmnopqrst" << "Abcdefghijklmnopqrst ";
}

void TestReportFormat::hyphenation()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QCOMPARE(QVeltReport::hyphenationInHeader(caption), text);
}

void TestReportFormat::exportType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asText");
    QTest::newRow("integer") << "42" << false;
    QTest::newRow("decimal") << "12.50" << false;
    QTest::newRow("negative") << "-3.5" << false;
    // Exported as a number, "007" would become 7 and lose its zeros.
    QTest::newRow("leading zero keeps its zeros") << "007" << true;
    QTest::newRow("words") << "No data" << true;
    // This is the form itemValue() gives amounts from 1000 up; the blank makes it text, while
    // "12.50" stays a number.
    QTest::newRow("grouped digits") << "2 345.50" << true;
    QTest::newRow("exponent") << "1e5" << true;
    QTest::newRow("inf") << "inf" << true;
    // These are the digits 4 and 2 in another script. QChar::isDigit() is true for them, so the
    // test for a number has to look for 0 to 9 only.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0664\u0662") << true;
}

void TestReportFormat::exportType()
{
    QFETCH(QString, text);
    QFETCH(bool, asText);
    QStandardItem item(text);
    QVeltReport::checkExportDataType(&item);
    // A role that was never set also reads as false, so the number rows pass whether the flag is
    // cleared or just not set.
    QCOMPARE(item.data(ExportAsTextRole).toBool(), asText);
}

void TestReportFormat::bodiesTable()
{
    // The expected warning is announced before the call that causes it; the test also fails if the
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Report: body for report 0 refused: no such report number");
    QVERIFY(!ReportBodies::add(0, &refreshNothing, nullptr));
    QTest::ignoreMessage(QtWarningMsg, "Report: body for report 34 refused: no such report number");
    QVERIFY(!ReportBodies::add(34, &refreshNothing, nullptr));
    // Succeeds only while row 11 is empty. The table is static and shared by the whole process, so
    // no other body for 11 may be registered in this program.
    QVERIFY(ReportBodies::add(11, &refreshNothing, nullptr));
    QTest::ignoreMessage(QtWarningMsg, "Report: body for report 11 refused: its row is already filled");
    QVERIFY(!ReportBodies::add(11, &refreshNothing, nullptr));
    // The refused second call has left the first body in place.
    QVERIFY(ReportBodies::body(11).refresh == &refreshNothing);
    // An out-of-range number yields an entry without a refresh function, so callers test that
    // pointer before using it.
    QVERIFY(!ReportBodies::body(34).refresh);
    // replace() overwrites a filled row, which add() refuses. Null pointers empty it again,
    // leaving the table as the test found it.
    ReportBodies::replace(11, nullptr, nullptr);
    QVERIFY(!ReportBodies::body(11).refresh);
}

void TestReportFormat::cleanModels_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("tables");
    // At least one table is kept even for no objects, so that model 0 exists as the fallback for
    // bad indexes.
    QTest::newRow("0: still one table") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("3") << 3 << 3;
}

void TestReportFormat::cleanModels()
{
    QFETCH(int, count);
    QFETCH(int, tables);
    shell->cleanModels(count);
    QCOMPARE(shell->objectModels().size(), tables);
    QCOMPARE(shell->summaryModels().size(), 1);
    // The last valid index is checked, so a reader of any newly made table, not just the first,
    // may go on.
    QVERIFY(shell->readerMayGo(shell->objectModel(tables - 1)));
    // Out of range (a combo index after a cancel, say): model 0, never past the list.
    QCOMPARE(shell->objectModel(-1), shell->objectModel(0));
    QCOMPARE(shell->objectModel(tables), shell->objectModel(0));
    // Kept only as a pointer value to ask about; it is not dereferenced after cleanModels() has
    // replaced the models.
    KVItemModel* old = shell->objectModel(0);
    shell->cleanModels(1);
    QVERIFY(!shell->readerMayGo(old)); // a reader holding it stops
}

void TestReportFormat::spans()
{
    // Starts from a fresh model, since the shell still holds what earlier tests left in it.
    shell->cleanModels(1);
    KVItemModel* m = shell->objectModel(0);
    for (int r = 0; r < 5; ++r)
        m->appendRow({new QStandardItem(QStringLiteral("a")), new QStandardItem(QStringLiteral("b")),
                      new QStandardItem(QStringLiteral("c"))});
    // Row 3, column 0 merged with the next column; the part before ";" is not read.
    m->item(3, 0)->setData(QStringLiteral("3:0;1:2"), SpanRole);
    // The part after ";" is rows:columns, so "2:1" makes the cell at row 0, column 1 cover rows 0
    // and 1.
    m->item(0, 1)->setData(QStringLiteral("9:9;2:1"), SpanRole);
    // A text that can't be read must leave the cell at the normal span of 1, as checked at the
    // end.
    m->item(1, 0)->setData(QStringLiteral("garbage"), SpanRole);
    // Puts model 0 into the view and applies the spans stored in its items, so the roles are set
    // before this call.
    shell->objectChange(0);
    QTableView* view = shell->tableView();
    // QCOMPARE needs both sides to have the same type, hence the cast to the base class.
    QCOMPARE(view->model(), static_cast<QAbstractItemModel*>(m));
    QCOMPARE(view->columnSpan(3, 0), 2);
    QCOMPARE(view->rowSpan(3, 0), 1);
    QCOMPARE(view->rowSpan(0, 1), 2);
    QCOMPARE(view->columnSpan(1, 0), 1);
}

void TestReportFormat::tempFolder()
{
    const QString path = shell->getTempFolderPath(QStringLiteral("out_1.py"));
    QVERIFY(!path.isEmpty());
    const QFileInfo folder(QFileInfo(path).path());
    // The user id in the name gives each user of the machine a separate folder.
    QCOMPARE(folder.fileName(), QStringLiteral("Quorbalin-%1").arg(getuid()));
    // The mask keeps only the read and write rights of group and others. Mode 0700 leaves 0; with
    // 0750 the group's read bit would remain and the test would fail.
    QCOMPARE(int(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)), 0);
}

// Creates the QApplication before any slot runs; the shell's table view is a widget and can't
// exist without it.
QTEST_MAIN(TestReportFormat)
#include "tst_report_format.moc"

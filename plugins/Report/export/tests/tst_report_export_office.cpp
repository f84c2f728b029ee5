// Real exports: the office suite under an Xvfb the test starts, the scripts run by the system's
// interpreter, each document saved by a test-only step and read back with python3-odf.
#include "plugins/Report/export/officeexportrunner.h"
#include "plugins/Report/export/testing/officerig.h"
#include "plugins/Report/export/tests/exportmodels.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace exportmodels;
using Body = OfficeDocumentScript::Body;
using Kind = OfficeExportRunner::Kind;

class TestReportExportOffice : public QObject
{
    Q_OBJECT

private:
    OfficeRig rig;
    OfficeExportRunner* runner = nullptr;
    int saved = 0;

    // Runs one export, saves the document and returns its dump ("" when the export failed).
    QString exportAndDump(const OfficeExportRunner::Job& job)
    {
        const QString path = rig.filePath(QStringLiteral("doc%1.%2").arg(++saved).arg(
            job.kind == Kind::Spreadsheet ? QStringLiteral("ods") : QStringLiteral("odt")));
        QString error;
        if (!rig.exportAndSave(job, path, 240000, &error)) {
            qWarning("export failed: %s", qPrintable(error));
            return QString();
        }
        // The script and its data are gone after the run.
        const QStringList left = QDir(runner->folderPath()).entryList(QDir::Files);
        if (!left.isEmpty())
            return QStringLiteral("files left: ") + left.join(QLatin1Char(' '));
        return OfficeRig::dump(path);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(rig.start(&error), qPrintable(error));
        runner = &rig.runner();
        // A small export until the office answers, before the tests proper.
        Model m;
        fillMixed(m, 1, QStringLiteral("Warm-up"), false);
        OfficeExportRunner::Job job;
        job.kind = Kind::Spreadsheet;
        job.tables.append(m.table());
        QVERIFY2(rig.firstExportAndSave(job, rig.filePath(QStringLiteral("warm.ods")), 240000, &error), qPrintable(error));
    }

    void bothBodyFormsMakeTheSameDocument_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("several");
        QTest::newRow("text document, one table") << int(Kind::TextDocument) << 4 << false;
        QTest::newRow("text document, two tables") << int(Kind::TextDocument) << 3 << true;
        QTest::newRow("spreadsheet, one table") << int(Kind::Spreadsheet) << 4 << false;
        QTest::newRow("spreadsheet, two tables") << int(Kind::Spreadsheet) << 3 << true;
    }
    void bothBodyFormsMakeTheSameDocument()
    {
        QFETCH(int, kind);
        QFETCH(int, rows);
        QFETCH(bool, several);
        Model a;
        fillMixed(a, rows, QStringLiteral("Mileage «01.12.2026»"), true);
        a.item(1, 0)->setData(QStringLiteral("1:0;2:1"), Span);
        Model b;
        fillMixed(b, rows + 1, QStringLiteral("Second"), false);
        OfficeExportRunner::Job job;
        job.kind = Kind(kind);
        job.several = several;
        job.tables.append(a.table());
        if (several) {
            job.tables.append(b.table());
            job.pictures = QStringList{QString(), QString()};
        }
        job.body = Body::CellCalls;
        const QString perCell = exportAndDump(job);
        job.body = Body::DataBlocks;
        const QString blocks = exportAndDump(job);
        QVERIFY(!perCell.isEmpty());
        QCOMPARE(blocks, perCell);
    }

    void documentsReadBack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("several");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QStringList>("lines");
        // fillMixed: Date | Distance (Day, Night, Total) | Note over two header rows; body row r
        // holds r*10+5, "1 2r.50" (= 120.5 + r), "007" or "No data" (text), a coloured note.
        QTest::newRow("spreadsheet: sheets in front, last model first")
            << int(Kind::Spreadsheet) << true << QString()
            << QStringList{"table новый лист 1", "table новый лист", "table Sheet1",
                           "  0,0 string  'Mileage «01.12.2026»' span 1x5", "  1,1 string  'Distance' span 1x3",
                           "  1,0 string  'Date' span 2x1", "  3,1 float 5 '5'", "  4,2 float 121.5 '121.50'",
                           "  3,3 string  '007'", "  4,3 string  'No data'", "page Mpm1 landscape wide"};
        // 12850 x 5500 hundredths of a millimetre, whatever the picture's own size.
        QTest::newRow("text document with the chart under the table")
            << int(Kind::TextDocument) << false << "chart"
            << QStringList{"para 'Mileage «01.12.2026»'", "picture 128.5mm x 55.0mm", "page Mpm1 landscape wide",
                           "  2,1 float 5 '5'", "  2,4 string  'line\\nnext ü' on #c8dcf0"};
        // A 300 x 150 mm picture in a new document: the page turns, the picture is 240 x 120 mm.
        QTest::newRow("chart picture turns the page and fits it")
            << int(Kind::ChartPicture) << false << "chart"
            << QStringList{"picture 240.0mm x 120.0mm", "page Mpm1 landscape wide"};
    }
    void documentsReadBack()
    {
        QFETCH(int, kind);
        QFETCH(bool, several);
        QFETCH(QString, picture);
        QFETCH(QStringList, lines);
        Model a;
        fillMixed(a, 3, QStringLiteral("Mileage «01.12.2026»"), true);
        a.item(1, 0)->setData(QStringLiteral("1:0;2:1"), Span);
        Model b;
        fillMixed(b, 2, QStringLiteral("Second"), false);
        OfficeExportRunner::Job job;
        job.kind = Kind(kind);
        job.several = several;
        job.tables.append(a.table());
        if (several)
            job.tables.append(b.table());
        if (!picture.isEmpty()) {
            // 3000 x 1500 pixels at 10 dots a millimetre: 300 x 150 mm.
            QImage image(3000, 1500, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            image.setDotsPerMeterX(10000);
            image.setDotsPerMeterY(10000);
            const QString path = rig.filePath(QStringLiteral("chart.png"));
            QVERIFY(image.save(path));
            job.pictures.append(path);
        }
        const QString dump = exportAndDump(job);
        QVERIFY(!dump.isEmpty());
        const QStringList got = dump.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (!got.contains(line))
                QFAIL(qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(line, dump)));
        }
        if (several)
            QVERIFY(got.indexOf(lines.at(0)) < got.indexOf(lines.at(1)));
    }

    void largeModelExportedWithEventsRunning()
    {
        // The model itself goes to the runner, which copies it from the event loop: a zero timer
        // fires before the copy is done, and the document holds the model's cells.
        Model big;
        fillMixed(big, 20000, QStringLiteral("Big"), false);
        OfficeExportRunner::Job job;
        job.kind = Kind::Spreadsheet;
        job.sources.append(&big);
        // Slices of 1 ms: the 20,000 rows take several on any machine, however fast.
        job.copySliceMs = 1;
        int ticks = 0;
        int ticksAtCopy = -1;
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, this, [&]() { ++ticks; });
        const QMetaObject::Connection copied = connect(runner, &OfficeExportRunner::copied, this, [&]() { ticksAtCopy = ticks; });
        tick.start();
        const QString dump = exportAndDump(job);
        tick.stop();
        disconnect(copied);
        QVERIFY(!dump.isEmpty());
        QVERIFY2(ticksAtCopy >= 1, qPrintable(QString::number(ticksAtCopy)));
        // Body row r at sheet row r + 3 (title, two header rows): r*10+5, "1 2(r%10).50" read as
        // 120.5 + r%10, "007" when r%3 == 0 else "No data". Row 19999: 199995, 129.5, "No data";
        // row 10002: 100025, 122.5, "007".
        const QStringList got = dump.split(QLatin1Char('\n'));
        for (const char* line : {"  3,1 float 5 '5'", "  20002,1 float 199995 '199995'", "  20002,2 float 129.5 '129.50'",
                                 "  20002,3 string  'No data'", "  10005,1 float 100025 '100025'",
                                 "  10005,2 float 122.5 '122.50'", "  10005,3 string  '007'"}) {
            if (!got.contains(QLatin1String(line)))
                QFAIL(qPrintable(QStringLiteral("missing \"%1\"").arg(QLatin1String(line))));
        }
    }

    void cancelEndsTheInterpreterNotTheOffice()
    {
        // One row a block: thousands of progress steps, so the cancel lands mid-body.
        Model big;
        fillMixed(big, 3000, QStringLiteral("Big"), false);
        OfficeExportRunner::Job job;
        job.kind = Kind::Spreadsheet;
        job.blockRows = 1;
        job.tables.append(big.table());
        const QString pipe = runner->officePipe();
        QVERIFY(!pipe.isEmpty());
        QSignalSpy progress(runner, &OfficeExportRunner::progress);
        QSignalSpy done(runner, &OfficeExportRunner::finished);
        QVERIFY(runner->start(job));
        // A second export while this one runs is refused at once, and said once.
        QVERIFY(!runner->start(job));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.takeFirst().at(0).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 240000);
        QCOMPARE(progress.first().at(1).toInt(), 3000);
        runner->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000);
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(done.first().at(1).toBool(), true);
        QVERIFY(progress.last().at(0).toInt() < 3000);
        QCOMPARE(runner->officePipe(), pipe);
        QVERIFY(QDir(runner->folderPath()).entryList(QDir::Files).isEmpty());
    }

    void failedExportSaidOnce()
    {
        runner->setInterpreter(rig.filePath(QStringLiteral("no-such-python")));
        Model m;
        fillMixed(m, 1, QStringLiteral("T"), false);
        OfficeExportRunner::Job job;
        job.tables.append(m.table());
        QSignalSpy done(runner, &OfficeExportRunner::finished);
        QVERIFY(runner->start(job));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 60000);
        QCOMPARE(done.first().at(0).toBool(), false);
        QVERIFY(done.first().at(2).toString().contains(QStringLiteral("no-such-python")));
        QTest::qWait(300);
        QCOMPARE(done.size(), 1);
        runner->setInterpreter(QStringLiteral("/usr/bin/python3"));
    }

    void folderIsPrivate()
    {
        QFileInfo info(runner->folderPath());
        QVERIFY(info.isDir() && !info.isSymLink());
        QCOMPARE(int(info.permissions() & 0x0077), 0);  // nothing for group and others
    }
};

QTEST_MAIN(TestReportExportOffice)
#include "tst_report_export_office.moc"

// Real exports: the office suite under an Xvfb the test starts, the scripts run by the system's
// interpreter, each document saved by a test-only step and read back with python3-odf.
#include "plugins/Report/export/officeexportrunner.h"
#include "plugins/Report/export/tests/exportmodels.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace exportmodels;
using Body = OfficeDocumentScript::Body;
using Kind = OfficeExportRunner::Kind;

class TestReportExportOffice : public QObject
{
    Q_OBJECT

private:
    QProcess xvfb;
    QTemporaryDir dir;
    OfficeExportRunner* runner = nullptr;
    int saved = 0;

    // Runs one export, saves the document and returns its dump ("" when the export failed).
    QString exportAndDump(OfficeExportRunner::Job job, QString* error = nullptr)
    {
        const QString path = dir.filePath(QStringLiteral("doc%1.%2").arg(++saved).arg(
            job.kind == Kind::Spreadsheet ? QStringLiteral("ods") : QStringLiteral("odt")));
        const QString doc = job.kind == Kind::Spreadsheet ? QStringLiteral("calcDocument") : QStringLiteral("writerDocument");
        job.epilogue = QStringLiteral("\n%1.storeToURL(uno.systemPathToFileUrl('%2'), ())\n%1.close(True)\n").arg(doc, path);
        QSignalSpy done(runner, &OfficeExportRunner::finished);
        if (!runner->start(job))
            return QString();
        if (!done.wait(240000) && done.isEmpty())
            return QString();
        if (!done.first().at(0).toBool()) {
            if (error)
                *error = done.first().at(1).toString();
            qWarning("export failed: %s", qPrintable(done.first().at(1).toString()));
            return QString();
        }
        QProcess dump;
        dump.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSIL_SOURCE_DIR "/plugins/Report/export/tests/odfdump.py"), path});
        dump.waitForFinished(60000);
        if (qEnvironmentVariableIsSet("EXPORT_DUMP"))
            qDebug().noquote() << dump.readAllStandardError() << QString::fromUtf8(dump.peek(1 << 20));
        return QString::fromUtf8(dump.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("1280x1024x24")});
        QVERIFY(xvfb.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 30000);
        const QByteArray display = xvfb.readLine().trimmed();
        qputenv("DISPLAY", ":" + display);
        // A profile of its own: no office the user runs takes the test's documents.
        runner = new OfficeExportRunner(this);
        runner->setExtraOfficeArguments({QStringLiteral("-env:UserInstallation=")
                                         + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString()});
        runner->setFolder(dir.filePath(QStringLiteral("export")));
    }

    void cleanupTestCase()
    {
        if (runner && !runner->officePipe().isEmpty()) {
            QProcess quit;
            quit.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import uno\nc = uno.getComponentContext()\n"
                                       "r = c.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', c)\n"
                                       "x = r.resolve('uno:pipe,name=%1;urp;StarOffice.ComponentContext')\n"
                                       "x.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', x).terminate()\n")
                            .arg(runner->officePipe())});
            quit.waitForFinished(60000);
        }
        delete runner;
        xvfb.terminate();
        xvfb.waitForFinished(10000);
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
};

QTEST_MAIN(TestReportExportOffice)
#include "tst_report_export_office.moc"

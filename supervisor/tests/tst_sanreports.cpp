// The check of the sanitized run's reports (scripts/lib/sanreports.sh) on report files as the
// sanitizers write them, one per process, and the leak suppressions it runs beside.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class tst_SanReports : public QObject
{
    Q_OBJECT

private slots:
    void reportsJudged_data();
    void reportsJudged();
    void suppressionsMatchNoObjectOfOurs();
};

void tst_SanReports::reportsJudged_data()
{
    QTest::addColumn<QStringList>("reports"); // files of data/sanitizer, one process each
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no reports") << QStringList() << false << QString();
    QTest::newRow("WebKit's own caches") << QStringList{"webkit-cache.txt"} << false
                                         << "2 leak(s) allocated by WebKit itself not counted";
    QTest::newRow("an object of ours made in a call from WebKit")
        << QStringList{"webkit-cache.txt", "object-made-in-webkit-call.txt"} << true << "LumoBridge::onLoadFinished";
    QTest::newRow("Qt memory under WebKit") << QStringList{"qt-leak.txt"} << true << "libQt5Core";
    QTest::newRow("a child server's use after free") << QStringList{"child-server-use-after-free.txt"} << true
                                                     << "heap-use-after-free";
    QTest::newRow("undefined behaviour") << QStringList{"undefined-behaviour.txt"} << true << "left shift of negative value";
}

void tst_SanReports::reportsJudged()
{
    QFETCH(QStringList, reports);
    QFETCH(bool, fails);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    int pid = 100;
    for (const QString& name : qAsConst(reports))
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/sanitizer/") + name, dir.filePath(QStringLiteral("asan.%1").arg(++pid))));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                     QStringLiteral(". '" TESSIL_SOURCE_DIR "/scripts/lib/sanreports.sh'; san_check_reports \"$1\""),
                                     QStringLiteral("bash"), dir.path()});
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAll());
    QCOMPARE(p.exitCode() != 0, fails);
    QVERIFY2(out.contains(shown), qPrintable(out));
}

// A suppression matches any frame of a leak's stack (function, file or module): none may match a
// frame of a leak of our own, whatever called the code that made it.
void tst_SanReports::suppressionsMatchNoObjectOfOurs()
{
    QFile supp(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/lsan.supp"));
    QVERIFY(supp.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList patterns;
    for (const QByteArray& line : supp.readAll().split('\n')) {
        if (line.startsWith("leak:"))
            patterns.append(QString::fromUtf8(line.mid(5)).trimmed());
    }
    QVERIFY(!patterns.isEmpty());
    QFile report(QStringLiteral(TEST_DATA_DIR "/sanitizer/object-made-in-webkit-call.txt"));
    QVERIFY(report.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList frames = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^ +#[0-9]")));
    QVERIFY(frames.size() == 3);
    // Frame 0 is the sanitizer's own allocator, which every leak has.
    for (const QString& frame : frames.mid(1)) {
        for (const QString& pattern : qAsConst(patterns))
            QVERIFY2(!frame.contains(pattern), qPrintable(pattern + QStringLiteral(" matches ") + frame));
    }
}

QTEST_GUILESS_MAIN(tst_SanReports)
#include "tst_sanreports.moc"

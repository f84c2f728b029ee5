#include "renewal/renewal.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestRenewalNames : public QObject
{
    Q_OBJECT
private slots:
    void getName_data();
    void getName();
    void parseName_data();
    void parseName();
    void examineVersion_data();
    void examineVersion();
    void examineArchive_data();
    void examineArchive();
    void examineOS_data();
    void examineOS();
    void runTime_data();
    void runTime();
    void runTimeMessage();
    void versionIni();
    void versionIniMissing();
    void versionIniUtf8();
    void findArchive();
    void bufferArchive();
    void logFile();
    void logWithoutFile();
    void lifeCycle();

private:
    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void TestRenewalNames::getName_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "574" << "i686" << "tbz2" << "velt-574-i686.tbz2";
    QTest::newRow("qt48 marker") << "574.qt48" << "i686" << "tbz2" << "velt-574.qt48-i686.tbz2";
    QTest::newRow("empty revision") << "" << "x86_64" << "zip" << "velt--x86_64.zip";
    QTest::newRow("win32") << "1" << "win32" << "zip" << "velt-1-win32.zip";
}

void TestRenewalNames::getName()
{
    QFETCH(QString, revision);
    QFETCH(QString, prefix);
    QFETCH(QString, extension);
    QFETCH(QString, name);
    Renewal r;
    QCOMPARE(r.getName(revision, prefix, extension), name);
    QCOMPARE(r.returnPrefixOS(), QStringLiteral("i686"));
    QCOMPARE(r.returnExpantionOS(), QStringLiteral("tbz2"));
}

void TestRenewalNames::parseName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("valid");
    QTest::newRow("i686 tbz2") << "velt-574-i686.tbz2" << "574" << "i686" << true;
    QTest::newRow("win32 tbz2") << "velt-574-win32.tbz2" << "574" << "win32" << true;
    QTest::newRow("x86_64 zip") << "velt-574-x86_64.zip" << "574" << "x86_64" << true;
    QTest::newRow("capital product") << "Velt-574-i686.tbz2" << "574" << "i686" << false;
    QTest::newRow("unknown prefix") << "velt-574-i386.tbz2" << "574" << "i386" << false;
    QTest::newRow("unknown extension") << "velt-574-i686.tar" << "574" << "i686" << false;
    QTest::newRow("capital extension") << "velt-574-i686.TBZ2" << "574" << "i686" << false;
    QTest::newRow("empty revision") << "velt--i686.tbz2" << "" << "i686" << true;
    QTest::newRow("extra dotted field ignored") << "velt-574-i686.tbz2.part" << "574" << "i686" << true;
    QTest::newRow("hyphen in revision") << "velt-5-7-i686.tbz2" << "5" << "7" << false;
    QTest::newRow("qt48 marker") << "velt-574.qt48-i686.tbz2" << "574.qt48" << "i686" << true;
    QTest::newRow("no fields") << "velt" << "" << "" << false;
    QTest::newRow("no extension") << "velt-574-i686" << "574" << "i686" << false;
    QTest::newRow("empty") << "" << "" << "" << false;
}

void TestRenewalNames::parseName()
{
    QFETCH(QString, name);
    QFETCH(QString, revision);
    QFETCH(QString, prefix);
    QFETCH(bool, valid);
    Renewal r;
    QCOMPARE(r.returnRevision(name), revision);
    QCOMPARE(r.returnPrefix(name), prefix);
    QCOMPARE(r.examineName(name), valid);
}

void TestRenewalNames::examineVersion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("result");
    QTest::newRow("match") << "velt-574-i686.tbz2" << "574" << true;
    QTest::newRow("other revision") << "velt-574-i686.tbz2" << "575" << false;
    QTest::newRow("empty revision") << "velt--i686.tbz2" << "" << true;
    QTest::newRow("bad name") << "velt-574-i386.tbz2" << "574" << false;
    QTest::newRow("case") << "velt-574a-i686.tbz2" << "574A" << false;
}

void TestRenewalNames::examineVersion()
{
    QFETCH(QString, name);
    QFETCH(QString, revision);
    QFETCH(bool, result);
    Renewal r;
    QCOMPARE(r.examineVersion(name, revision), result);
}

void TestRenewalNames::examineArchive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("result");
    QTest::newRow("match") << "velt-574-i686.tbz2" << "574" << "i686" << "tbz2" << true;
    QTest::newRow("unknown prefix matches when asked for") << "velt-574-arm.tar" << "574" << "arm" << "tar" << true;
    QTest::newRow("other prefix") << "velt-574-i686.tbz2" << "574" << "x86_64" << "tbz2" << false;
    QTest::newRow("other extension") << "velt-574-i686.tbz2" << "574" << "i686" << "zip" << false;
    QTest::newRow("other revision") << "velt-574-i686.tbz2" << "57" << "i686" << "tbz2" << false;
    QTest::newRow("other product") << "vel-574-i686.tbz2" << "574" << "i686" << "tbz2" << false;
}

void TestRenewalNames::examineArchive()
{
    QFETCH(QString, name);
    QFETCH(QString, revision);
    QFETCH(QString, prefix);
    QFETCH(QString, extension);
    QFETCH(bool, result);
    Renewal r;
    QCOMPARE(r.examineArchive(name, revision, prefix, extension), result);
}

void TestRenewalNames::examineOS_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("color");
    QTest::newRow("x86_64") << "velt-1-x86_64.tbz2" << QColor(192, 255, 255, 255);
    QTest::newRow("i686") << "velt-1-i686.zip" << QColor(255, 192, 255, 255);
    QTest::newRow("win32") << "velt-1-win32.zip" << QColor(255, 255, 192, 255);
    QTest::newRow("arm") << "velt-1-arm.tbz2" << QColor(255, 0, 0, 255);
    QTest::newRow("garbage") << "nothing" << QColor(255, 0, 0, 255);
}

void TestRenewalNames::examineOS()
{
    QFETCH(QString, name);
    QFETCH(QColor, color);
    Renewal r;
    QCOMPARE(r.examineOS(name), color);
    QCOMPARE(r.examineOS(name).alpha(), 255);
}

void TestRenewalNames::runTime_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("qt");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain on 4.7") << "574" << "4.7.4" << true;
    QTest::newRow("plain on 5.15") << "574" << "5.15.8" << true;
    QTest::newRow("qt48 on 4.7") << "574.qt48" << "4.7.4" << false;
    QTest::newRow("qt48 on 4.8.5") << "574.qt48" << "4.8.5" << true;
    QTest::newRow("qt48 on 5.15") << "574.qt48" << "5.15.8" << false;
    QTest::newRow("any char before qt48") << "574-qt48" << "5.15.8" << false;
    QTest::newRow("qt48 not at end") << "574.qt48.1" << "5.15.8" << true;
    QTest::newRow("qt48 alone has no char before") << "qt48" << "5.15.8" << true;
    QTest::newRow("case sensitive") << "574.QT48" << "5.15.8" << true;
    QTest::newRow("4x8 counts as 4.8") << "574.qt48" << "4x8" << true;
}

void TestRenewalNames::runTime()
{
    QFETCH(QString, revision);
    QFETCH(QString, qt);
    QFETCH(bool, ok);
    QCOMPARE(Renewal::runTimeQtCompatible(revision, qt), ok);
}

// This build runs on Qt 5, so a ".qt48" archive is refused with the full text.
void TestRenewalNames::runTimeMessage()
{
    Renewal r;
    QString error = QStringLiteral("untouched");
    QVERIFY(r.examineRunTimeQtVersion(QStringLiteral("574"), false, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(!r.examineRunTimeQtVersion(QStringLiteral("574.qt48"), false, &error));
    const QString expected =
        QStringLiteral("You try update VELT to version 574.qt48.\nVersion of runtime Qt libraries in your system (")
        + QString::fromLatin1(qVersion())
        + QStringLiteral(") is incompatible with this updates.\nYou should update libraries to version 4.8.5 or "
                         "higher.\nThis can be done by using documentation of the operating system which you are using.");
    QCOMPARE(error, expected);
    QVERIFY(!r.examineRunTimeQtVersion(QStringLiteral("574.qt48"), false, nullptr));
}

void TestRenewalNames::versionIni()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    Renewal r;
    QVERIFY(r.putToVersionINI(QStringLiteral("revision"), QStringLiteral("574"), tmp.path()));
    QCOMPARE(r.getFromVersionINI(QStringLiteral("revision"), QString(), tmp.path()), QStringLiteral("574"));
    QSettings check(tmp.path() + QStringLiteral("/version.ini"), QSettings::IniFormat);
    QCOMPARE(check.value(QStringLiteral("Base/revision")).toString(), QStringLiteral("574"));
    QVERIFY(readAll(tmp.path() + QStringLiteral("/version.ini")).contains("[Base]"));

    QVERIFY(r.putToVersionINI(QStringLiteral("revision"), QStringLiteral("575.qt48"), tmp.path()));
    QCOMPARE(r.getFromVersionINI(QStringLiteral("revision"), QString(), tmp.path()), QStringLiteral("575.qt48"));
    QCOMPARE(r.getFromVersionINI(QStringLiteral("other"), QStringLiteral("dflt"), tmp.path()), QStringLiteral("dflt"));
}

void TestRenewalNames::versionIniMissing()
{
    QTemporaryDir tmp;
    Renewal r;
    QVERIFY(r.getFromVersionINI(QStringLiteral("revision"), QString(), tmp.path()).isEmpty());
    QCOMPARE(r.getFromVersionINI(QStringLiteral("revision"), QStringLiteral("x"), tmp.path() + "/nope"),
             QStringLiteral("x"));
    // A key in another group is not the installed revision.
    QFile f(tmp.path() + QStringLiteral("/version.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Other]\nrevision=9\n");
    f.close();
    QVERIFY(r.getFromVersionINI(QStringLiteral("revision"), QString(), tmp.path()).isEmpty());
}

void TestRenewalNames::versionIniUtf8()
{
    QTemporaryDir tmp;
    QFile f(tmp.path() + QStringLiteral("/version.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Base]\nrevision=574-\xd0\xb1\n");
    f.close();
    Renewal r;
    QCOMPARE(r.getFromVersionINI(QStringLiteral("revision"), QString(), tmp.path()),
             QStringLiteral("574-") + QChar(0x0431));
}

void TestRenewalNames::findArchive()
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    QFile f(dir.filePath(QStringLiteral("velt-574-i686.tbz2")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(dir.mkdir(QStringLiteral("velt-575-i686.tbz2")));
    QFile hidden(dir.filePath(QStringLiteral(".velt-576-i686.tbz2")));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    hidden.close();

    Renewal r;
    QVERIFY(r.findArchive(tmp.path(), QStringLiteral("velt-574-i686.tbz2")));
    QVERIFY(!r.findArchive(tmp.path(), QStringLiteral("VELT-574-i686.tbz2")));
    QVERIFY(!r.findArchive(tmp.path(), QStringLiteral("velt-575-i686.tbz2")));  // a folder
    QVERIFY(!r.findArchive(tmp.path(), QStringLiteral(".velt-576-i686.tbz2")));
    QVERIFY(!r.findArchive(tmp.path(), QStringLiteral("../velt-574-i686.tbz2")));
    QVERIFY(!r.findArchive(tmp.path() + QStringLiteral("/missing"), QStringLiteral("velt-574-i686.tbz2")));
}

void TestRenewalNames::bufferArchive()
{
    QTemporaryDir tmp;
    QByteArray content;
    for (int i = 0; i < 70000; ++i)
        content.append(char(i * 7));
    QFile f(tmp.path() + QStringLiteral("/velt-1-i686.tbz2"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    Renewal r;
    QCOMPARE(r.getBufferArchive(tmp.path() + QLatin1Char('/'), QStringLiteral("velt-1-i686.tbz2")), content);
    // No separator is added between folder and name.
    QVERIFY(r.getBufferArchive(tmp.path(), QStringLiteral("velt-1-i686.tbz2")).isEmpty());
    QVERIFY(r.getBufferArchive(tmp.path() + QLatin1Char('/'), QStringLiteral("missing")).isEmpty());
}

void TestRenewalNames::logFile()
{
    QTemporaryDir tmp;
    Logs logs;
    QVERIFY(logs.folder.isEmpty());
    QVERIFY(logs.fileName.isEmpty());
    logs.folder = tmp.path() + QStringLiteral("/log");  // created on first use
    logs.fileName = QStringLiteral("log-2024-01-02-030405");
    QVERIFY(logs.appendLog(QStringLiteral("first")));
    QVERIFY(logs.appendLog(QStringLiteral("второй\nline")));
    QCOMPARE(readAll(logs.folder + QLatin1Char('/') + logs.fileName),
             QByteArray("\nfirst\n\xd0\xb2\xd1\x82\xd0\xbe\xd1\x80\xd0\xbe\xd0\xb9\nline"));

    Logs deep;
    deep.folder = tmp.path() + QStringLiteral("/a/b");  // one level only
    deep.fileName = QStringLiteral("x");
    QVERIFY(!deep.appendLog(QStringLiteral("lost")));
}

void TestRenewalNames::logWithoutFile()
{
    Logs logs;
    QVERIFY(!logs.appendLog(QStringLiteral("only the debug output")));
}

void TestRenewalNames::lifeCycle()
{
    Renewal r;
    QVERIFY(r.revision.isEmpty());
    QVERIFY(r.logs);
    QVERIFY(r.logs->folder.isEmpty());
    QVERIFY(r.timerUpdate && r.timerQuestionUpdate);
    QCOMPARE(r.timerUpdate->parent(), &r);
    QVERIFY(!r.timerUpdate->isActive());
    QVERIFY(!r.timerQuestionUpdate->isActive());
    QCOMPARE(r.translatorRenewal->parent(), &r);
    QCOMPARE(r.translatorQt->parent(), &r);
    QCOMPARE(QString::fromLatin1(r.metaObject()->className()), QStringLiteral("Renewal"));
    QCOMPARE(r.sudoProgram(), QStringLiteral("sudo"));
    QCOMPARE(r.initScript(), QStringLiteral("/etc/init.d/keldrundaemon"));
    QCOMPARE(r.updaterPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/../Updates/VeltUpdater"));
}

QTEST_GUILESS_MAIN(TestRenewalNames)
#include "tst_renewalnames.moc"

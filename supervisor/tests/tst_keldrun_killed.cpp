// The supervisor killed in the middle of its work, then started again: what it keeps on disk is
// whole. Keldrun runs under a file size limit that a big scheme passes, so the kernel ends it with
// SIGXFSZ in the middle of writing the scheme file.

#include "keldruntest.h"

#include "testsupport/builders.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/testdb.h"

#include <QtTest>

using namespace KeldrunTest;

class tst_KeldrunKilled : public QObject
{
    Q_OBJECT

private slots:
    void schemeSaveCutOff();

private:
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
};

void tst_KeldrunKilled::schemeSaveCutOff()
{
    TlsFiles tls;
    QVERIFY2(tls.make(), qPrintable(tls.error));
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    QVERIFY(TestBuild::addUser(tdb.db(), "root", "r", true) > 0);
    QTemporaryDir tmp;
    KeldrunRig rig;
    QVERIFY(rig.prepare(tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR), {{"Profilekeep", "Profilekeep1"}}));
    {
        // Only the scheme matters here: the server is not started.
        QSettings s(rig.dir + "/Settings/Profilekeep1.ini", QSettings::IniFormat);
        s.setValue("Keldrun/Enabled", "False");
    }
    QVERIFY(tls.install(rig.dir));
    const QString schemePath = rig.dir + "/Settings/shema.conf";
    const QByteArray stored = readFile(schemePath);
    QCOMPARE(stored, QByteArray("Profilekeep Profilekeep1 0 0 100 50 0 0"));

    const int limit = 65536;
    rig.launcher = QStringList{"prlimit", QStringLiteral("--fsize=%1").arg(limit), "--"};
    QVERIFY(rig.start());
    GatewayClient panel;
    QVERIFY(panel.connectTo(rig.port, tls.caList()));
    QVERIFY(panel.login("root", "r", true));
    const QString hub = QSettings(rig.dir + "/Settings/keldrun.ini", QSettings::IniFormat)
                            .value("Base/AdminServerName")
                            .toString();
    const QByteArray request = stream11([&](QDataStream& s) {
        const quint16 count = 3000; // about 100 KiB of scheme lines
        s << hub.toUtf8() << count;
        for (int i = 0; i < count; ++i)
            s << QByteArray("Profilekeep") << QByteArray("P") + QByteArray::number(i) << QRect(0, 0, 100, 50) << QPoint()
              << quint16(0);
        s << quint16(0);
    });
    panel.send("Save_shema", "", request);
    QTRY_COMPARE_WITH_TIMEOUT(rig.process.state(), QProcess::NotRunning, TestTime::deadline(30000));
    QCOMPARE(rig.process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(readFile(schemePath), stored);

    // Started again, it shows the scheme it had.
    rig.launcher.clear();
    QVERIFY(rig.start());
    GatewayClient again;
    QVERIFY(again.connectTo(rig.port, tls.caList()));
    QVERIFY(again.login("root", "r", true));
    again.send("Load_shema");
    QVERIFY(again.waitFor("Shema", TestTime::deadline(20000)));
    QDataStream in(again.last("Shema").data);
    in.setVersion(QDataStream::Qt_4_5);
    qint16 count = 0;
    qint16 number = 0;
    QByteArray program, bus;
    in >> count >> number >> program >> bus;
    QCOMPARE(count, qint16(1));
    QCOMPARE(bus, QByteArray("Profilekeep1"));
    rig.stop();
}

QTEST_MAIN(tst_KeldrunKilled)
#include "tst_keldrun_killed.moc"

#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstring>

// The programs a test starts end with the test: at its teardown, when a time limit kills it and
// when it is terminated. The test starts itself as the "victim", a test that starts a shell with
// two children of its own (as the supervisor starts its servers), and ends the victim.

namespace {

// Live (not zombie) processes of a process group, from /proc.
int groupMembers(pid_t group)
{
    int count = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid pgrp ...: comm may hold spaces and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toInt() == group)
            ++count;
    }
    return count;
}

// The victim: prints the shell's group id, then either holds on to it or, told on its standard
// input, drops it and waits.
int runVictim(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool drop = argc > 2 && std::strcmp(argv[2], "drop") == 0;
    auto* shell = new TestProcess;
    shell->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 600 & sleep 600 & echo ready; wait")});
    if (!shell->waitForStarted(60000) || !shell->waitForReadyRead(60000))
        return 2;
    std::printf("%lld\n", shell->processId());
    std::fflush(stdout);
    if (drop) {
        // Once the test has seen the group whole.
        while (std::getchar() != '\n') {
        }
        delete shell;
        std::printf("dropped\n");
        std::fflush(stdout);
    }
    for (;;)
        QThread::sleep(1);
}

} // namespace

class TestTestProcess : public QObject
{
    Q_OBJECT

private slots:
    void childrenEndWithTheTest_data();
    void childrenEndWithTheTest();
    void teardownStopsTheProgramAsASignalDoes();
};

void TestTestProcess::childrenEndWithTheTest_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signal");
    QTest::newRow("killed by a time limit") << QStringLiteral("hold") << int(SIGKILL);
    QTest::newRow("terminated") << QStringLiteral("hold") << int(SIGTERM);
    QTest::newRow("teardown while the test runs on") << QStringLiteral("drop") << 0;
}

void TestTestProcess::childrenEndWithTheTest()
{
    QFETCH(QString, mode);
    QFETCH(int, signal);

    // A TestProcess itself, so that a failed row leaves no victim behind.
    TestProcess victim;
    victim.setProcessChannelMode(QProcess::SeparateChannels);
    victim.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--victim"), mode});
    QVERIFY(victim.waitForStarted(60000));
    QTRY_VERIFY_WITH_TIMEOUT(victim.canReadLine(), 60000);
    const pid_t group = victim.readLine().trimmed().toInt();
    QVERIFY(group > 0);
    // The shell and its two children.
    QTRY_COMPARE_WITH_TIMEOUT(groupMembers(group), 3, 60000);

    if (signal != 0) {
        QCOMPARE(::kill(static_cast<pid_t>(victim.processId()), signal), 0);
        QVERIFY(victim.waitForFinished(60000));
    } else {
        victim.write("drop\n");
        QTRY_VERIFY_WITH_TIMEOUT(victim.canReadLine(), 60000);
        QCOMPARE(victim.readLine().trimmed(), QByteArray("dropped"));
        QCOMPARE(victim.state(), QProcess::Running);
    }
    QTRY_COMPARE_WITH_TIMEOUT(groupMembers(group), 0, 60000);

    victim.kill();
    victim.waitForFinished(60000);
}

// A program left running at teardown gets SIGTERM first and ends on its own (and writes its
// sanitizer leak report, which a killed one never does).
void TestTestProcess::teardownStopsTheProgramAsASignalDoes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stopped = dir.filePath(QStringLiteral("stopped"));
    auto* program = new TestProcess;
    program->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("trap 'echo stopped > \"$0\"; exit 0' TERM; echo ready; while :; do sleep 0.1; done"),
                    stopped});
    QVERIFY(program->waitForStarted(TestTime::deadline(10000)));
    QVERIFY(program->waitForReadyRead(TestTime::deadline(10000)));
    delete program;
    QVERIFY(QFile::exists(stopped));
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--victim") == 0)
        return runVictim(argc, argv);
    QCoreApplication app(argc, argv);
    TestTestProcess t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_testprocess.moc"

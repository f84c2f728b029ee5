// The per-user private folder: made 0700 when missing; a link, another mode or a plain file in
// its place refused; files in it created only when new, never through a link; the files a killed
// process kept for its session removed at the next start.
#include "common/privatefolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Each row builds its scene in its own QTemporaryDir, which is deleted again at the end of the
// slot, so a row never sees what another left behind.
class TestPrivateFolder : public QObject
{
    Q_OBJECT

private slots:
    void folder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("missing: made") << "missing" << true;
        QTest::newRow("own folder 0700") << "private" << true;
        QTest::newRow("own folder 0755") << "open" << false;
        QTest::newRow("link to an own private folder") << "link" << false;
        QTest::newRow("plain file") << "file" << false;
    }
    void folder()
    {
        QFETCH(QString, setup);
        QFETCH(bool, accepted);
        QTemporaryDir base;
        const QString path = base.filePath(QStringLiteral("Quorbalin-test"));
        const QByteArray native = QFile::encodeName(path);
        if (setup == QLatin1String("private") || setup == QLatin1String("open"))
            QCOMPARE(mkdir(native.constData(), setup == QLatin1String("private") ? 0700 : 0755), 0);
        // mkdir's mode is reduced by the umask: under 077 the 0755 would come out as 0700 and the
        // folder would count as private. chmod ignores the umask and sets the mode exactly.
        if (setup == QLatin1String("open"))
            QCOMPARE(chmod(native.constData(), 0755), 0);
        if (setup == QLatin1String("link")) {
            // The target would pass on its own, being an own folder with 0700, so a refusal can
            // only be due to the link.
            const QString target = base.filePath(QStringLiteral("target"));
            QCOMPARE(mkdir(QFile::encodeName(target).constData(), 0700), 0);
            QVERIFY(QFile::link(target, path));
        }
        if (setup == QLatin1String("file")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QString error;
        QCOMPARE(PrivateFolder::ensure(path, &error), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        if (accepted) {
            struct stat st;
            // lstat does not follow links, so this is the mode of the entry at path itself.
            QCOMPARE(lstat(native.constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0700);
        }
    }

    void exclusiveFile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("created");
        QTest::newRow("new file") << "none" << true;
        QTest::newRow("file already there") << "file" << false;
        QTest::newRow("link to elsewhere") << "link" << false;
        // A plain O_CREAT open follows a dangling link and creates its target; creation that
        // insists on a new name refuses instead.
        QTest::newRow("dangling link") << "dangling" << false;
    }
    void exclusiveFile()
    {
        QFETCH(QString, setup);
        QFETCH(bool, created);
        QTemporaryDir base;
        const QString path = base.filePath(QStringLiteral("out.py"));
        const QString elsewhere = base.filePath(QStringLiteral("victim"));
        if (setup == QLatin1String("file") || setup == QLatin1String("link")) {
            // For the link row the content goes into the link's target, so a write through the
            // link would show up as a change there.
            QFile f(setup == QLatin1String("file") ? path : elsewhere);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        if (setup == QLatin1String("link") || setup == QLatin1String("dangling"))
            QVERIFY(QFile::link(elsewhere, path));
        QFile file;
        QString error;
        QCOMPARE(PrivateFolder::createExclusive(file, path, &error), created);
        if (created) {
            file.write("script");
            file.close();
            // Qt's permission flags use one hex digit per class of user, so 0x0077 covers group
            // and others: neither may have any access.
            QCOMPARE(int(QFile(path).permissions() & 0x0077), 0);
        } else {
            QVERIFY(!error.isEmpty());
        }
        // What stood there is untouched.
        if (setup == QLatin1String("link") || setup == QLatin1String("file")) {
            QFile f(setup == QLatin1String("file") ? path : elsewhere);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("kept"));
        }
        if (setup == QLatin1String("dangling"))
            QVERIFY(!QFile::exists(elsewhere));
    }

    // A process's session files, kept and not removed when it was killed, go when the next list is
    // made on their folder; a file of another folder its list names stays, and so do the files of
    // a process still running.
    void killedSessionsFilesGo()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("private"));
        QVERIFY(PrivateFolder::ensure(folder));
        const QString kept = folder + QStringLiteral("/picture.jpg");
        const QString other = dir.filePath(QStringLiteral("elsewhere.txt"));
        const QString mine = folder + QStringLiteral("/mine.wav");
        for (const QString& path : {kept, other, mine}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        // This list belongs to the living test process, so mine must outlast both lists made after
        // it, the child's and next.
        PrivateFolder::SessionFiles running(folder);
        running.keep(mine);
        const pid_t child = fork();
        if (child == 0) {
            PrivateFolder::SessionFiles files(folder);
            // The SIGKILL below cannot be handled, so no destructor runs in the child: the files
            // it kept stay on disk, and its copy of dir does not delete the folder it shares with
            // the parent.
            files.keep(kept);
            files.keep(other);
            ::kill(getpid(), SIGKILL);
            _exit(1);
        }
        QVERIFY(child > 0);
        int status = 0;
        // Waiting also reaps the child; an unreaped one would keep its process id as a zombie.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(QFile::exists(kept));

        // Constructing the list is enough to clean up; nothing is called on it.
        PrivateFolder::SessionFiles next(folder);
        QVERIFY(!QFile::exists(kept));
        QVERIFY(QFile::exists(other));
        QVERIFY(QFile::exists(mine));
        // The list of the running process still does its work after next has cleaned the folder.
        QCOMPARE(running.removeAll(), QStringList());
        QVERIFY(!QFile::exists(mine));
    }

    void userPath()
    {
        // For user id 1000 the path ends in /Quorbalin-1000, which keeps the folders of different
        // users apart.
        QVERIFY(PrivateFolder::userTempPath(QStringLiteral("Quorbalin"))
                    .endsWith(QStringLiteral("/Quorbalin-") + QString::number(getuid())));
    }
};

QTEST_MAIN(TestPrivateFolder)
#include "tst_privatefolder.moc"

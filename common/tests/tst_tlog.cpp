/*
 * These tests drive TLog through real files in temporary folders and through the process's own
 * stderr. A test makes a log, usually turns it on with Enabled(true), writes with Message() or
 * Data(), then reads the day's file back through readLog() and often removes the dated opening
 * with body(). StderrCapture swaps descriptor 2 for a temporary file, so the echo can be compared
 * on its own; take() has to come before the captured bytes are used. The later tests cover the
 * limits on days and bytes and the buffered mode, where entries reach the file only when something
 * pushes them out.
 */
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

// Captures what the log echoes to stderr while it is alive.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Text already waiting in the stream goes to the real stderr before the switch, so it
        // can't show up in the capture.
        std::fflush(stderr);
        saved = dup(2);
        file = std::tmpfile();
        // Redirecting the descriptor rather than the stream also catches code that writes straight
        // to descriptor 2.
        dup2(fileno(file), 2);
    }
    // A failed QCOMPARE or QVERIFY returns from the test early, possibly before take(); the
    // destructor then still gives the process its stderr back.
    ~StderrCapture() { restore(); }
    // Ends the capture and returns its bytes. Call it once per object: it closes the file, so
    // there is nothing left to read afterwards.
    QByteArray take()
    {
        restore();
        // Descriptor 2 and the file share one offset, which stands after the last byte written;
        // without the rewind the read would start at the end.
        std::rewind(file);
        QByteArray out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
            out.append(buf, int(n));
        std::fclose(file);
        file = nullptr;
        return out;
    }

private:
    // Can run twice, from take() and again from the destructor: saved becomes -1 the first time,
    // and the second call does nothing.
    void restore()
    {
        if (saved >= 0) {
            // Flushed while descriptor 2 still leads to the temporary file, so that buffered text
            // ends up in the capture and not on the real stderr.
            std::fflush(stderr);
            dup2(saved, 2);
            close(saved);
            saved = -1;
        }
    }
    // Duplicate of the original stderr, owned here; -1 means it has been put back.
    int saved = -1;
    FILE* file = nullptr;
};

class TstTLog : public QObject
{
    Q_OBJECT

    QByteArray readLog(const TLog& log)
    {
        // A file that can't be opened gives an empty array, which body() then reports as a bad
        // opening instead of letting a comparison pass.
        QFile f(log.getFilePath(QDate::currentDate()));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }

    // Strips the "\n\n-----\nstamp\n" opening, checking its shape.
    QByteArray body(const QByteArray& entry)
    {
        // The opening is 77 characters: two breaks, 50 dashes, a break, a 23-character stamp with
        // milliseconds, and a break.
        static const QRegularExpression re(QStringLiteral(
            "^\\n\\n-{50}\\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\n"));
        // Latin-1 turns each byte into exactly one QChar, so the matched length in characters is
        // also the byte offset for mid(). With UTF-8 the two could differ.
        const QString text = QString::fromLatin1(entry);
        const auto m = re.match(text);
        // The marker makes the caller's comparison fail and shows the raw entry in the failure
        // text.
        if (!m.hasMatch())
            return QByteArray("<bad opening>") + entry;
        return entry.mid(m.capturedLength());
    }

private slots:
    void paths()
    {
        TLog log(QStringLiteral("relative/dir"));
        QVERIFY(QDir::isAbsolutePath(log.dirPath()));
        QCOMPARE(log.getFilePath(QDate(2024, 3, 7)), log.dirPath() + QStringLiteral("/2024-03-07.txt"));
        QCOMPARE(TLog::getDirPathDefault(QStringLiteral("Archive")),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Logs/Log_Archive"));
        // Compared as a whole literal, so a change to the returned version has to be made here
        // too.
        QCOMPARE(getTessilVersion(), QStringLiteral("5.4.574:c665e0a46fa2"));
    }

    void message_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("fileBody");
        QTest::addColumn<QByteArray>("err");
        // A break is added only when the text doesn't end in one: "hello" gains it, while "hi\n"
        // in the next row stays as it is.
        QTest::newRow("no final break") << QStringLiteral("hello") << QByteArray("hello\n") << QByteArray("hello\n");
        QTest::newRow("final break kept") << QStringLiteral("hi\n") << QByteArray("hi\n") << QByteArray("hi\n");
        // Used as a printf format, this text would read arguments that aren't there; it has to
        // come out unchanged in both places.
        QTest::newRow("format chars verbatim") << QStringLiteral("%s %d %n") << QByteArray("%s %d %n\n")
                                               << QByteArray("%s %d %n\n");
    }
    void message()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, fileBody);
        QFETCH(QByteArray, err);
        QTemporaryDir dir;
        // Neither "sub" nor "deeper" exists yet, so the log has to create both levels.
        TLog log(dir.path() + QStringLiteral("/sub/deeper"));
        log.Enabled(true);
        QVERIFY(log.isEnabled());
        StderrCapture cap;
        log.Message(text);
        // The echo is the text alone; the dated opening goes to the file only.
        QCOMPARE(cap.take(), err);
        QCOMPARE(body(readLog(log)), fileBody);
    }

    void offWritesNothing()
    {
        QTemporaryDir dir;
        TLog log(dir.path());
        // A new log starts off. This message must not even create the day's file.
        log.Message(QStringLiteral("before"));
        QVERIFY(!QFile::exists(log.getFilePath(QDate::currentDate())));
        log.Enabled(true);
        log.Message(QStringLiteral("one"));
        log.Enabled(false);
        // Muted text is dropped, not held back: turning the log on again doesn't bring it into the
        // file.
        log.Message(QStringLiteral("muted"));
        log.Enabled(true);
        log.Message(QStringLiteral("two"));
        const QByteArray all = readLog(log);
        QVERIFY(all.contains("one\n"));
        QVERIFY(all.contains("two\n"));
        QVERIFY(!all.contains("muted"));
        QVERIFY(!all.contains("before"));
    }

    void unwritableFolderTurnsLogOff()
    {
        QTemporaryDir dir;
        // A path below a plain file can't become a folder whoever runs the test, whereas
        // permission bits wouldn't stop root.
        QFile blocker(dir.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TLog log(blocker.fileName() + QStringLiteral("/logs"));
        // The complaint is written during Enabled(true), so the capture has to start before it.
        StderrCapture cap;
        log.Enabled(true);
        const QByteArray err = cap.take();
        // Enabled(true) is a request that can fail, and isEnabled() tells the outcome.
        QVERIFY(!log.isEnabled());
        QVERIFY2(err.startsWith("Cann't make dir "), err.constData());
        QVERIFY(err.endsWith(". Log is off.\n"));
    }

    void dump_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("lines");
        // The hex column is 48 wide, three characters for each of 16 bytes. One byte, as in "51 ",
        // leaves 45 to pad; two bytes leave 42. Empty data gives a break and 45 spaces.
        const QByteArray pad45(45, ' ');
        QTest::newRow("empty") << QByteArray() << QByteArray("\n" + pad45);
        QTest::newRow("17 bytes")
            << QByteArray("ABCDEFGHIJKLMNOPQ")
            << QByteArray("\n41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n51 " + pad45 + "Q");
        // The hex part keeps 0d 0a, but the text part holds a NUL for each. The explicit length is
        // needed because a QByteArray built from "\0\0" alone would be empty.
        QTest::newRow("cr lf become nul")
            << QByteArray("\r\n", 2)
            << QByteArray("\n0d 0a " + QByteArray(42, ' ') + QByteArray("\0\0", 2));
    }
    void dump()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, lines);
        QTemporaryDir dir;
        TLog log(dir.path());
        log.Enabled(true);
        StderrCapture cap;
        // The last argument picks the direction line: true gives "Received", false "Sended".
        log.Data(QStringLiteral("Packet from 1.2.3.4"), data, true);
        const QByteArray err = cap.take();
        QCOMPARE(body(readLog(log)), QByteArray("Packet from 1.2.3.4\nReceived\n") + lines);
        // The echo replaces the title and direction with "Data: \r\n"; the dump lines are the same
        // bytes as in the file.
        QCOMPARE(err, QByteArray("Data: \r\n") + lines);
    }

    void sendedTitle()
    {
        QTemporaryDir dir;
        TLog log(dir.path());
        log.Enabled(true);
        StderrCapture cap;
        log.Data(QStringLiteral("t"), QByteArray("\x01", 1), false);
        // The result is ignored; the call just ends the capture.
        cap.take();
        QVERIFY(body(readLog(log)).startsWith("t\nSended\n\n01 "));
    }

    // Buffered, entries wait in memory; each path out writes every one of them, in order.
    // Days past the kept ones go when the log opens its day's file, oldest first, each with a line.
    void keepsDays()
    {
        QTemporaryDir dir;
        const QDate today = QDate::currentDate();
        // Makes files for yesterday back to five days ago. With three days kept, today included,
        // the files 1 and 2 days old stay and those 3, 4 and 5 days old go.
        for (int back = 1; back <= 5; ++back) {
            QFile f(dir.filePath(today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old entry\n");
        }
        // Its name isn't a date, so the clean-up must leave it alone.
        QFile other(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        TLog log(dir.path());
        log.setLimits(3, 0);
        StderrCapture cap;
        log.Enabled(true);
        log.flushEntries();
        cap.take();
        QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        const QString day = QStringLiteral("yyyy-MM-dd");
        QCOMPARE(left, QStringList({today.addDays(-2).toString(day) + QStringLiteral(".txt"),
                                    today.addDays(-1).toString(day) + QStringLiteral(".txt"),
                                    today.toString(day) + QStringLiteral(".txt"), QStringLiteral("notes.txt")}));
        const QByteArray text = readLog(log);
        // indexOf() gives -1 for a missing line, and the opening keeps a real one from standing at
        // 0, so "oldest > 0" proves it is there. The rising positions prove the order.
        const int oldest = text.indexOf(today.addDays(-5).toString(day).toUtf8() + ".txt removed");
        const int next = text.indexOf(today.addDays(-4).toString(day).toUtf8() + ".txt removed");
        const int last = text.indexOf(today.addDays(-3).toString(day).toUtf8() + ".txt removed");
        QVERIFY2(oldest > 0 && next > oldest && last > next, text.constData());
    }

    // A day's log past its bytes drops its oldest part, with a line, and keeps the newest entries.
    void boundsBytesADay_data()
    {
        QTest::addColumn<bool>("buffered");
        QTest::newRow("each entry at once") << false;
        QTest::newRow("entries in batches") << true;
    }
    void boundsBytesADay()
    {
        QFETCH(bool, buffered);
        QTemporaryDir dir;
        TLog log(dir.path());
        constexpr qint64 dayBytes = 20000;
        log.setLimits(0, dayBytes);
        StderrCapture cap;
        log.Enabled(true);
        log.setBuffered(buffered);
        for (int i = 0; i < 2000; ++i) {
            // The text and its break make 73 bytes, so 2000 entries come to 146000 even without
            // openings, over seven times the limit. Zero padding gives each number one fixed
            // spelling to search for.
            log.Message(QStringLiteral("entry %1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(60, QLatin1Char('.')));
            if (buffered && i % 50 == 49)
                log.flushEntries();
        }
        log.flushEntries();
        cap.take();
        // Sums every file in the folder, so the check holds however many files the day's log is
        // spread over.
        qint64 total = 0;
        QByteArray all;
        const QFileInfoList files = QDir(dir.path()).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& f : files) {
            total += f.size();
            QFile in(f.filePath());
            QVERIFY(in.open(QIODevice::ReadOnly));
            all += in.readAll();
        }
        // Bounded within a batch of entries, and only the oldest were dropped.
        QVERIFY2(total <= dayBytes + 8 * 1024, qPrintable(QString::number(total)));
        QVERIFY(!all.contains("entry 00000 "));
        QVERIFY(all.contains("entry 01999 "));
        QVERIFY(readLog(log).contains("the oldest entries of the day were dropped"));
    }

    void bufferedEntries_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("flushEntries") << QStringLiteral("flush");
        QTest::newRow("back to unbuffered") << QStringLiteral("unbuffered");
        QTest::newRow("log destroyed") << QStringLiteral("destroyed");
        QTest::newRow("64 KiB waiting") << QStringLiteral("size");
    }
    void bufferedEntries()
    {
        QFETCH(QString, way);
        QTemporaryDir dir;
        // On the heap because one row destroys the log halfway through the test.
        auto* log = new TLog(dir.path());
        const QString path = log->getFilePath(QDate::currentDate());
        log->Enabled(true);
        log->setBuffered(true);
        StderrCapture cap;
        log->Message(QStringLiteral("first"));
        log->Data(QStringLiteral("dump"), QByteArray("AB"), true);
        log->Message(QStringLiteral("third"));
        QFile f(path);
        // The file already exists, though empty, while three entries wait. The same handle stays
        // open at offset 0 and later reads whatever has been written.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.size(), qint64(0));
        // One way out per row. The "size" row adds a message of 64 * 1024 characters, enough by
        // itself to force the waiting entries out.
        if (way == QLatin1String("flush"))
            log->flushEntries();
        else if (way == QLatin1String("unbuffered"))
            log->setBuffered(false);
        else if (way == QLatin1String("size"))
            log->Message(QString(64 * 1024, QLatin1Char('x')));
        else
            delete log;
        // Read while a log that was not destroyed still holds what it did not write.
        const QByteArray all = f.readAll();
        const QByteArray err = cap.take();
        if (way != QLatin1String("destroyed"))
            delete log;
        const int first = all.indexOf("first\n");
        const int dump = all.indexOf("dump\nReceived\n\n41 42 ");
        const int third = all.indexOf("third\n");
        // Prints only the first 400 bytes on failure, since the "size" row holds 64 KiB of x.
        QVERIFY2(first > 0 && dump > first && third > dump, all.left(400).constData());
        QVERIFY(err.startsWith("first\nData: \r\n\n41 42 "));
        QVERIFY(err.contains("third\n"));
    }
};

// No GUI is needed, but applicationDirPath() in paths() needs the QCoreApplication this macro
// creates.
QTEST_GUILESS_MAIN(TstTLog)
#include "tst_tlog.moc"

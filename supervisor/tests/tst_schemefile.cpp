// The scheme file reader and writer, and the names that may become ini files.

#include "supervisor/schemenames/schemefile.h"
#include "supervisor/tkernelkeldrun.h"

#include <QBuffer>
#include <QtTest>

// Checks the scheme reader and writer and the name and path checks on values in memory, so no
// scheme file, settings folder or program is needed. The reader is pulled record by record from a
// buffer until it reports something other than a record, and that last status tells a proper end
// from an error. The name and path tests are tables of input and expected result, in which an
// empty path or file means that the input was refused.
class tst_SchemeFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void numbersAndNames();
    void lineFormat();
    void busNames_data();
    void busNames();
    void iniPaths_data();
    void iniPaths();
    void programPaths_data();
    void programPaths();
};

void tst_SchemeFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("error");

    QTest::newRow("one record") << QByteArray("Prog Srv1 1 2 3 4 5 6") << 1 << false;
    QTest::newRow("two records") << QByteArray("Prog Srv1 1 2 3 4 5 6\nProg Srv2 7 8 9 10 11 12") << 2 << false;
    // Hand-edited files often end with a line break: it must not fail the load.
    QTest::newRow("trailing line break") << QByteArray("Prog Srv1 1 2 3 4 5 6\n") << 1 << false;
    // The carriage return counts as white space too, so files with Windows line ends load.
    QTest::newRow("trailing blanks and lines") << QByteArray("Prog Srv1 1 2 3 4 5 6 \n\n  \r\n") << 1 << false;
    QTest::newRow("only a line break") << QByteArray("\n") << 0 << false;
    QTest::newRow("empty") << QByteArray() << 0 << false;
    // Records are told apart by their count of fields, not by lines: a program, a bus name and six
    // numbers, here spread over two lines.
    QTest::newRow("any white space between fields") << QByteArray("Prog\tSrv1  1 2\n3 4 5 6") << 1 << false;
    // The good first record is handed out before the error shows, so a caller that must load all
    // or nothing has to wait for the final status.
    QTest::newRow("not a number") << QByteArray("Prog Srv1 1 2 3 4 5 6\nProg Srv2 1 2 x 4 5 6") << 1 << true;
    // Input that ends after five of the eight fields is an error, not an end.
    QTest::newRow("record cut short") << QByteArray("Prog Srv1 1 2 3") << 0 << true;
}

void tst_SchemeFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(int, records);
    QFETCH(bool, error);

    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SchemeReader reader(&buffer);
    SchemeRecord record;
    int n = 0;
    SchemeReader::Status status;
    // The status is kept beyond the loop because both the end and an error stop it.
    while ((status = reader.next(record)) == SchemeReader::Record)
        ++n;
    QCOMPARE(n, records);
    QCOMPARE(status == SchemeReader::Error, error);
}

void tst_SchemeFile::numbersAndNames()
{
    // The literal is split after \x9c because a hex escape takes every hex digit that follows, and
    // the b and e of "ber1" are such digits.
    QByteArray content("Prog \xc3\x9c" "ber1 -10 20 300 40 -5 6");
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SchemeReader reader(&buffer);
    SchemeRecord r;
    QCOMPARE(reader.next(r), SchemeReader::Record);
    QCOMPARE(r.program, QStringLiteral("Prog"));
    QCOMPARE(r.busName, QString::fromUtf8("\xc3\x9c" "ber1"));
    // The first four numbers are x, y, width and height, the last two the point; positions may be
    // negative.
    QCOMPARE(r.rect(), QRect(-10, 20, 300, 40));
    QCOMPARE(r.point(), QPoint(-5, 6));
    QCOMPARE(reader.next(r), SchemeReader::End);
}

void tst_SchemeFile::lineFormat()
{
    SchemeRecord r;
    r.program = QStringLiteral("Archive");
    r.busName = QStringLiteral("DOvariro1");
    r.x = 10;
    r.y = 20;
    r.width = 100;
    r.height = 50;
    r.pointX = 1;
    r.pointY = -2;
    // The fields stand in the order the reader takes them, with single blanks and no line break at
    // the end, so whoever writes several records must separate them.
    QCOMPARE(r.line(), QStringLiteral("Archive DOvariro1 10 20 100 50 1 -2"));
}

void tst_SchemeFile::busNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "Watchserver1" << true;
    QTest::newRow("dot inside") << "a.b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dots only") << "..." << false;
    QTest::newRow("slash") << "../x" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    // In a scheme file this name would be read as two fields, and "b" would stand where the first
    // number is expected.
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("tab") << "a\tb" << false;
}

void tst_SchemeFile::busNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(isSafeBusName(name), safe);
}

void tst_SchemeFile::iniPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("server") << "Watchserver1" << "/opt/app/Settings/Watchserver1.ini";
    QTest::newRow("supervisor") << "keldrun" << "/opt/app/Settings/keldrun.ini";
    QTest::newRow("parent") << "../../etc/passwd" << "";
    QTest::newRow("absolute") << "/etc/passwd" << "";
    QTest::newRow("dot dot") << ".." << "";
}

void tst_SchemeFile::iniPaths()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(getIniFilePath(QStringLiteral("/opt/app"), name), path);
}

void tst_SchemeFile::programPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::newRow("dot slash") << "./Watchserver" << "Watchserver";
    QTest::newRow("bare name") << "Watchserver" << "Watchserver";
    QTest::newRow("dot inside") << "./watch.run" << "watch.run";
    // Even a folder below the application's own is refused: after an optional "./" only a bare
    // file name may follow.
    QTest::newRow("other folder") << "./bin/Watchserver" << "";
    QTest::newRow("absolute") << "/usr/bin/env" << "";
    QTest::newRow("parent") << "../Watchserver" << "";
    QTest::newRow("folder only") << "./" << "";
    QTest::newRow("dots only") << "./.." << "";
    QTest::newRow("empty") << "" << "";
}

void tst_SchemeFile::programPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, file);
    QCOMPARE(programFileOfPath(path), file);
}

// No application object is created, so code tested here cannot rely on the application's path or
// an event loop.
QTEST_APPLESS_MAIN(tst_SchemeFile)
#include "tst_schemefile.moc"

// The archive writer's pieces that need no database: the sensor and kind rules, the COPY text of a
// row, and the journal files (format, torn entries, read place, rewrite to another worker count).

#include "servers/Archive/archivecopy.h"
#include "servers/Archive/archivejournal.h"
#include "servers/Archive/tkernelarchive.h"

#include <QSettings>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds an item of kind Record for the tests. The type, the level and the four fixed columns stay
// at the defaults of ArchiveItem, and copyRow relies on that: its second item sets none of them
// and is expected to come out with type r and zeros.
ArchiveItem record(int id, int time, const QList<Sensor>& sensors = {}, const QByteArray& packet = QByteArray())
{
    ArchiveItem item;
    item.kind = ArchiveItem::Record;
    item.rec.id = id;
    item.rec.time_unix = time;
    item.rec.sensors = sensors;
    item.packet = packet;
    return item;
}

// Reads comma-separated type:value:status triples, so "20:2.5:1" gives type 20, value 2.5, status
// 1. Empty text gives an empty list because empty parts are skipped. A part missing from a triple
// reads as 0, since value() returns an empty string for it and the conversion of that is 0.
QList<Sensor> parseSensors(const QString& text)
{
    QList<Sensor> out;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QStringList f = item.split(QLatin1Char(':'));
        // The first constructor argument is the same for each sensor, and sensorText doesn't print
        // it, so the text comparisons can't notice a change in it.
        out.append(Sensor(255, qint16(f.value(0).toInt()), f.value(1).toFloat(), qint8(f.value(2).toInt())));
    }
    return out;
}

// The reverse of parseSensors. It keeps the order of the list, so comparing two such texts checks
// order and duplicates as well as the values. The value goes through double for arg(), which is
// why the test values are ones that print short, such as 2.5 or 4.25.
QString sensorText(const QList<Sensor>& sensors)
{
    QStringList out;
    for (const Sensor& s : sensors)
        out << QStringLiteral("%1:%2:%3").arg(s.type).arg(double(s.value)).arg(s.status);
    return out.join(QLatin1Char(','));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data supplies the rows for the slot of the same name without the ending. The tests share no
// fields: those that write files make a temporary folder of their own, so they can be run singly
// or reordered. The first ones cover the rules and the COPY output, the middle ones a single
// JournalSegment, the later ones ShardSpill and loadJournal over whole folders, and the last one
// the settings.
class TestArchiveJournal : public QObject
{
    Q_OBJECT

private slots:
    void storedType_data();
    void storedType();
    void columnSensors_data();
    void columnSensors();
    void cleanText();
    void copyRow();
    void copyBinaryRow();
    void copyFloats_data();
    void copyFloats();
    void itemRoundTrip_data();
    void itemRoundTrip();
    void segmentBytes();
    void segmentTornEntry();
    void segmentReadPlaceSurvives();
    void segmentTransactionRange_data();
    void segmentTransactionRange();
    void segmentOfTheFirstForm();
    void spillKeepsUsedUpTail();
    void spillOrder();
    void reshardKeepsOrder();
    void reshardCutOff_data();
    void reshardCutOff();
    void stopCutOff_data();
    void stopCutOff();
    void settings_data();
    void settings();
};

// Kinds are passed as int because the rows include values that are no letter at all, such as 0 and
// -5. Only r and a come back as themselves; z gives 0 and the remaining rows fall back to r, the
// upper-case A among them, so the match is case sensitive.
void TestArchiveJournal::storedType_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("expected");
    QTest::newRow("live r") << int('r') << int('r');
    QTest::newRow("stored a") << int('a') << int('a');
    QTest::newRow("last state z") << int('z') << 0;
    QTest::newRow("missing kind 0") << 0 << int('r');
    QTest::newRow("unknown x") << int('x') << int('r');
    QTest::newRow("upper A") << int('A') << int('r');
    QTest::newRow("negative") << -5 << int('r');
}

void TestArchiveJournal::storedType()
{
    QFETCH(int, kind);
    QFETCH(int, expected);
    QCOMPARE(int(ArchiveRules::storedType(qint8(kind))), expected);
}

// The third column lists the numbers that columnSensors reports as refused. Being left out and
// being refused differ: negative numbers and 1 to 4 are dropped without a report, while numbers
// above 767 are dropped and reported.
void TestArchiveJournal::columnSensors_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("refused");
    QTest::newRow("plain") << "5:1:0,20:2.5:1" << "5:1:0,20:2.5:1" << "";
    QTest::newRow("same number: first counts") << "10:1.5:0,10:2.5:1" << "10:1.5:0" << "";
    QTest::newRow("negative numbers left out") << "-1:7:0,-300:1:0,8:1:0" << "8:1:0" << "";
    QTest::newRow("1 to 4 left out") << "1:1:0,2:2:0,3:3:0,4:4:0,5:5:0" << "5:5:0" << "";
    QTest::newRow("zero kept") << "0:4.25:2" << "0:4.25:2" << "";
    QTest::newRow("upper bound kept") << "767:1:0" << "767:1:0" << "";
    // 768 occurs twice in the input but is reported once, so a refused number that repeats in a
    // packet doesn't repeat in the report. 20 stands between refused numbers and is still kept.
    QTest::newRow("above the range refused") << "768:1:0,20:2:0,32767:1:0,768:3:0" << "20:2:0" << "768,32767";
    QTest::newRow("order kept") << "40:1:0,6:2:0,300:3:0" << "40:1:0,6:2:0,300:3:0" << "";
}

void TestArchiveJournal::columnSensors()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(QString, refused);
    QVector<qint16> refusedNumbers;
    // The kept sensors are the return value and the refused numbers come back through the pointer,
    // so this one call fills both results. The list starts empty for each row.
    QCOMPARE(sensorText(ArchiveRules::columnSensors(parseSensors(in), &refusedNumbers)), out);
    QStringList r;
    for (const qint16 n : refusedNumbers)
        r << QString::number(n);
    QCOMPARE(r.join(QLatin1Char(',')), refused);
}

// Text that is valid UTF-8 must pass through byte for byte, quotes and braces included: cleaning
// is not escaping. A zero byte is dropped, since a PostgreSQL text value can't hold one.
void TestArchiveJournal::cleanText()
{
    const QByteArray valid = QString::fromUtf8("Дверь 'открыта' {105}").toUtf8();
    QCOMPARE(ArchiveRules::cleanText(valid), valid);
    // The length 3 is given explicitly because the literal has a zero byte inside; without it
    // QByteArray would stop at that byte and the test would check nothing but "a".
    QCOMPARE(ArchiveRules::cleanText(QByteArray("a\0b", 3)), QByteArray("ab"));
    // A broken sequence becomes the replacement character instead of failing the whole batch.
    QCOMPARE(ArchiveRules::cleanText(QByteArray("x\xff" "y")), QByteArray("x\xef\xbf\xbd" "y"));
}

// Follows two items with different sensors through one batch: the column list is the union of
// their sensor numbers, the statement names the columns in that order, and each row must then fill
// exactly those columns.
void TestArchiveJournal::copyRow()
{
    // The packet bytes include a backslash and a tab, the two characters that would break a COPY
    // text line if they were written raw.
    ArchiveItem item = record(42, 1700000000, parseSensors("7:1.5:0,30:40:-1"), QByteArray("\x01\xab\\\t", 4));
    item.type = 'a';
    item.rec.sens_1 = 375000000;
    item.rec.sens_2 = -551234560;
    item.rec.sens_3 = 60;
    item.rec.sens_4 = 359;
    ArchiveItem other = record(43, 1700000001, parseSensors("9:2:0"));
    const QVector<qint16> numbers = ArchiveCopyBatch::sensorNumbers({&item, &other});
    // The items hold 7 and 30, and 9. The result is sorted by number and not grouped by item, so 9
    // lands between the two sensors of the first item.
    QCOMPARE(numbers, (QVector<qint16>{7, 9, 30}));
    QCOMPARE(ArchiveCopyBatch::statement(numbers),
             QByteArray("COPY archive.master_table (time_unix, type, id_object, source_packet, sens_1, sens_2, sens_3, "
                        "sens_4, sens_7, status_7, sens_9, status_9, sens_30, status_30) FROM STDIN"));
    ArchiveCopyBatch batch(numbers);
    QByteArray out;
    batch.appendRow(out, item);
    batch.appendRow(out, other);
    // A sensor an item lacks becomes \N, the NULL of COPY text, for both its value and its status:
    // the first row has it for 9, the second for 7 and 30. The doubled backslash before x is the
    // COPY escape of a single one, so the server sees the hex form of bytea. An item without a
    // packet gives an empty bytea, not NULL. The row without a set type is written as r.
    QCOMPARE(out, QByteArray("1700000000\ta\t42\t\\\\x01ab5c09\t375000000\t-551234560\t60\t359\t1.5\t0\t\\N\t\\N\t40\t-1\n"
                             "1700000001\tr\t43\t\\\\x\t0\t0\t0\t0\t\\N\t\\N\t2\t0\t\\N\t\\N\n"));
}

// The binary form of the same row layout, compared byte by byte. The server reads it by position,
// so the field count, each length and the big-endian numbers must fit the column list of the
// statement exactly.
void TestArchiveJournal::copyBinaryRow()
{
    ArchiveItem item = record(42, 1700000000, parseSensors("7:1.5:0,30:40:-1"), QByteArray("\x01\xab", 2));
    item.type = 'a';
    item.rec.sens_1 = -1;
    item.rec.sens_4 = 359;
    QCOMPARE(ArchiveCopyBatch::statement({7, 9}, true),
             QByteArray("COPY archive.master_table (time_unix, type, id_object, source_packet, sens_1, sens_2, sens_3, "
                        "sens_4, sens_7, status_7, sens_9, status_9) FROM STDIN (FORMAT binary)"));
    // The item has sensors 7 and 30, the batch has columns 7 and 9. Sensor 30 has no column here
    // and is not written, and 9 becomes NULL. Had 30 been written, the row would have more fields
    // than the statement names.
    ArchiveCopyBatch batch({7, 9});
    QByteArray out;
    // The header comes once before the first row and the trailer once after the last one; both are
    // static because they don't depend on the sensor columns.
    ArchiveCopyBatch::appendBinaryHeader(out);
    batch.appendBinaryRow(out, item);
    ArchiveCopyBatch::appendBinaryTrailer(out);
    // The signature is built with its length of 11 because it ends in a zero byte. The field count
    // 000c is the 8 fixed columns plus value and status for 2 sensors: 8 + 2 * 2 = 12. A NULL
    // field is the length ffffffff with no bytes after it.
    const QByteArray expected = QByteArray("PGCOPY\n\xff\r\n\0", 11) + QByteArray::fromHex(
        "00000000" "00000000"          // flags, header extension
        "000c"                         // 12 fields
        "00000004" "6553f100"          // time_unix 1700000000
        "00000001" "61"                // type 'a'
        "00000004" "0000002a"          // id_object 42
        "00000002" "01ab"              // source_packet
        "00000004" "ffffffff"          // sens_1 -1
        "00000004" "00000000"          // sens_2
        "00000004" "00000000"          // sens_3
        "00000004" "00000167"          // sens_4 359
        "00000004" "3fc00000"          // sens_7 1.5
        "00000002" "0000"              // status_7 0
        "ffffffff" "ffffffff"          // sens_9, status_9 NULL
        "ffff");                       // end of data
    QCOMPARE(out.toHex(), expected.toHex());
}

// The finite values must come out in their short float form: 0.1f printed as a double would show
// digits such as 0.10000000149. NaN and the infinities are spelled the way PostgreSQL reads them,
// and NaN has no sign there, hence the row with the sign bit set.
void TestArchiveJournal::copyFloats_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("tenth") << 0.1f << QByteArray("0.1");
    QTest::newRow("negative") << -12.75f << QByteArray("-12.75");
    QTest::newRow("large") << 3.4e38f << QByteArray("3.4e+38");
    QTest::newRow("small") << 1e-30f << QByteArray("1e-30");
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << QByteArray("NaN");
    QTest::newRow("negative nan") << -std::numeric_limits<float>::quiet_NaN() << QByteArray("NaN");
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << QByteArray("Infinity");
    QTest::newRow("minus infinity") << -std::numeric_limits<float>::infinity() << QByteArray("-Infinity");
}

void TestArchiveJournal::copyFloats()
{
    QFETCH(float, value);
    QFETCH(QByteArray, text);
    QByteArray out;
    ArchiveCopyBatch::appendFloat(out, value);
    QCOMPARE(out, text);
}

// The held flag and the rule are varied for the Log kind, alone and together, because they
// lengthen the encoded form; the remaining kinds run with both unset.
void TestArchiveJournal::itemRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("rule");
    QTest::newRow("record") << int(ArchiveItem::Record) << false << 0;
    QTest::newRow("log") << int(ArchiveItem::Log) << false << 0;
    QTest::newRow("log sent again") << int(ArchiveItem::Log) << true << 0;
    QTest::newRow("log of a rule") << int(ArchiveItem::Log) << false << 10;
    QTest::newRow("log of a rule sent again") << int(ArchiveItem::Log) << true << 10;
    QTest::newRow("user log") << int(ArchiveItem::UserLog) << false << 0;
    QTest::newRow("last state") << int(ArchiveItem::LastState) << false << 0;
}

void TestArchiveJournal::itemRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(bool, held);
    QFETCH(int, rule);
    // One item is filled with values for every kind, and the kind is then set from the row. An
    // encoding holds the fields of its own kind, so the checks further down depend on the kind.
    // The negative id and user id show that signs survive.
    ArchiveItem a = record(-7, 123456, parseSensors("5:1:0,200:-3.5:15"), QByteArray("pkt"));
    a.kind = ArchiveItem::Kind(kind);
    a.type = 'a';
    a.level = 3;
    a.text = QString::fromUtf8("Текст 'с кавычками'").toUtf8();
    a.check = ArchiveItem::CheckEventAccepted;
    a.userId = -1;
    a.held = held;
    a.rule = rule;
    ArchiveItem b;
    QVERIFY(ArchiveItem::decode(a.encode(), b));
    QCOMPARE(b.held, held);
    QCOMPARE(b.rule, rule);
    QCOMPARE(int(b.kind), kind);
    QCOMPARE(b.rec.id, -7);
    QCOMPARE(b.rec.time_unix, 123456);
    if (kind == ArchiveItem::Record || kind == ArchiveItem::LastState)
        QCOMPARE(b.rec.sensors, a.rec.sensors);
    if (kind == ArchiveItem::Record) {
        QCOMPARE(b.packet, a.packet);
        QCOMPARE(b.type, 'a');
    }
    if (kind == ArchiveItem::Log || kind == ArchiveItem::UserLog) {
        QCOMPARE(b.text, a.text);
        QCOMPARE(b.level, qint16(3));
    }
    if (kind == ArchiveItem::UserLog) {
        QCOMPARE(int(b.check), int(ArchiveItem::CheckEventAccepted));
        QCOMPARE(b.userId, -1);
    }
    // Cut short, it is refused rather than read as something else (the held byte is optional:
    // without it the line reads as one of an older writer).
    const QByteArray bytes = a.encode();
    // The last byte is cut off, except when the item is held and has no rule. There the last byte
    // is the held flag itself, and without it the line is still a valid one, so two bytes go to
    // reach into the entry proper. With a rule present one byte is enough, even for a held item.
    QVERIFY(!ArchiveItem::decode(bytes.left(bytes.size() - 1 - (held && !rule ? 1 : 0)), b));
    // A lone byte 9 must be refused too, not read as an item with empty fields.
    QVERIFY(!ArchiveItem::decode(QByteArray("\x09", 1), b));
}

// Pins the file layout down to the byte. Journals outlive the process that wrote them, so a change
// that fails here would also change how files already on disk are read.
void TestArchiveJournal::segmentBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1-0-00000000000000000001.jrn"));
    JournalSegment seg;
    QString error;
    // The transaction id has eight different bytes, so a swapped byte order or a half-written
    // number would show in the comparison.
    QVERIFY2(seg.create(path, 0x0102030405060708LL, &error), qPrintable(error));
    ArchiveItem log;
    log.kind = ArchiveItem::Log;
    log.rec.id = 1;
    log.rec.time_unix = 2;
    log.level = 3;
    log.text = "ab";
    QVERIFY(seg.appendOne(log.encode(), &error));
    seg.close();

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The header is four fields of 8 bytes, 32 in all, which is the 0x20 stored as the place of
    // the first entry. The entry is kind 1 + id 4 + time 4 + level 2 + text length 4 + text 2 = 17
    // bytes, after its own 4-byte length. An item that is neither held nor tied to a rule has no
    // bytes after the text.
    const QByteArray expected = QByteArray("TSJRNL02", 8)
        + QByteArray::fromHex("0000000000000020") // first entry not yet stored: right after the header
        + QByteArray::fromHex("0102030405060708") // transaction id
        + QByteArray::fromHex("0000000000000000") // where its entries end: not known, so all of them
        + QByteArray::fromHex("00000011")         // entry length 17
        + QByteArray::fromHex("02" "00000001" "00000002" "0003" "00000002") + QByteArray("ab");
    QCOMPARE(bytes.toHex(), expected.toHex());
}

// Opening a segment must cut a half-written last entry off the file, keep the whole ones before
// it, and leave the segment fit for appending.
void TestArchiveJournal::segmentTornEntry()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seg.jrn"));
    {
        JournalSegment seg;
        QVERIFY(seg.create(path, 0, nullptr));
        QVERIFY(seg.append({record(1, 10).encode(), record(1, 11).encode()}, nullptr));
    }
    // The size with two whole entries. The scope above has ended the writing segment, so the file
    // is complete when it is measured.
    const qint64 whole = QFileInfo(path).size();
    {
        // The process died in the middle of a third entry.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        const QByteArray third = record(1, 12).encode();
        QByteArray len(4, 0);
        qToBigEndian<quint32>(quint32(third.size()), len.data());
        // The length promises a full entry but 5 bytes of it follow, so the file is 4 + 5 = 9
        // bytes longer than its last whole entry.
        f.write(len + third.left(5));
    }
    JournalSegment seg;
    QString error;
    // open succeeds and still fills the error text: a torn end is reported but doesn't stop the
    // journal from being used.
    QVERIFY(seg.open(path, &error));
    QVERIFY(error.contains(QStringLiteral("torn")));
    QCOMPARE(seg.endPos(), whole);
    // The torn bytes must leave the file as well, not just be skipped in memory. Otherwise a later
    // append would put an entry behind them, where their stale length would swallow part of it.
    QCOMPARE(QFileInfo(path).size(), whole);
    QCOMPARE(seg.entries(), qint64(2));
    std::vector<ArchiveItem> items;
    std::vector<qint64> ends;
    qint64 next = 0;
    // The two zeros set no limit, so the read runs to the end of the entries.
    QVERIFY(seg.read(seg.readPos(), 0, 0, items, ends, &next, nullptr, nullptr));
    QCOMPARE(int(items.size()), 2);
    QCOMPARE(items[1].rec.time_unix, 11);
    // New entries go after the last whole one.
    QVERIFY(seg.appendOne(record(1, 13).encode(), nullptr));
    // The vectors still hold the two items of the first read; getting 3 and not 5 shows that read
    // replaces their contents instead of adding to them.
    QVERIFY(seg.read(seg.readPos(), 0, 0, items, ends, &next, nullptr, nullptr));
    QCOMPARE(int(items.size()), 3);
    QCOMPARE(items[2].rec.time_unix, 13);
}

// The read place is kept in the file itself, so a restart goes on after the last stored entry and
// doesn't store the earlier ones twice.
void TestArchiveJournal::segmentReadPlaceSurvives()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seg.jrn"));
    std::vector<qint64> ends;
    {
        JournalSegment seg;
        QVERIFY(seg.create(path, 0, nullptr));
        QVERIFY(seg.append({record(1, 1).encode(), record(1, 2).encode(), record(1, 3).encode()}, nullptr));
        std::vector<ArchiveItem> items;
        qint64 next = 0;
        // The second argument caps the number of entries: 2 of the 3 are read.
        QVERIFY(seg.read(seg.readPos(), 2, 0, items, ends, &next, nullptr, nullptr));
        QCOMPARE(int(items.size()), 2);
        // ends[i] is the file position just behind entry i, so ends[1] is where the third entry
        // starts. Positions handed to setReadPos come from a read in this way; one inside an entry
        // would make the following bytes be taken for a length.
        QVERIFY(seg.setReadPos(ends[1], nullptr));
        QCOMPARE(seg.entries(), qint64(1));
    }
    JournalSegment seg;
    QVERIFY(seg.open(path, nullptr));
    QCOMPARE(seg.readPos(), ends[1]);
    QCOMPARE(seg.entries(), qint64(1));
    std::vector<ArchiveItem> items;
    std::vector<qint64> e;
    qint64 next = 0;
    QVERIFY(seg.read(seg.readPos(), 0, 0, items, e, &next, nullptr, nullptr));
    QCOMPARE(int(items.size()), 1);
    QCOMPARE(items[0].rec.time_unix, 3);
}

void TestArchiveJournal::segmentTransactionRange_data()
{
    // Of five entries, a transaction noted over the first `upTo`; then the read place moves to
    // `readTo` (entries passed). Reopened, the segment says which transaction is in doubt and
    // which entries it covers.
    QTest::addColumn<int>("upTo");
    QTest::addColumn<int>("readTo");
    QTest::addColumn<qint64>("xidAfter");
    QTest::addColumn<int>("coveredAfter");
    QTest::newRow("noted, not committed") << 3 << 0 << qint64(42) << 3;
    QTest::newRow("committed: forgotten") << 3 << 3 << qint64(0) << 0;
    QTest::newRow("all five noted") << 5 << 0 << qint64(42) << 5;
    QTest::newRow("read place short of its end") << 4 << 2 << qint64(42) << 2;
}

// Notes a transaction, moves the read place, then reopens the file to see what a restart would
// learn. The noted end doesn't move with the read place, so the covered entries are those between
// the two.
void TestArchiveJournal::segmentTransactionRange()
{
    QFETCH(int, upTo);
    QFETCH(int, readTo);
    QFETCH(qint64, xidAfter);
    QFETCH(int, coveredAfter);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seg.jrn"));
    {
        JournalSegment seg;
        QVERIFY(seg.create(path, 0, nullptr));
        std::vector<QByteArray> entries;
        for (int t = 1; t <= 5; ++t)
            entries.push_back(record(1, t).encode());
        QVERIFY(seg.append(entries, nullptr));
        std::vector<ArchiveItem> items;
        std::vector<qint64> ends;
        qint64 next = 0;
        QVERIFY(seg.read(seg.readPos(), 0, 0, items, ends, &next, nullptr, nullptr));
        // With upTo 4 the transaction ends at ends[3], the position behind the fourth entry. If
        // readTo is 2, entries 3 and 4 remain covered, the count left in the segment is 5 - 2 = 3,
        // and entry 5 lies outside the transaction.
        QVERIFY(seg.setXid(42, ends[size_t(upTo - 1)], nullptr));
        if (readTo > 0)
            QVERIFY(seg.setReadPos(ends[size_t(readTo - 1)], nullptr));
    }
    JournalSegment seg;
    QVERIFY(seg.open(path, nullptr));
    QCOMPARE(seg.xid(), xidAfter);
    QCOMPARE(seg.entries(), qint64(5 - readTo));
    // Once the read place reaches the noted end, the id and the end are both cleared, and no
    // covered range is left to read.
    if (xidAfter == 0) {
        QCOMPARE(seg.xidEnd(), qint64(0));
        return;
    }
    std::vector<ArchiveItem> items;
    std::vector<qint64> ends;
    qint64 next = 0;
    // The last argument stops the read at the end of the transaction, which separates the entries
    // in doubt from those appended after it.
    QVERIFY(seg.read(seg.readPos(), 0, 0, items, ends, &next, nullptr, nullptr, seg.xidEnd()));
    QCOMPARE(int(items.size()), coveredAfter);
    // The covered entries start at the read place, so the first one is the entry right after those
    // passed: time 3 when readTo is 2.
    QCOMPARE(items.front().rec.time_unix, readTo + 1);
}

void TestArchiveJournal::segmentOfTheFirstForm()
{
    // A file left by a version with the 24-byte header: its transaction covers all that is left.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1-0-00000000000000000001.jrn"));
    // The read place 0x18 is 24, right behind this shorter header of three 8-byte fields, and the
    // id 0x63 is 99. There is no field for the end of the transaction.
    QByteArray bytes = QByteArray("TSJRNL01", 8) + QByteArray::fromHex("0000000000000018") + QByteArray::fromHex("0000000000000063");
    for (int t = 1; t <= 3; ++t) {
        const QByteArray e = record(2, t).encode();
        QByteArray len(4, 0);
        qToBigEndian<quint32>(quint32(e.size()), len.data());
        bytes += len + e;
    }
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    JournalSegment seg;
    QVERIFY(seg.open(path, nullptr));
    QCOMPARE(seg.xid(), qint64(99));
    // Without a stored end, the end of the entries stands in for it, so all three count as
    // covered.
    QCOMPARE(seg.xidEnd(), seg.endPos());
    QCOMPARE(seg.entries(), qint64(3));
    std::vector<ArchiveItem> items;
    std::vector<qint64> ends;
    qint64 next = 0;
    QVERIFY(seg.read(seg.readPos(), 0, 0, items, ends, &next, nullptr, nullptr, seg.xidEnd()));
    QCOMPARE(int(items.size()), 3);
    // Stored: the header keeps its form.
    QVERIFY(seg.setReadPos(ends.back(), nullptr));
    seg.close();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The entries of this file begin at byte 24. Writing a 32-byte header over it would destroy
    // the first 8 bytes of the entries, so updates must stay within the old form.
    QCOMPARE(f.read(8), QByteArray("TSJRNL01"));
}

// Walks a spill through its life: a tail that is used up but reused, a change to new segments at
// the size limit, the removal of used-up files, and the final removal of the last one by
// dropConsumed.
void TestArchiveJournal::spillKeepsUsedUpTail()
{
    QTemporaryDir dir;
    ShardSpill spill;
    spill.setup(dir.path(), 1, 0);
    spill.segmentLimit = 150;
    // Returns the end position of each unread entry, and back() of that is where the segment is
    // used up. The callers make sure that head has an unread entry, since back() on an empty
    // vector is undefined.
    auto readAll = [&](JournalSegment* seg) {
        std::vector<ArchiveItem> items;
        std::vector<qint64> ends;
        qint64 next = 0;
        seg->read(seg->readPos(), 0, 0, items, ends, &next, nullptr, nullptr);
        return ends;
    };
    QVERIFY(spill.append({record(1, 1).encode()}, nullptr));
    // Used up while it is the tail: it stays, to take the next entry, and nothing is pending.
    QVERIFY(spill.advanceHead(readAll(spill.head()).back(), nullptr));
    QVERIFY(spill.empty());
    QVERIFY(spill.tail() != nullptr);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    QVERIFY(spill.append({record(1, 2).encode()}, nullptr));
    QVERIFY(!spill.empty());
    // The entry already used up still lies in the same file but isn't counted as pending.
    QCOMPARE(spill.pendingEntries(), qint64(1));
    // Fill past the limit: a new tail; the old one goes once it is used up.
    for (int t = 3; t < 10; ++t)
        QVERIFY(spill.append({record(1, t).encode()}, nullptr));
    QVERIFY(spill.head() != spill.tail());
    QVERIFY(spill.advanceHead(readAll(spill.head()).back(), nullptr));
    QVERIFY(spill.takeCreated());
    // Each pass uses up the whole head, so the next segment becomes head until nothing is pending.
    // The used-up ones lose their files on the way, and the last stays because it is the tail: one
    // file remains although the spill is empty.
    while (!spill.empty())
        QVERIFY(spill.advanceHead(readAll(spill.head()).back(), nullptr));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    spill.dropConsumed();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

// Entries must come back in the order in which they have to be stored, whichever way they got into
// the journal: appended at the end or put in front.
void TestArchiveJournal::spillOrder()
{
    QTemporaryDir dir;
    ShardSpill spill;
    spill.setup(dir.path(), 2, 1);
    spill.segmentLimit = 200; // a new segment every few entries
    std::vector<QByteArray> a;
    for (int t = 10; t < 20; ++t)
        a.push_back(record(3, t).encode());
    QVERIFY(spill.append(a, nullptr));
    QVERIFY(spill.append({record(3, 20).encode()}, nullptr));
    // A batch that was in flight at a stop goes in front, with its transaction id.
    QVERIFY(spill.prepend({record(3, 8).encode(), record(3, 9).encode()}, 0, nullptr));
    QVERIFY(spill.prepend({record(3, 7).encode()}, 555, nullptr));
    QCOMPARE(spill.pendingEntries(), qint64(14));
    spill.flush(false);

    // Read back through a fresh load, as the next start does.
    auto shards = loadJournal(dir.path(), 2, nullptr);
    // The spill was set up as worker 1 of 2, so the list of worker 0 stays empty.
    QCOMPARE(int(shards[0].size()), 0);
    QVERIFY(shards[1].size() >= 3);
    // The batch put in front last is the first segment, and its transaction id has survived the
    // reload. The next start needs that id to find out whether the batch was stored.
    QCOMPARE(shards[1][0]->xid(), qint64(555));
    QList<int> times;
    for (auto& seg : shards[1]) {
        std::vector<ArchiveItem> items;
        std::vector<qint64> ends;
        qint64 next = 0;
        QVERIFY(seg->read(seg->readPos(), 0, 0, items, ends, &next, nullptr, nullptr));
        for (const ArchiveItem& it : items)
            times << it.rec.time_unix;
    }
    QList<int> expected;
    for (int t = 7; t <= 20; ++t)
        expected << t;
    QCOMPARE(times, expected);
}

// What a rewrite to another worker count has to keep is the order within each object. The order
// between objects may change, so the times are gathered per object id and compared one id at a
// time.
void TestArchiveJournal::reshardKeepsOrder()
{
    QTemporaryDir dir;
    // Two workers wrote this journal; the next start has three.
    for (int shard = 0; shard < 2; ++shard) {
        ShardSpill spill;
        spill.setup(dir.path(), 2, shard);
        std::vector<QByteArray> entries;
        for (int t = 0; t < 50; ++t) {
            // Worker 0 gets the even ids and worker 1 the odd ones, 6 ids each, so each journal
            // holds 50 * 6 = 300 entries behind its batch.
            for (int id = shard; id < 12; id += 2)
                entries.push_back(record(id, 1000 + t).encode());
        }
        // The batches cover ids 0 and 2 under transaction 77, and ids 1 and 3 under 78. Their time
        // 999 is lower than all the others and marks them in the checks below.
        QVERIFY(spill.prepend({record(shard, 999).encode(), record(shard + 2, 999).encode()}, 77 + shard, nullptr));
        QVERIFY(spill.append(entries, nullptr));
    }
    QStringList messages;
    auto shards = loadJournal(dir.path(), 3, &messages);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    QCOMPARE(int(shards.size()), 3);
    // Only files of the new count are left.
    const QStringList left = QDir(dir.path()).entryList(QStringList() << QStringLiteral("*.jrn"), QDir::Files);
    for (const QString& name : left)
        QVERIFY2(name.startsWith(QStringLiteral("3-")), qPrintable(name));

    QMap<int, QList<int>> timesOf;
    int xidSegments = 0;
    for (int s = 0; s < 3; ++s) {
        for (auto& seg : shards[size_t(s)]) {
            std::vector<ArchiveItem> items;
            std::vector<qint64> ends;
            qint64 next = 0;
            QVERIFY(seg->read(seg->readPos(), 0, 0, items, ends, &next, nullptr, nullptr));
            if (seg->xid() != 0) {
                ++xidSegments;
                // An ordinary entry must not end up in a segment with a transaction id: it would
                // then be judged by the outcome of a transaction it was never part of.
                for (const ArchiveItem& it : items)
                    QCOMPARE(it.rec.time_unix, 999);
            }
            for (const ArchiveItem& it : items) {
                // Each entry must lie with the worker that shardOf names for its object, or two
                // workers could write the same object and its order would be lost.
                QCOMPARE(shardOf(it.objectId(), 3), s);
                timesOf[it.objectId()] << it.rec.time_unix;
            }
        }
    }
    // The in-doubt batches stay segments of their own, with their transaction ids.
    QVERIFY(xidSegments >= 2);
    QCOMPARE(timesOf.size(), 12);
    for (auto it = timesOf.begin(); it != timesOf.end(); ++it) {
        QList<int> expected;
        // Ids 0 to 3 were in the batches, so their list starts with 999. A lost entry, a doubled
        // one or a wrong order would each make the lists differ.
        if (it.key() < 4)
            expected << 999;
        for (int t = 0; t < 50; ++t)
            expected << 1000 + t;
        QCOMPARE(it.value(), expected);
    }
}

// A start with another worker count dies in the middle of rewriting the journal (a file size
// limit cuts one of the new files, as SIGXFSZ would any write). Started again, it has every entry
// once, and only files of the new count.
void TestArchiveJournal::reshardCutOff_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::newRow("in the first new file") << qint64(4096);
    QTest::newRow("further on") << qint64(60000);
}

void TestArchiveJournal::reshardCutOff()
{
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    const int times = 500;
    for (int shard = 0; shard < 2; ++shard) {
        ShardSpill spill;
        spill.setup(dir.path(), 2, shard);
        // Each old journal gets 500 * 6 = 3000 entries, enough for a new file to grow past the
        // larger limit. If the files stayed below it, the child would exit normally and the test
        // would fail.
        std::vector<QByteArray> entries;
        for (int t = 0; t < times; ++t) {
            for (int id = shard; id < 12; id += 2)
                entries.push_back(record(id, 1000 + t).encode());
        }
        QVERIFY(spill.append(entries, nullptr));
    }
    // The rewrite runs in a child process because the size limit and the signal hit a whole
    // process; the parent keeps its own limits and can do the second start.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // SIGXFSZ dumps core by default, and a core size of 0 keeps the child from leaving such a
        // file.
        const struct rlimit none = {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        const struct rlimit size = {rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        // The child is expected to die inside this call. The _exit after it would skip the
        // destructors, above all that of the temporary folder, which would delete the files the
        // parent still needs.
        loadJournal(dir.path(), 3, nullptr);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Makes sure that the cut really happened; without it the test would also pass when the
    // rewrite ran to its end.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, "the rewrite was not cut off");

    QStringList messages;
    auto shards = loadJournal(dir.path(), 3, &messages);
    QMap<int, QList<int>> timesOf;
    for (int s = 0; s < 3; ++s) {
        for (auto& seg : shards[size_t(s)]) {
            std::vector<ArchiveItem> items;
            std::vector<qint64> ends;
            qint64 next = 0;
            QVERIFY(seg->read(seg->readPos(), 0, 0, items, ends, &next, nullptr, nullptr));
            for (const ArchiveItem& it : items)
                timesOf[it.objectId()] << it.rec.time_unix;
        }
    }
    QList<int> expected;
    for (int t = 0; t < times; ++t)
        expected << 1000 + t;
    QCOMPARE(timesOf.size(), 12);
    // Entries taken both from an old file and from its half-made replacement would show up twice
    // here, and entries dropped with an unfinished file would be missing.
    for (auto it = timesOf.begin(); it != timesOf.end(); ++it)
        QCOMPARE(it.value(), expected);
    // Hidden files are listed too, so leftovers of the cut rewrite can't escape the check by a
    // name with a leading dot.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(name.startsWith(QStringLiteral("3-")) && name.endsWith(QStringLiteral(".jrn")), qPrintable(name));
}

// A stop is killed while it puts a batch in front of the journal (a file size limit cuts the new
// segment before its transaction is noted). The next start must not take that batch as one to
// store: the transaction may have stored it.
void TestArchiveJournal::stopCutOff_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::newRow("in the first entries") << qint64(1024);
    QTest::newRow("further on") << qint64(40000);
}

void TestArchiveJournal::stopCutOff()
{
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    ShardSpill spill;
    spill.setup(dir.path(), 1, 0);
    std::vector<QByteArray> queued;
    for (int t = 100; t < 110; ++t)
        queued.push_back(record(3, t).encode());
    QVERIFY(spill.append(queued, nullptr));
    // Flushed before the fork, so the ten queued entries are in the file and the child's copy of
    // the spill has no unwritten share of them.
    spill.flush(true);
    std::vector<QByteArray> batch;
    // The packets alone make 2000 * 40 = 80000 bytes, more than either limit. The times 0 to 1999
    // include those of the queued entries, so it is the full list comparison below that shows
    // whether any of the batch came through.
    for (int t = 0; t < 2000; ++t)
        batch.push_back(record(3, t, {}, QByteArray(40, 'p')).encode());
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const struct rlimit none = {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        const struct rlimit size = {rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        // Works on the child's copy of the spill; the parent's object knows nothing of this batch,
        // and what is left of it is to be found in the folder alone.
        spill.prepend(batch, 555, nullptr);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, "the stop was not cut off");

    QStringList messages;
    auto shards = loadJournal(dir.path(), 1, &messages);
    QList<int> times;
    for (auto& seg : shards[0]) {
        std::vector<ArchiveItem> items;
        std::vector<qint64> ends;
        qint64 next = 0;
        QVERIFY(seg->read(seg->readPos(), 0, 0, items, ends, &next, nullptr, nullptr));
        for (const ArchiveItem& it : items)
            times << it.rec.time_unix;
    }
    QList<int> expected;
    for (int t = 100; t < 110; ++t)
        expected << t;
    // The entries queued before the stop are kept in full and in order, and nothing of the cut-off
    // batch is added.
    QCOMPARE(times, expected);
    // Leaving a batch out must not happen silently: exactly one message has to report it.
    QVERIFY2(messages.filter(QStringLiteral("of a stop cut off by the last run removed")).size() == 1,
             qPrintable(messages.join(QLatin1Char('\n'))));
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(name.endsWith(QStringLiteral(".jrn")), qPrintable(name));
}

// Empty strings mean that the key is not written to the file at all. Zero, text that is no number
// and values out of range give the default, so 1000 workers become 1 and are not cut down to some
// upper limit.
void TestArchiveJournal::settings_data()
{
    QTest::addColumn<QString>("connections");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("seconds");
    QTest::newRow("defaults") << QString() << QString() << 1 << 1800;
    QTest::newRow("set") << "4" << "60" << 4 << 60;
    QTest::newRow("zero workers") << "0" << "0" << 1 << 1800;
    QTest::newRow("not numbers") << "many" << "often" << 1 << 1800;
    QTest::newRow("too many workers") << "1000" << "-5" << 1 << 1800;
}

void TestArchiveJournal::settings()
{
    QFETCH(QString, connections);
    QFETCH(QString, interval);
    QFETCH(int, workers);
    QFETCH(int, seconds);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Archive.ini"));
    {
        // QSettings writes its file when it is destroyed at the latest, so the scope has to end
        // before the kernel loads the same file.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/ServerName"), QStringLiteral("DOvariro1"));
        // A database that is not there: the settings load goes on without it.
        s.setValue(QStringLiteral("Base/SqlHostName"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("Base/SqlPort"), 1);
        if (!connections.isEmpty())
            s.setValue(QStringLiteral("Main/DBConnectionsCount"), connections);
        if (!interval.isEmpty())
            s.setValue(QStringLiteral("Main/SaveLastDataInterval_Sec"), interval);
    }
    TKernelArchive kernel;
    QVERIFY(kernel.LoadSettings(ini));
    QCOMPARE(kernel.connectionsCount(), workers);
    QCOMPARE(kernel.lastDataIntervalSec(), seconds);
    // The journal lives beside the program, named after the bus name.
    QCOMPARE(kernel.journalFolder(), QCoreApplication::applicationDirPath() + QStringLiteral("/Journal_DOvariro1"));
    QCOMPARE(kernel.writerConfig().db.port, 1);
    QSettings s(ini, QSettings::IniFormat);
    // In the row with defaults neither key was in the file before, so finding them now shows that
    // LoadSettings writes missing keys back. The file is opened anew to see what is stored there.
    QVERIFY(s.contains(QStringLiteral("Main/DBConnectionsCount")));
    QVERIFY(s.contains(QStringLiteral("Main/SaveLastDataInterval_Sec")));
}

// Creates a QCoreApplication without any GUI, so the tests run without a display;
// applicationDirPath in the settings test needs that object to exist.
QTEST_GUILESS_MAIN(TestArchiveJournal)
#include "tst_archivejournal.moc"

// The page codec: ids and grid cells against hand-computed values, pages built byte by byte that
// must decode and encode back to the same bytes, damaged pages that must never be read past, the
// property block, the page index layout and the layer catalogue.

#include "mapstore/codec/mapcodec.h"

#include <QDataStream>
#include <QtTest>

using namespace mapcodec;

namespace {

// Builds blocks with QDataStream, independently of the codec.
struct Bytes
{
    // Declared before the stream, which keeps a pointer to it and appends to it on each write.
    QByteArray data;
    QDataStream s{&data, QIODevice::WriteOnly};
    // QDataStream writes big-endian unless told otherwise, while the page blocks are
    // little-endian.
    Bytes() { s.setByteOrder(QDataStream::LittleEndian); }
    Bytes& u8(quint8 v) { s << v; return *this; }
    Bytes& u16(quint16 v) { s << v; return *this; }
    Bytes& i32(qint32 v) { s << v; return *this; }
    Bytes& i64(qint64 v) { s << v; return *this; }
    // writeRawData adds the bytes alone; streaming a QByteArray with << would put a 32-bit size in
    // front of them.
    Bytes& raw(const QByteArray& b) { s.writeRawData(b.constData(), b.size()); return *this; }
};

// One record as plain values, before encoding. xy alternates x and y, so its length must be even;
// props reaches the block only when flags has one of the bits 0x3C.
struct Obj
{
    quint16 layer;
    qint64 id;
    qint32 time;
    qint32 map;
    quint8 flags;
    QByteArray props;
    QVector<qint32> xy;
};

// Appends one object to both blocks. The fixed part is 2 + 8 + 4 + 3 + 2 + 1 = 20 bytes,
// kRecordSize. Points carry no object reference, so calls must add records and points in the same
// order.
void appendRecord(Bytes& cat, Bytes& pnt, const Obj& o)
{
    cat.u16(o.layer).i64(o.id).i32(o.time);
    // The 24-bit map number is stored as its high byte, then the low 16 bits little-endian. For -2
    // that gives ff, then fe ff; the arithmetic shift keeps the sign in the high byte.
    cat.u8(quint8(qint8(o.map >> 16))).u16(quint16(o.map & 0xFFFF));
    cat.u16(quint16(o.xy.size() / 2)).u8(o.flags);
    // The size field exists only when a property flag is set. A record with flags 0 or 0x80 ends
    // right after the flag byte.
    if (o.flags & 0x3C)
        cat.u16(quint16(o.props.size())).raw(o.props);
    for (qint32 v : o.xy)
        pnt.i32(v);
}

// Reads a page to its end. The returned views point into cat and pnt, so both arrays must outlive
// the result and stay unmodified; the reader itself may go.
QVector<RecordView> decodeAll(const QByteArray& cat, const QByteArray& pnt, bool* exact)
{
    PageReader r(cat, pnt);
    QVector<RecordView> out;
    RecordView v;
    // exact() has a meaning only once next() has returned false, so the loop runs to the end
    // before it is asked.
    while (r.next(&v))
        out.append(v);
    *exact = r.exact();
    return out;
}

// Makes n points that can be traced to their object by the seed: seed 3 starts at (3000, -21) and
// goes on with (3001, -22). The negative y values exercise the sign as well.
QVector<qint32> pointsOf(int n, int seed)
{
    QVector<qint32> xy;
    for (int i = 0; i < n; ++i)
        xy << (seed * 1000 + i) << -(seed * 7 + i);
    return xy;
}

// Builds the 13-byte own-properties section: mark 11, a zero byte, the mask, two 4-byte colours
// and two palette indexes, 3 + 8 + 2 bytes.
QByteArray ownProps(quint8 mask, qint32 brush, qint32 pen, quint8 bi, quint8 pi)
{
    Bytes b;
    b.u8(11).u8(0).u8(mask).i32(brush).i32(pen).u8(bi).u8(pi);
    return b.data;
}

} // namespace

// Lets addColumn and QFETCH carry lists of page ids in the data tables.
Q_DECLARE_METATYPE(QVector<qint64>)

class TestMapcodec : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots as test functions. A slot named with _data fills the table for the
    // function of the same name, which then runs once per row, so the two names must be kept in
    // step.
    void pageIdLayout();
    void cells_data();
    void cells();
    void gridCounts();
    void cellExtentHoldsItsPoints_data();
    void cellExtentHoldsItsPoints();
    void graphPagesIds_data();
    void graphPagesIds();
    void rectanglePages();
    void pageOfBox_data();
    void pageOfBox();
    void roundTrip_data();
    void roundTrip();
    void literalRecord();
    void droppedObjectsLeaveThePage();
    void damagedPages_data();
    void damagedPages();
    void everyPrefixIsSafe();
    void writerRefusals();
    void props_data();
    void props();
    void pageIndex_data();
    void pageIndex();
    void pageHeader();
    void layersFile();
    void layerAttributes();
};

void TestMapcodec::pageIdLayout()
{
    // Scale 3 and level 5 give the bytes 03 05, column -2 gives fe ff and row 300, 0x012c, gives
    // 2c 01. The negative column shows that its sign must not spill into the row above it.
    const qint64 id = make_page_id(3, 5, -2, 300);
    char b[8];
    qToLittleEndian<qint64>(id, b);
    QCOMPARE(QByteArray(b, 8).toHex(), QByteArray("00000305feff2c01"));
    QCOMPARE(get_Scale(id), 3);
    QCOMPARE(get_page_level(id), 5);
    QCOMPARE(get_page_column(id), -2);
    QCOMPARE(get_page_row(id), 300);
    QCOMPARE(make_page_id(7, 7, 0, 0), qint64(0x07070000));
    QCOMPARE(get_page_row(make_page_id(1, 1, 0, 4007)), 4007);
    // 200 does not fit a signed byte: 200 - 256 = -56.
    QCOMPARE(get_Scale(make_page_id(200, 1, 0, 0)), -56); // the scale byte is signed
}

// Expected cells, chosen where rounding or clamping could go wrong: poles, both ends of the
// longitude range, and the same point at several levels. A column number makes sense only within
// its row, since rows differ in length.
void TestMapcodec::cells_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("equator, meridian 0") << 1 << 0 << 0 << 2003 << 4007;
    QTest::newRow("north pole, +180") << 1 << 1800000000 << 900000000 << 0 << 6;
    QTest::newRow("south pole, -180") << 1 << -1800000000 << -900000000 << 4007 << 0;
    // -180 and +180 are the same meridian but opposite ends of a row: column 0 and the last
    // column, here 3 because this polar row has 4 columns.
    QTest::newRow("south pole, +180") << 1 << 1800000000 << -900000000 << 4007 << 3;
    QTest::newRow("just east of -180") << 1 << -1799999999 << 1 << 2003 << 0;
    QTest::newRow("Moscow, level 1") << 1 << 375912345 << 557512345 << 762 << 2727;
    QTest::newRow("Moscow, level 3") << 3 << 375912345 << 557512345 << 81 << 292;
    QTest::newRow("Moscow, level 6") << 6 << 375912345 << 557512345 << 3 << 13;
    QTest::newRow("Moscow, level 7") << 7 << 375912345 << 557512345 << 0 << 0;
    QTest::newRow("level 6, -180 on the equator") << 6 << -1800000000 << 0 << 8 << 0;
    QTest::newRow("level 6, +180 on the equator") << 6 << 1800000000 << 0 << 8 << 32;
    QTest::newRow("southern hemisphere") << 5 << 1234567 << -337654321 << 33 << 42;
    QTest::newRow("beyond the pole is the pole") << 1 << 1800000000 << 950000000 << 0 << 6;
    QTest::newRow("beyond +180 is +180") << 6 << 2100000000 << 0 << 8 << 32;
}

void TestMapcodec::cells()
{
    QFETCH(int, level);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, row);
    QFETCH(int, column);
    // The row is checked first because gridColumn needs it to know how many columns the parallel
    // has.
    QCOMPARE(gridRow(level, y), row);
    QCOMPARE(gridColumn(level, row, x), column);
}

void TestMapcodec::gridCounts()
{
    // Index 0 is a filler so that a level indexes its own count. A count is the pole-to-pole
    // distance over the page side, rounded up: for level 4, pi * 6378140 = 20037518 m over 137000
    // m is 146.3, hence 147 rows.
    const int rows[] = {0, 4008, 1179, 427, 147, 50, 17, 1};
    for (int level = 1; level <= 7; ++level)
        QCOMPARE(gridRowCount(level), rows[level]);
    // The widest parallel of the first row lies one page side from the pole, so its length is
    // about 2 * pi = 6.28 sides, rounded up to 7 columns. The last row is cut short by the south
    // pole, its parallel is shorter and 4 columns are enough.
    QCOMPARE(gridColumnCount(1, 0), 7);
    QCOMPARE(gridColumnCount(1, 4007), 4);
    QCOMPARE(gridColumnCount(6, 16), 4);
    QCOMPARE(gridColumnCount(7, 0), 1);
    // Level 7 has the single row 0, so row 1 does not exist and the answer is -1, not 0.
    QCOMPARE(gridColumnCount(7, 1), -1);
    QCOMPARE(gridRowCount(0), -1);
    QCOMPARE(gridRowCount(8), -1);
    QCOMPARE(gridRow(8, 0), -1);
    // Level 0 has side 0, not -1, although the grid functions treat it as an invalid level.
    QCOMPARE(WhatSideLengthByScale(0), 0);
    QCOMPARE(WhatSideLengthByScale(4), 137000);
    QCOMPARE(WhatSideLengthByScale(7), 63781400);
    QCOMPARE(WhatSideLengthByScale(8), -1);
    QCOMPARE(WhatSideLengthByScale(-1), -1);
}

void TestMapcodec::cellExtentHoldsItsPoints_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("l1 Moscow") << 1 << 375912345 << 557512345;
    QTest::newRow("l2 south") << 2 << -712345678 << -456789012;
    QTest::newRow("l4 near pole") << 4 << 1234 << 895000000;
    QTest::newRow("l6 equator") << 6 << 100000000 << 1000;
    QTest::newRow("l7") << 7 << 5 << 5;
}

// Goes from a point to its cell and back to the cell's extent, which must contain the point,
// borders included. This catches rounding that differs between the two directions.
void TestMapcodec::cellExtentHoldsItsPoints()
{
    QFETCH(int, level);
    QFETCH(int, x);
    QFETCH(int, y);
    const int r = gridRow(level, y);
    const int c = gridColumn(level, r, x);
    int w, s, e, n;
    QVERIFY(cellExtent(level, r, c, &w, &s, &e, &n));
    QVERIFY2(w <= x && x <= e && s <= y && y <= n,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(w).arg(s).arg(e).arg(n)));
    // Columns count from 0, so the column count itself is the first column that does not exist.
    QVERIFY(!cellExtent(level, r, gridColumnCount(level, r), &w, &s, &e, &n));
}

// Each row lists the full expected sequence, because the order of the ids is part of the contract
// and not just their set.
void TestMapcodec::graphPagesIds_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("west");
    QTest::addColumn<int>("south");
    QTest::addColumn<int>("east");
    QTest::addColumn<int>("north");
    QTest::addColumn<QVector<qint64>>("ids");
    const int mx = 375912345, my = 557512345;
    QTest::newRow("level 8") << 8 << 0 << 0 << 1 << 1 << QVector<qint64>{};
    QTest::newRow("level 0") << 0 << 0 << 0 << 1 << 1 << QVector<qint64>{};
    QTest::newRow("level 7") << 7 << mx << my << mx << my << QVector<qint64>{make_page_id(7, 7, 0, 0)};
    // A single point still yields one page per grid level from the asked one to 7. The level 7 id
    // keeps 6 in its scale byte, as that byte holds the requested level.
    QTest::newRow("point at level 6") << 6 << mx << my << mx << my
                                      << QVector<qint64>{make_page_id(6, 6, 13, 3), make_page_id(6, 7, 0, 0)};
    // Rows north to south, columns west to east; every id carries the asked level in byte 2.
    QTest::newRow("two rows, two columns") << 6 << -1800000000 << -10 << -1799999999 << 10
                                          << QVector<qint64>{make_page_id(6, 6, 0, 8), make_page_id(6, 7, 0, 0)};
    // With south above north, level 6 would have to run from row 8 down to row 3 and gives
    // nothing. At level 7 both latitudes fall in row 0, so that page remains.
    QTest::newRow("south north of north") << 6 << mx << my << mx << 0 << QVector<qint64>{make_page_id(6, 7, 0, 0)};
}

void TestMapcodec::graphPagesIds()
{
    QFETCH(int, level);
    QFETCH(int, west);
    QFETCH(int, south);
    QFETCH(int, east);
    QFETCH(int, north);
    QFETCH(QVector<qint64>, ids);
    QCOMPARE(get_Graph_pages_ids(level, west, south, east, north).toVector(), ids);
}

void TestMapcodec::rectanglePages()
{
    QVector<qint64> ids;
    // A small square inside one cell at every level: one page per (scale, level) pair.
    QVERIFY(rectanglePageIds(375912345, 557512345, 375912400, 557512400, &ids));
    // Scale 1 has grid levels 1 to 7, scale 2 has 2 to 7 and so on: 7 + 6 + 5 + 4 + 3 + 2 + 1 =
    // 28.
    QCOMPARE(ids.size(), 28);
    QCOMPARE(ids.first(), make_page_id(1, 1, 2727, 762));
    QCOMPARE(ids.last(), make_page_id(7, 7, 0, 0));
    // The whole world at level 1 alone is far beyond the limit.
    QVERIFY(!rectanglePageIds(-1800000000, -900000000, 1800000000, 900000000, &ids));
    // The vector still held the 28 ids of the call before, so this also proves that a refusal
    // clears old content.
    QVERIFY(ids.isEmpty());
}

// Boxes are given as minX, minY, maxX, maxY.
void TestMapcodec::pageOfBox_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QVector<int>>("box");
    QTest::addColumn<qint64>("id");
    QTest::newRow("inside one level 1 cell")
        << 1 << QVector<int>{375912345, 557512345, 375912400, 557512400} << make_page_id(1, 1, 2727, 762);
    // The same box fits a level 1 cell, yet the search begins at the object's scale and never goes
    // to a finer level.
    QTest::newRow("scale 6 starts at level 6")
        << 6 << QVector<int>{375912345, 557512345, 375912400, 557512400} << make_page_id(6, 6, 13, 3);
    // No smaller cell holds this box, so the grid level rises to 7 while the scale byte stays 2.
    QTest::newRow("whole world")
        << 2 << QVector<int>{-1800000000, -900000000, 1800000000, 900000000} << make_page_id(2, 7, 0, 0);
    QTest::newRow("scale 0") << 0 << QVector<int>{0, 0, 1, 1} << qint64(0);
    QTest::newRow("scale 8") << 8 << QVector<int>{0, 0, 1, 1} << qint64(0);
}

void TestMapcodec::pageOfBox()
{
    QFETCH(int, scale);
    QFETCH(QVector<int>, box);
    QFETCH(qint64, id);
    QCOMPARE(pageIdOfBox(scale, box[0], box[1], box[2], box[3]), id);
}

void TestMapcodec::roundTrip_data()
{
    QTest::addColumn<QByteArray>("cat");
    QTest::addColumn<QByteArray>("pnt");
    QTest::addColumn<int>("records");

    // Encodes a list of objects into one pair of blocks. The result takes the two byte arrays,
    // because Bytes holds a QDataStream and cannot be copied.
    auto page = [](const QVector<Obj>& objs) {
        Bytes c, p;
        for (const Obj& o : objs)
            appendRecord(c, p, o);
        return qMakePair(c.data, p.data);
    };
    auto row = [&](const char* name, const QVector<Obj>& objs) {
        const auto pg = page(objs);
        QTest::newRow(name) << pg.first << pg.second << objs.size();
    };
    Bytes parts;
    // Two parts of 5 and 4 points, which is why the objects using this block have 9 points.
    parts.u16(2).u16(5).u16(4);
    Bytes extra;
    extra.u16(3).raw("xyz");
    Bytes all;
    all.u16(1).raw("q").u8(4).raw("\xc4\xee\xec 1").u16(2).u16(3).u16(3).raw(ownProps(0xC0, 0x11223344, -5, 0, 0));

    QTest::newRow("empty Cat") << QByteArray() << QByteArray() << 0;
    row("no flags", {{7, 1, 1700000000, 12, 0, {}, pointsOf(3, 1)}});
    row("flag 0x04", {{7, 2, 0, 12, 0x04, ownProps(0xF0, 0x7F102030, 0x10203040, 9, 200), pointsOf(1, 2)}});
    row("flag 0x08", {{7, 3, 0, 12, 0x08, parts.data, pointsOf(9, 3)}});
    row("flag 0x10", {{7, 4, 0, 12, 0x10, QByteArray("\x03" "abc", 4), pointsOf(1, 4)}});
    row("flag 0x20", {{7, 5, 0, 12, 0x20, extra.data, pointsOf(2, 5)}});
    row("every section", {{7, 6, 0, 12, 0x3C, all.data, pointsOf(6, 6)}});
    row("empty text section", {{7, 7, 0, 12, 0x10, QByteArray(1, '\0'), pointsOf(1, 7)}});
    // 0x80 announces no property section, so the record must keep the bit and have no size field.
    row("high flag bit", {{7, 8, 0, 12, 0x80, {}, pointsOf(1, 8)}});
    row("map -1", {{7, 9, 0, -1, 0, {}, pointsOf(1, 9)}});
    // The extremes of the signed 24-bit range. -65536 further down has a low half of zero, so its
    // sign lives in the high byte alone: ff 00 00.
    row("map -8388608", {{7, 10, 0, -8388608, 0, {}, pointsOf(1, 10)}});
    row("map 8388607", {{7, 11, 0, 8388607, 0, {}, pointsOf(1, 11)}});
    row("map -65536", {{7, 12, 0, -65536, 0, {}, pointsOf(1, 12)}});
    row("0 points", {{7, 13, 0, 1, 0, {}, {}}});
    // The largest count a uint16 holds, 65535 * 8 = 524280 bytes of points, along with the largest
    // layer number and a negative id and time.
    row("65535 points", {{65535, -14, -1, 1, 0, {}, pointsOf(65535, 14)}});
    // The middle object has no points, so the third object's points must start directly after the
    // first one's.
    row("several objects", {{1, 15, 5, 1, 0, {}, pointsOf(2, 15)},
                            {2, 16, 6, -2, 0x10, QByteArray("\x01" "z", 2), {}},
                            {3, 17, 7, 3, 0x08, parts.data, pointsOf(9, 17)}});
}

void TestMapcodec::roundTrip()
{
    QFETCH(QByteArray, cat);
    QFETCH(QByteArray, pnt);
    QFETCH(int, records);
    bool exact = false;
    const QVector<RecordView> recs = decodeAll(cat, pnt, &exact);
    // Checked before the comparison below: bytes left unread at the end would otherwise show only
    // as a shorter output.
    QVERIFY(exact);
    QCOMPARE(recs.size(), records);
    PageWriter w;
    for (const RecordView& r : recs)
        QVERIFY(w.add(r));
    QCOMPARE(w.cat.toHex(), cat.toHex());
    QCOMPARE(w.pnt, pnt);

    // The same through the point-array entry of the writer.
    PageWriter w2;
    // x() and y() turn the stored bytes into native integers, which this add() has to turn back
    // into the same bytes.
    for (const RecordView& r : recs) {
        QVector<qint32> xy;
        for (int i = 0; i < r.pointCount; ++i)
            xy << r.x(i) << r.y(i);
        QVERIFY(w2.add(r.layer, r.graphId, r.changeTime, r.map, r.flags, r.props, r.propSize, xy.constData(),
                       r.pointCount));
    }
    QCOMPARE(w2.cat, cat);
    QCOMPARE(w2.pnt, pnt);
}

// Checks fixed bytes rather than a round trip, so a reader and writer wrong in the same way cannot
// agree here.
void TestMapcodec::literalRecord()
{
    const QByteArray cat = QByteArray::fromHex("0201" "0102030405060708" "0000005f" "fffeff" "0200" "10" "0300"
                                               "02" "4142");
    const QByteArray pnt = QByteArray::fromHex("0a000000" "14000000" "ffffffff" "05000000");
    bool exact = false;
    const QVector<RecordView> recs = decodeAll(cat, pnt, &exact);
    QVERIFY(exact);
    QCOMPARE(recs.size(), 1);
    const RecordView& r = recs[0];
    QCOMPARE(int(r.layer), 258);
    QCOMPARE(r.graphId, qint64(0x0807060504030201));
    QCOMPARE(r.changeTime, qint32(0x5f000000));
    QCOMPARE(r.map, -2);
    QCOMPARE(int(r.pointCount), 2);
    QCOMPARE(int(r.flags), 0x10);
    // The view begins after the two-byte block size and includes the text section's own length
    // byte, so it is 3 bytes long for two characters.
    QCOMPARE(QByteArray(r.props, r.propSize), QByteArray("\x02" "AB", 3));
    QCOMPARE(r.x(0), 10);
    QCOMPARE(r.y(0), 20);
    QCOMPARE(r.x(1), -1);
    QCOMPARE(r.y(1), 5);
}

// The middle object carries the dropped flag together with properties and points, so the reader
// must step over all of them to find the third object.
void TestMapcodec::droppedObjectsLeaveThePage()
{
    Bytes c, p, c2, p2;
    const Obj a{1, 1, 0, 1, 0, {}, pointsOf(2, 1)};
    const Obj b{1, 2, 0, 1, 0x02 | 0x10, QByteArray("\x01" "x", 2), pointsOf(3, 2)};
    const Obj d{1, 3, 0, 1, 0, {}, pointsOf(1, 3)};
    appendRecord(c, p, a);
    appendRecord(c, p, b);
    appendRecord(c, p, d);
    appendRecord(c2, p2, a);
    appendRecord(c2, p2, d);
    bool exact = false;
    const QVector<RecordView> recs = decodeAll(c.data, p.data, &exact);
    // Skipping a dropped record is normal reading and does not make the page inexact.
    QVERIFY(exact);
    QCOMPARE(recs.size(), 2);
    QCOMPARE(recs[1].graphId, qint64(3));
    // The dropped object owns 3 points, so this one starts at byte 16 + 24 = 40 of the points.
    QCOMPARE(recs[1].x(0), 3000); // its points follow the dropped object's
    PageWriter w;
    for (const RecordView& r : recs)
        w.add(r);
    QCOMPARE(w.cat, c2.data);
    QCOMPARE(w.pnt, p2.data);
    RecordView dropped = recs[0];
    dropped.flags |= FlagDropped;
    QVERIFY(!w.add(dropped));
}

// Each row lists the ids that must still be delivered. Most start from one good record with two
// points, 16 bytes, to show that damage behind it does not cost that record.
void TestMapcodec::damagedPages_data()
{
    QTest::addColumn<QByteArray>("cat");
    QTest::addColumn<QByteArray>("pnt");
    QTest::addColumn<QVector<qint64>>("ids");

    const Obj a{1, 1, 0, 1, 0, {}, pointsOf(2, 1)};
    Bytes c, p;
    appendRecord(c, p, a);
    const QByteArray aCat = c.data, aPnt = p.data;

    QTest::newRow("record cut short") << aCat + QByteArray(10, '\1') << aPnt << QVector<qint64>{1};
    // The 20 fixed bytes are complete and flag 0x10 is set, but the block ends where the size
    // field should be.
    QTest::newRow("property size missing")
        << aCat + QByteArray::fromHex("0100" "0200000000000000" "00000000" "000001" "0000" "10") << aPnt
        << QVector<qint64>{1};
    // The size field says ff 00, 255 bytes, and only two follow.
    QTest::newRow("property block past the block")
        << aCat + QByteArray::fromHex("0100" "0200000000000000" "00000000" "000001" "0000" "10" "ff00" "0361")
        << aPnt << QVector<qint64>{1};
    {
        Bytes c2, p2;
        appendRecord(c2, p2, a);
        appendRecord(c2, p2, {1, 2, 0, 1, 0, {}, pointsOf(100, 2)});
        appendRecord(c2, p2, {1, 3, 0, 1, 0, {}, {}});
        appendRecord(c2, p2, {1, 4, 0, 1, 0, {}, pointsOf(1, 4)});
        // 56 bytes of points remain. Object 2 needs bytes 16 to 816 and is skipped; object 3 has
        // no points and is kept. Object 4 starts at 816, so it is skipped too: the position must
        // advance past a skipped object, or object 4 would be given coordinates belonging to
        // object 2.
        QTest::newRow("points past the block: objects skipped")
            << c2.data << p2.data.left(aPnt.size() + 40) << QVector<qint64>{1, 3};
    }
    // The record is intact and is delivered; only exact() reports the 8 unread bytes.
    QTest::newRow("points left over") << aCat << aPnt + QByteArray(8, '\0') << QVector<qint64>{1};
    QTest::newRow("no points at all") << aCat << QByteArray() << QVector<qint64>{};
    // One byte less than the fixed part of a record.
    QTest::newRow("half a record only") << QByteArray(19, '\0') << QByteArray() << QVector<qint64>{};
}

void TestMapcodec::damagedPages()
{
    QFETCH(QByteArray, cat);
    QFETCH(QByteArray, pnt);
    QFETCH(QVector<qint64>, ids);
    // Copies of exactly the block sizes, so a sanitizer sees any read past them.
    QScopedArrayPointer<char> c(new char[qMax(1, cat.size())]), p(new char[qMax(1, pnt.size())]);
    memcpy(c.data(), cat.constData(), size_t(cat.size()));
    memcpy(p.data(), pnt.constData(), size_t(pnt.size()));
    PageReader r(c.data(), cat.size(), p.data(), pnt.size());
    QVector<qint64> got;
    RecordView v;
    while (r.next(&v)) {
        got << v.graphId;
        // Checks the end of each point, so the last one must lie wholly inside the block.
        for (int i = 0; i < v.pointCount; ++i)
            QVERIFY(v.points + (i + 1) * kPointSize <= p.data() + pnt.size());
    }
    QCOMPARE(got, ids);
    QVERIFY(!r.exact());
}

void TestMapcodec::everyPrefixIsSafe()
{
    Bytes c, p;
    Bytes all;
    // Sections stand in the order 0x20, 0x10, 0x08, 0x04 and take 3 + 3 + 4 + 13 = 23 bytes. With
    // the fixed part and the size field the first record is 45 bytes, the second 24.
    all.u16(1).raw("q").u8(2).raw("ab").u16(1).u16(3).raw(ownProps(0xC0, 1, 2, 3, 4));
    appendRecord(c, p, {1, 1, 0, 1, 0x3C, all.data, pointsOf(3, 1)});
    appendRecord(c, p, {2, 2, 0, -1, 0x10, QByteArray("\x01" "z", 2), pointsOf(2, 2)});
    for (int n = 0; n <= c.data.size(); ++n) {
        // For n = 0 one byte is allocated, but the reader is told that the length is 0.
        QScopedArrayPointer<char> buf(new char[qMax(1, n)]);
        memcpy(buf.data(), c.data.constData(), size_t(n));
        PageReader r(buf.data(), n, p.data.constData(), p.data.size());
        RecordView v;
        int count = 0;
        while (r.next(&v)) {
            QVERIFY(v.props == nullptr || v.props + v.propSize <= buf.data() + n);
            ++count;
        }
        QVERIFY(count <= 2);
        // Only the full 69 bytes are exact. At n = 45 the first record is whole and nothing is
        // cut, but the second record's 16 bytes of points stay unread.
        QCOMPARE(r.exact(), n == c.data.size());
    }
}

void TestMapcodec::writerRefusals()
{
    PageWriter w;
    qint32 xy[2] = {1, 2};
    // One past each end of the 24-bit range, -8388608 to 8388607. Written anyway, 8388608 would
    // read back as -8388608.
    QVERIFY(!w.add(1, 1, 0, 8388608, 0, nullptr, 0, xy, 1));
    QVERIFY(!w.add(1, 1, 0, -8388609, 0, nullptr, 0, xy, 1));
    QVERIFY(!w.add(1, 1, 0, 0, FlagDropped, nullptr, 0, xy, 1));
    // A refusal must leave both blocks and the counter as they were; a half-written record would
    // shift everything after it.
    QCOMPARE(w.count(), 0);
    QVERIFY(w.cat.isEmpty() && w.pnt.isEmpty());
    // A property block the flags do not announce is not written.
    QVERIFY(w.add(1, 1, 0, 0, 0, "abc", 3, xy, 1));
    // Exactly 20 bytes: without a property flag a reader expects no size field, so writing one
    // would be taken for the next record.
    QCOMPARE(w.cat.size(), kRecordSize);
}

void TestMapcodec::props_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("repairedFlags");
    QTest::addColumn<QByteArray>("repaired");

    const QByteArray own = ownProps(0xC0, 0x11223344, 0x55667788, 0, 0);
    QTest::newRow("text") << 0x10 << QByteArray("\x03" "abc", 4) << true << 0x10 << QByteArray("\x03" "abc", 4);
    QTest::newRow("text cut") << 0x10 << QByteArray("\x05" "a", 2) << false << 0x00 << QByteArray();
    // The text section, length 1 and "a", is whole. The parts section announces 3 counts, 6 bytes,
    // and has 2, so repair keeps the text and clears 0x08.
    QTest::newRow("text fine, parts cut") << 0x18 << QByteArray("\x01" "a" "\x03\x00\x01\x00", 6) << false << 0x10
                                          << QByteArray("\x01" "a", 2);
    // Bytes that no flag announces are an error as well, and repair removes them.
    QTest::newRow("block without flags") << 0x00 << QByteArray("zz") << false << 0x00 << QByteArray();
    QTest::newRow("own colours") << 0x04 << own << true << 0x04 << own;
    QTest::newRow("own colours cut") << 0x04 << own.left(12) << false << 0x00 << QByteArray();
    // Both sections parse, the text being empty, yet the parse fails because of the extra byte.
    // Repair keeps both flags and drops just that byte.
    QTest::newRow("trailing byte") << 0x14 << QByteArray("\x00", 1) + own + "!" << false << 0x14
                                   << QByteArray("\x00", 1) + own;
    QTest::newRow("other bits kept") << 0x91 << QByteArray("\x01" "b", 2) << true << 0x91 << QByteArray("\x01" "b", 2);
    // 0x83 has no section bit, so repair empties the block and leaves the flags as they are.
    QTest::newRow("other bits kept on repair") << 0x83 << QByteArray("x") << false << 0x83 << QByteArray();
}

void TestMapcodec::props()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, block);
    QFETCH(bool, ok);
    QFETCH(int, repairedFlags);
    QFETCH(QByteArray, repaired);
    PropSections s;
    QCOMPARE(parseProps(quint8(flags), block.constData(), block.size(), &s), ok);
    quint8 f = quint8(flags);
    QCOMPARE(repairProps(&f, block), repaired);
    // repairProps writes through the pointer, so the flags can be compared only after the call.
    QCOMPARE(int(f), repairedFlags);
    // A whole block is rebuilt byte for byte from its sections.
    if (ok) {
        // Starts from the original flags because buildProps sets just the section bits; others,
        // such as 0x81 in one row, must come through unchanged.
        quint8 f2 = quint8(flags);
        QCOMPARE(buildProps(s, &f2), block);
        QCOMPARE(int(f2), flags);
    }
}

void TestMapcodec::pageIndex_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<qint64>("entry");
    QTest::newRow("level 7 is first") << 7 << 0 << 0 << qint64(0);
    QTest::newRow("level 6 next") << 6 << 0 << 0 << qint64(1);
    // Level 7 takes entry 0, level 6 starts at 1 and its first row has 7 columns, so the second
    // row starts at 8.
    QTest::newRow("level 6 second row") << 6 << 1 << 0 << qint64(1 + 7);
    // Level 6 ends at 388 and level 5 begins at 389: levels follow each other without gaps.
    QTest::newRow("level 6 last cell") << 6 << 16 << 3 << qint64(388);
    QTest::newRow("level 5 first") << 5 << 0 << 0 << qint64(389);
    QTest::newRow("level 1 first") << 1 << 0 << 0 << qint64(2035528);
    // The row has columns 0 to 3. Simple addition would give 389, which belongs to level 5, so the
    // column has to be checked against its row.
    QTest::newRow("column past the row") << 6 << 16 << 4 << qint64(-1);
    QTest::newRow("row past the grid") << 6 << 17 << 0 << qint64(-1);
    QTest::newRow("level 8") << 8 << 0 << 0 << qint64(-1);
    QTest::newRow("negative column") << 3 << 5 << -1 << qint64(-1);
}

void TestMapcodec::pageIndex()
{
    QFETCH(int, level);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(qint64, entry);
    QCOMPARE(pageIndexEntry(level, row, column), entry);
    // Level 1 comes last, from entry 2035528 to the end, and so makes up 20458368 of these
    // entries.
    QCOMPARE(pageIndexEntryCount(), qint64(22493896));
    QCOMPARE(pageIndexFileName(3), QStringLiteral("S3/PagesIndex_3"));
    QCOMPARE(catFileName(3, 12), QStringLiteral("S3/CatData_3_12"));
    QCOMPARE(pntFileName(3, 12), QStringLiteral("S3/PntData_3_12"));
}

void TestMapcodec::pageHeader()
{
    PageFileHeader h;
    h.level = 3;
    h.column = -4;
    h.row = 300;
    h.records = 2;
    h.catLength = 40;
    h.pntOffset = 1024;
    h.pntLength = 64;
    const QByteArray b = encodePageHeader(h);
    // 1 + 2 + 2 + 5 * 4 = 25 bytes, kPageHeaderSize. Column -4 is fc ff, row 300 is 2c 01, and the
    // reserved field, left at its default, is written as zeros.
    QCOMPARE(b.toHex(), QByteArray("03" "fcff" "2c01" "02000000" "28000000" "00040000" "00000000" "40000000"));
    PageFileHeader d;
    QVERIFY(!decodePageHeader(b.constData(), b.size() - 1, &d));
    QVERIFY(decodePageHeader(b.constData(), b.size(), &d));
    // Encoding the decoded header again compares all its fields at once.
    QCOMPARE(encodePageHeader(d), b);
    quint16 file = 0;
    qint32 off = 0;
    const QByteArray e = encodeIndexEntry(12, 77777);
    // A uint16 file number and an int32 offset: 77777 is 0x00012fd1, stored as d1 2f 01 00.
    QCOMPARE(e.toHex(), QByteArray("0c00d12f0100"));
    QVERIFY(!decodeIndexEntry(e.constData(), 5, &file, &off));
    QVERIFY(decodeIndexEntry(e.constData(), 6, &file, &off));
    QCOMPARE(int(file), 12);
    QCOMPARE(off, 77777);
}

void TestMapcodec::layersFile()
{
    QVector<LayerFileEntry> layers(2);
    layers[0].number = 10;
    layers[0].type = 2;
    layers[0].name = "Houses";
    layers[0].attributes = QByteArray(27, '\3');
    layers[1].number = 1922;
    layers[1].type = 3;
    layers[1].name = "";
    layers[1].signName = "\xc7\xed\xe0\xea";
    const QByteArray file = writeLayersFile(layers);
    // The first byte is the header's length, itself included. The int32 layer count follows, then
    // the first layer's number, 10.
    QCOMPARE(file.left(7).toHex(), QByteArray("01" "02000000" "0a00"));
    QVector<LayerFileEntry> back;
    QVERIFY(readLayersFile(file, &back));
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[0].name, QByteArray("Houses"));
    QCOMPARE(back[0].attributes, layers[0].attributes);
    QCOMPARE(int(back[1].number), 1922);
    QCOMPARE(back[1].signName, layers[1].signName);
    QCOMPARE(writeLayersFile(back), file);

    // A longer header is skipped.
    QByteArray withHeader = file;
    // Length 4 covers this byte and the three inserted after it, so the layer count is now read
    // from offset 4.
    withHeader[0] = 4;
    withHeader.insert(1, "abc");
    QVERIFY(readLayersFile(withHeader, &back));
    QCOMPARE(back.size(), 2);

    // Every cut gives false and never more entries than it holds.
    for (int n = 0; n < file.size(); ++n) {
        QVERIFY(!readLayersFile(file.left(n), &back));
        // Any cut falls within the second entry or earlier, so at most one entry is whole. As the
        // vector held two before the loop, this also shows that old entries are replaced.
        QVERIFY(back.size() <= 1);
    }
    // Announces 2147483647 layers with no data behind the count. The reader must find the data
    // missing and not rely on the number.
    QByteArray huge = QByteArray::fromHex("01ffffff7f");
    QVERIFY(!readLayersFile(huge, &back));
    QVERIFY(!readLayersFile(QByteArray::fromHex("01ffffffff"), &back));
}

void TestMapcodec::layerAttributes()
{
    // The integers here are big-endian, unlike those of the page blocks: 00 00 00 03 is width 3
    // and 00 0f 42 40 is 1000000. The sizes are signed bytes, fe for -2 and fb for -5.
    const QByteArray a = QByteArray::fromHex("00" "0a0b0c" "00" "203040" "01" "05" "00000003" "01" "fe" "fb"
                                             "000003e8" "000f4240" "01" "09");
    const LayerAttributes r = decodeLayerAttributes(a);
    // The three colour bytes after the leading zero are placed from bit 8 upward, so 0a 0b 0c
    // becomes 0x0c0b0a00.
    QCOMPARE(r.penColor, qint32(0x0c0b0a00));
    QCOMPARE(r.brushColor, qint32(0x40302000));
    QVERIFY(r.transparent);
    QCOMPARE(r.width, 3);
    QVERIFY(r.visible);
    QCOMPARE(r.maxSize, -2);
    QVERIFY(r.extended);
    QCOMPARE(r.brushType, 5);
    QCOMPARE(r.minSize, -5);
    QCOMPARE(r.minScale, 1000);
    QCOMPARE(r.maxScale, 1000000);
    QVERIFY(r.carried);
    QCOMPARE(r.kind, 9);
    QCOMPARE(encodeLayerAttributes(r), a);
    // A short block: the missing bytes count as 0, the extended fields stay unset.
    const LayerAttributes s = decodeLayerAttributes(a.left(4));
    QCOMPARE(s.penColor, qint32(0x0c0b0a00));
    QVERIFY(!s.visible);
    QVERIFY(!s.extended);
}

// Runs the tests without creating an application object, so no test here may depend on one. The
// moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestMapcodec)
#include "tst_mapcodec.moc"

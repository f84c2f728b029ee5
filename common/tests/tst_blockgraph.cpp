// Block graph objects: the stream form, version mapping and truncated or lying streams; and the
// dynamic map model's ownership.

#include <QBuffer>
#include <QStandardItem>
#include <QtTest>

#include <functional>
#include <QPolygonF>
#include <QLinearGradient>

#include "common/blockgraph.h"
#include "common/dinamicmapmodel.h"

namespace {

// Makes one item on the heap for a block's items array; the tests never delete it themselves.
AbsGraphObject* item(qint32 type, qint64 id, const QString& name, const QList<QPoint>& pts,
                     const QMap<QString, QVariant>& props)
{
    auto* i = new AbsGraphObject;
    i->type = type;
    i->id = id;
    i->name = name;
    i->points = pts;
    i->props = props;
    return i;
}

// Fills every field of a block with distinct values, so that a swapped or skipped field shows up
// in compareBlocks. Item i gets type i + 1 and id 100 + i, and only the first is called
// "BasePoint". Corners include negative numbers and color2 has an alpha of its own.
void fill(BlockGraphObject& b, int version, int n)
{
    b.version = version;
    b.id = 0x0102030405060708LL;
    b.x1 = -10;
    b.y1 = 20;
    b.x2 = 30;
    b.y2 = -40;
    b.color1 = QColor(1, 2, 3);
    b.color2 = QColor(4, 5, 6, 7);
    b.param = 9;
    b.count = n;
    // The array is allocated even for n = 0, with one slot that is left unset; count says how many
    // are real.
    b.items = new AbsGraphObject*[n > 0 ? n : 1];
    for (int i = 0; i < n; ++i)
        b.items[i] = item(i + 1, 100 + i, i == 0 ? QStringLiteral("BasePoint") : QStringLiteral("item %1").arg(i),
                          {QPoint(i, -i), QPoint(1000000, 2000000)},
                          {{QStringLiteral("Color"), QColor(Qt::red)}, {QStringLiteral("A"), 5}});
}

// Takes the block by non-const reference because writing can raise its version, as roundTrip
// checks. The stream version must match the one in read().
QByteArray write(BlockGraphObject& b)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << &b;
    return out;
}

// Returns the stream status instead of checking it, since damaged input is expected in some tests
// and the block is still inspected afterwards.
QDataStream::Status read(const QByteArray& bytes, BlockGraphObject& b)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QDataStream s(&buf);
    s.setVersion(QDataStream::Qt_4_5);
    s >> &b;
    return s.status();
}

// A failed QCOMPARE leaves only this helper, not the calling test; the failure is still recorded.
// Counts are compared before the loop, so a mismatch returns before an item of the shorter block
// could be read out of range.
void compareBlocks(const BlockGraphObject& a, const BlockGraphObject& b)
{
    QCOMPARE(a.version, b.version);
    QCOMPARE(a.id, b.id);
    QCOMPARE(QRect(QPoint(a.x1, a.y1), QPoint(a.x2, a.y2)), QRect(QPoint(b.x1, b.y1), QPoint(b.x2, b.y2)));
    QCOMPARE(a.color1, b.color1);
    QCOMPARE(a.color2, b.color2);
    QCOMPARE(a.param, b.param);
    QCOMPARE(a.count, b.count);
    for (int i = 0; i < a.count; ++i) {
        QCOMPARE(a.items[i]->type, b.items[i]->type);
        QCOMPARE(a.items[i]->id, b.items[i]->id);
        QCOMPARE(a.items[i]->name, b.items[i]->name);
        QCOMPARE(a.items[i]->points, b.items[i]->points);
        QCOMPARE(a.items[i]->props, b.items[i]->props);
    }
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for the
// test of the same name.
class TestBlockGraph : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void readsOlderVersions_data();
    void readsOlderVersions();
    void headerOnly();
    void propertiesAscending();
    void shortStreams_data();
    void shortStreams();
    void baseBehaviour();
    void mapModelOwnership();
    void propertyValues_data();
    void propertyValues();
    void hostileValueCounts_data();
    void hostileValueCounts();
};

// Versions 1 and 2 are written as 3 and 4, that is, raised by two; 3 and 4 are written unchanged.
void TestBlockGraph::roundTrip_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("writtenAs");
    QTest::addColumn<int>("items");
    QTest::newRow("version 4, unchanged") << 4 << 4 << 3;
    QTest::newRow("version 3") << 3 << 3 << 1;
    QTest::newRow("version 1 becomes 3") << 1 << 3 << 2;
    QTest::newRow("version 2 becomes 4") << 2 << 4 << 2;
}

void TestBlockGraph::roundTrip()
{
    QFETCH(int, version);
    QFETCH(int, writtenAs);
    QFETCH(int, items);
    BlockGraphObject b;
    fill(b, version, items);
    const QByteArray bytes = write(b);
    // Writing changes the version in the block itself, which is why the block read back can be
    // compared with b directly.
    QCOMPARE(b.version, writtenAs);
    BlockGraphObject back;
    QCOMPARE(read(bytes, back), QDataStream::Ok);
    compareBlocks(back, b);
}

void TestBlockGraph::readsOlderVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("param");
    QTest::newRow("version 1 carries 3") << 1 << 3;
    QTest::newRow("version 2 carries 0") << 2 << 0;
}

// The bytes are put together by hand because write() would raise the version and add the param
// field. Reading has to supply the missing param: 3 for version 1 and 0 for version 2.
void TestBlockGraph::readsOlderVersions()
{
    QFETCH(int, version);
    QFETCH(int, param);
    // Older blocks have no param field.
    QByteArray bytes;
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        // Field order is version, id, item count, four corners and two colours. From version 3 on,
        // param would follow here.
        s << qint32(version) << qint64(5) << qint32(1) << qint32(1) << qint32(2) << qint32(3) << qint32(4)
          << QColor(Qt::blue) << QColor(Qt::green);
        // The single item: type, id, name, points, properties.
        s << qint32(3) << qint64(6) << QStringLiteral("line") << QList<QPoint>{QPoint(1, 1)}
          << QMap<QString, QVariant>{{QStringLiteral("PixelWidth"), 2}};
    }
    BlockGraphObject b;
    QCOMPARE(read(bytes, b), QDataStream::Ok);
    // Reading keeps the old version number; only writing raises it.
    QCOMPARE(b.version, version);
    QCOMPARE(b.param, param);
    QCOMPARE(b.count, 1);
    QCOMPARE(b.items[0]->name, QStringLiteral("line"));
    // Written again as the newer form, and read back the same.
    const QByteArray again = write(b);
    BlockGraphObject c;
    QCOMPARE(read(again, c), QDataStream::Ok);
    QCOMPARE(c.version, version + 2);
    QCOMPARE(c.param, param);
    // The second write raised b.version too, so both blocks now hold version + 2 and match in
    // full.
    compareBlocks(c, b);
}

// A new block has version 3 and no items, so its stream is the bare header, 58 bytes. An invalid
// colour takes the same 11 bytes as a valid one: one for the kind and five 16-bit numbers.
void TestBlockGraph::headerOnly()
{
    BlockGraphObject b;
    QCOMPARE(b.version, 3);
    QVERIFY(!b.color1.isValid());
    const QByteArray bytes = write(b);
    // version, id, count, 4 corners, 2 colours (11 bytes each), param.
    QCOMPARE(bytes.size(), 4 + 8 + 4 + 16 + 22 + 4);
}

void TestBlockGraph::propertiesAscending()
{
    BlockGraphObject b;
    fill(b, 3, 1);
    // The keys are listed out of order on purpose; the stream must hold them sorted.
    b.items[0]->props = {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}, {QStringLiteral("c"), 3}};
    const QByteArray bytes = write(b);
    const int a = bytes.indexOf(QByteArray("\0a", 2));
    const int bb = bytes.indexOf(QByteArray("\0b", 2));
    const int c = bytes.indexOf(QByteArray("\0c", 2));
    QVERIFY(a > 0 && a < bb && bb < c);
}

// The expected number is how many whole items the reader may keep: the lesser of declared and
// present, with a negative count taken as none. So 5 declared with 2 present gives 2, and 0
// declared gives 0 although item bytes follow.
void TestBlockGraph::shortStreams_data()
{
    QTest::addColumn<int>("declared");
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("expected");
    QTest::newRow("five declared, two present") << 5 << 2 << 2;
    QTest::newRow("huge count, one present") << 0x7fffffff << 1 << 1;
    QTest::newRow("negative count") << -3 << 2 << 0;
    QTest::newRow("zero count, items follow") << 0 << 2 << 0;
}

void TestBlockGraph::shortStreams()
{
    QFETCH(int, declared);
    QFETCH(int, present);
    QFETCH(int, expected);
    BlockGraphObject src;
    fill(src, 4, present);
    QByteArray bytes = write(src);
    // Patch the declared count (after version and id).
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    // Version takes 4 bytes and id 8, so the count sits at bytes 12 to 15. Overwriting it in place
    // leaves the items behind it untouched.
    patch.device()->seek(12);
    patch << qint32(declared);
    BlockGraphObject b;
    // The status is not checked here; what matters is that count matches the items that were
    // really read.
    read(bytes, b);
    QCOMPARE(b.count, expected);
    // The items kept are the first ones of the stream, in their order.
    for (int i = 0; i < b.count; ++i)
        QCOMPARE(b.items[i]->id, src.items[i]->id);
}

// Pins what the base class does when a derived class overrides nothing: coordinates stay as
// passed, the properties table returns the row number it was given, and null items are accepted.
void TestBlockGraph::baseBehaviour()
{
    AbsGraphObject o;
    QCOMPARE(o.id, 0);
    QCOMPARE(o.type, 0);
    // Spot checks on the order of the name table, which is indexed by type number.
    QCOMPARE(QString::fromLatin1(AbsGraphObject::typeNames[4]), QStringLiteral("Polygone"));
    QCOMPARE(QString::fromLatin1(AbsGraphObject::typeNames[14]), QStringLiteral("BigArrow"));
    int a = 1, b = 2, c = 3, d = 4;
    o.getCoordsMinMax(a, b, c, d);
    QCOMPARE(QList<int>({a, b, c, d}), QList<int>({1, 2, 3, 4}));
    QCOMPARE(o.preparePropsTable(nullptr, 7), 7);
    QVERIFY(!o.completed());
    QVERIFY(!o.isContains(nullptr));
    o.name = QStringLiteral("sign");
    QStandardItem it;
    o.prepareMainItem(&it);
    QCOMPARE(it.text(), QStringLiteral("sign"));
    o.prepareMainItem(nullptr);
}

void TestBlockGraph::mapModelOwnership()
{
    // One primitive of each kind, each with its own pens and brushes: freed once with the model.
    auto* model = new MapQt::DinamicMapModel;
    MapQt::MapRegion* region = model->ensureRegion(MapQt::RegionVehicles, 2);
    QCOMPARE(region->layers.size(), 2);
    // Asking again for a region that exists returns the same object, even with a smaller layer
    // count.
    QCOMPARE(model->ensureRegion(MapQt::RegionVehicles, 1), region);
    region->layers[0]->pen = new QPen(Qt::red);
    region->layers[0]->brush = new QBrush(Qt::blue);
    auto* obj = new MapQt::MapObject;
    region->layers[0]->objects << obj;
    // The order is part of the test: the loop expects types 1 to 7 in this sequence, and the casts
    // below rely on the trace being at index 0 and the car at index 4.
    QList<MapQt::MapPrimitive*> all = {new MapQt::MapTrace, new MapQt::MapPolygon, new MapQt::MapPolyline,
                                       new MapQt::MapLabel, new MapQt::MapCar,     new MapQt::MapRichText,
                                       new MapQt::MapImage};
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(int(all[i]->type), i + 1);
        all[i]->pen = new QPen(Qt::black);
        all[i]->brush = new QBrush(Qt::white);
    }
    static_cast<MapQt::MapTrace*>(all[0])->setPoints({{1, 2}, {3, 4}});
    QCOMPARE(static_cast<MapQt::MapTrace*>(all[0])->count, 2);
    // The car has two pens beyond the common one, and they must be freed with it as well.
    static_cast<MapQt::MapCar*>(all[4])->ringPen = new QPen;
    static_cast<MapQt::MapCar*>(all[4])->radiusPen = new QPen;
    // From here everything hangs on the model: region, layer, object, primitives, pens and
    // brushes. The test must not delete any of them itself.
    obj->primitives = all;
    model->ensureRegion(MapQt::RegionRuler, 1);
    model->removeRegion(MapQt::RegionRuler);
    // Removing a region that was never made must do nothing.
    model->removeRegion(12345);
    QCOMPARE(model->keys(), QList<int>{MapQt::RegionVehicles});
    MapPrimitiveRib rib;
    QCOMPARE(rib.x1, 0);
    // The one delete of the test; a part freed twice would typically crash here, while a leak
    // needs a memory checker to be seen.
    delete model;
}

// Property values of every kind come back as written, in the stream versions signs are kept in.
void TestBlockGraph::propertyValues_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QVariant>("value");
    QLinearGradient gradient(0, 0, 10, 10);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(0.5, Qt::green);
    gradient.setColorAt(1, Qt::blue);
    // Three levels of lists, so reading has to recurse into elements that are lists themselves.
    const QVariantList nested{1, QStringLiteral("a"), QVariantList{2, QVariantList{3}}};
    const QList<QPair<const char*, QVariant>> values{
        {"int", QVariant(7)},
        {"text", QVariant(QStringLiteral("Тверская"))},
        {"colour", QVariant(QColor(1, 2, 3, 4))},
        {"solid brush", QVariant(QBrush(Qt::red))},
        {"gradient brush", QVariant(QBrush(gradient))},
        {"polygon", QVariant(QPolygon(QVector<QPoint>{QPoint(1, 2), QPoint(-3, 4)}))},
        {"polygon of reals", QVariant(QPolygonF(QVector<QPointF>{QPointF(1.5, 2), QPointF(-3, 4.25)}))},
        {"nested lists", QVariant(nested)},
        {"string list", QVariant(QStringList{QStringLiteral("x"), QString()})},
        {"map of lists", QVariant(QVariantMap{{QStringLiteral("k"), nested}, {QStringLiteral("j"), 2}})},
        {"hash", QVariant(QVariantHash{{QStringLiteral("k"), QStringLiteral("v")}})},
        {"byte array list", QVariant::fromValue(QByteArrayList{"a", "bc"})},
        {"empty list", QVariant(QVariantList())},
    };
    // Thirteen values under two stream versions make 26 rows, and the version is part of the row
    // name so that a failure tells which one broke.
    for (int version : {int(QDataStream::Qt_4_5), int(QDataStream::Qt_4_8)})
        for (const auto& v : values)
            QTest::newRow(qPrintable(QStringLiteral("%1, version %2").arg(QLatin1String(v.first)).arg(version))) << version << v.second;
}

void TestBlockGraph::propertyValues()
{
    QFETCH(int, version);
    QFETCH(QVariant, value);
    BlockGraphObject b;
    fill(b, 4, 1);
    b.items[0]->props.insert(QStringLiteral("V"), value);
    // The streams are set up here because write() and read() are fixed to one version, while this
    // test takes it from the row.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version);
    out << &b;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QDataStream in(&buf);
    in.setVersion(version);
    BlockGraphObject back;
    in >> &back;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(back.count, 1);
    QCOMPARE(back.items[0]->props.value(QStringLiteral("V")), value);
    // Comparing the whole map also covers the "Color" and "A" properties that fill() put beside
    // the new value.
    QCOMPARE(back.items[0]->props, b.items[0]->props);
}

// A property value declaring more elements than its bytes hold makes the block damaged; it never
// asks for the memory the count names.
void TestBlockGraph::hostileValueCounts_data()
{
    QTest::addColumn<QByteArray>("value"); // the stream form of the value after its type and null flag
    QTest::addColumn<quint32>("type");
    // Builds the raw bytes of a value. The version must be the one hostileValueCounts reads with,
    // or the fields would be laid out differently.
    auto bytes = [](const std::function<void(QDataStream&)>& f) {
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_8);
        f(s);
        return b;
    };
    // The count is all there is: about four billion elements declared and no bytes behind it.
    QTest::newRow("list") << bytes([](QDataStream& s) { s << quint32(0xffffffff); }) << quint32(QMetaType::QVariantList);
    QTest::newRow("string list") << bytes([](QDataStream& s) { s << quint32(0xffffffff); }) << quint32(QMetaType::QStringList);
    // The outer count of 1 is true and only the inner one lies, so a check of the outermost list
    // alone would miss it. The inner list is preceded by its type and null flag, like any stored
    // QVariant.
    QTest::newRow("list in a list") << bytes([](QDataStream& s) {
        s << quint32(1) << quint32(QMetaType::QVariantList) << qint8(0) << quint32(0x7fffffff);
    }) << quint32(QMetaType::QVariantList);
    // The same nesting through a map: one honest entry with key "k", whose list value declares too
    // much.
    QTest::newRow("list in a map") << bytes([](QDataStream& s) {
        s << quint32(1) << QStringLiteral("k") << quint32(QMetaType::QVariantList) << qint8(0) << quint32(0xfffffff0);
    }) << quint32(QMetaType::QVariantMap);
    QTest::newRow("map") << bytes([](QDataStream& s) { s << quint32(0x40000000); }) << quint32(QMetaType::QVariantMap);
    QTest::newRow("polygon") << bytes([](QDataStream& s) { s << quint32(0x7fffffff); }) << quint32(QMetaType::QPolygon);
    // A gradient brush stores its style, colour and four integers before the stops, so the reader
    // gets through valid fields first and meets the false count last.
    QTest::newRow("gradient stops") << bytes([](QDataStream& s) {
        s << quint8(Qt::LinearGradientPattern) << QColor(Qt::red) << qint32(0) << qint32(0) << qint32(0) << qint32(0)
          << quint32(0xffffffff);
    }) << quint32(QMetaType::QBrush);
}

// Splices a damaged property into a block that is otherwise well formed. The item is written
// without properties, its empty property count is cut off, and a count of 1 with key, type, null
// flag and the row's bytes takes its place.
void TestBlockGraph::hostileValueCounts()
{
    QFETCH(QByteArray, value);
    QFETCH(quint32, type);
    BlockGraphObject b;
    fill(b, 4, 1);
    b.items[0]->props.clear();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << &b;
    // This works because the property count is the last thing in the block: there is one item, and
    // properties are its last field.
    bytes.chop(4); // the empty property count
    QDataStream tail(&bytes, QIODevice::Append);
    tail.setVersion(QDataStream::Qt_4_8);
    tail << quint32(1) << QStringLiteral("V") << type << qint8(0);
    bytes += value;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QDataStream in(&buf);
    in.setVersion(QDataStream::Qt_4_8);
    BlockGraphObject back;
    in >> &back;
    QVERIFY(in.status() != QDataStream::Ok);
    // Both outcomes are accepted: the reader may drop the item, or keep it without the damaged
    // property. What it may not do is report success or hand out a partly read value.
    QVERIFY(back.count <= 1);
    if (back.count == 1)
        QVERIFY(back.items[0]->props.isEmpty());
}

// Supplies main(). The class is declared in a .cpp file, so its moc output has to be included
// after it.
QTEST_MAIN(TestBlockGraph)
#include "tst_blockgraph.moc"

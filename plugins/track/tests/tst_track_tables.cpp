// The parameter table and the parking rows both players fill: texts, colours and roles against
// figures worked out by hand. Runs with TZ=UTC, so local times read as UTC.
#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <cstring>
#include <limits>

#include "plugins/track/paramtable.h"
#include "plugins/track/parkingrows.h"
#include "plugins/track/traceviewer.h"

// Fills item models through ParamTable and ParkingRows and compares the resulting cells with
// expected texts, background colours and item roles. A route table is built from samples keyed by
// object, second and sensor number, a point table from one PlayData record; the catalogue that
// describes their sensors may be null in both. rows() and header() flatten a model to strings, so
// a comparison covers the order and number of rows as well as their texts. described() and stop()
// build the input. The tests share constants but no changing state, since models, samples and
// catalogues are local to a test. Registering SensorInfo as a meta type lets it serve as a column
// of test data.
Q_DECLARE_METATYPE(SensorInfo)

namespace {

// 1700000000 = 19675 days + 80000 s; 80000 s = 22 h 13 min 20 s; day 19675 is 14.11.2023.
constexpr quint32 kWord = 1700000000;
const QString kWordText = QStringLiteral("22:13:20 14.11.2023");

// Gives the float whose 32 bits are the given word. Sensors 55, 56 and 30 carry a time this way:
// for kWord the float is a number near 6e22, and only its bits mean 1700000000. Passing kWord as
// an ordinary number would give the cell other bits and so another time.
float fromBits(quint32 word)
{
    float f = 0;
    // Copying the bytes keeps the bits unchanged and is well defined, while reading the word
    // through a float pointer would break the aliasing rules. Both types must have the same size,
    // four bytes.
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// Vid selects how a value is written: in these tests 'e' picks one of the texts, 'i' an unsigned
// whole number, 'f' a real with quality decimals, and 'x' stands for a kind the table does not
// know. Type is 1 throughout.
SensorInfo described(const QString& name, char vid, int quality = 0, const QStringList& texts = {},
                     const QString& measure = QString())
{
    SensorInfo d;
    d.Name = name;
    d.Measure = measure;
    d.Quality = quality;
    d.Type = 1;
    d.Vid = qint16(vid);
    d.Enum = texts;
    return d;
}

// "name=value" per row, with "[c]" after a value on a background colour ("[s]" status,
// "[a]" attention).
QStringList rows(const QStandardItemModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        // Both columns must hold an item in each row, because neither pointer is tested before
        // use.
        const QStandardItem* v = m.item(r, 1);
        QString line = m.item(r, 0)->text() + QLatin1Char('=') + v->text();
        // A cell that was never coloured returns an invalid variant and gets no mark. A colour
        // other than statusColor() counts as attention, so "[a]" alone does not prove the exact
        // shade; sensorCell() compares that.
        const QVariant bg = v->data(Qt::BackgroundRole);
        if (bg.isValid())
            line += bg.value<QBrush>().color() == ParamTable::statusColor() ? QStringLiteral("[s]")
                                                                              : QStringLiteral("[a]");
        out << line;
    }
    return out;
}

QString header(const QStandardItemModel& m)
{
    return m.headerData(0, Qt::Horizontal).toString() + QLatin1Char('|') + m.headerData(1, Qt::Horizontal).toString();
}

// Sets the object, time and place; a test that needs course, speed or sensors adds them
// afterwards, as pointTable() does.
PlayData stop(uint t, int object, int x = 0, int y = 0)
{
    PlayData p;
    p.objectId = object;
    p.time = t;
    p.x = x;
    p.y = y;
    return p;
}

} // namespace

// Qt Test runs the private slots in order of declaration. Where a slot of the same name ending in
// _data exists, it is called first and the test then runs once per row it made. QFETCH finds a
// column by name and type, so the two must agree in both places; a mismatch shows only at run
// time.
class TestTrackTables : public QObject
{
    Q_OBJECT
private slots:
    void floats_data();
    void floats();
    void sensorCell_data();
    void sensorCell();
    void routeTable();
    void routeTableMissingData();
    void routeTableWithoutPosition_data();
    void routeTableWithoutPosition();
    void pointTable_data();
    void pointTable();
    void rowHeightsAndHeader();

    void durationText_data();
    void durationText();
    void routeParkings();
    void playerParkings_data();
    void playerParkings();
};

void TestTrackTables::floats_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<quint32>("asUInt");
    QTest::newRow("12.9 truncates") << 12.9f << 12 << quint32(12);
    QTest::newRow("-5 wraps unsigned") << -5.0f << -5 << quint32(4294967291u); // 2^32 - 5
    // Truncation goes toward zero, so a small negative value gives 0 and does not wrap to
    // 4294967295.
    QTest::newRow("-0.5 toward zero") << -0.5f << 0 << quint32(0);
    // 3e9 = 11718750 * 256, exact in a float; beyond int, inside 32 unsigned bits via 64.
    QTest::newRow("3e9 beyond int") << 3e9f << std::numeric_limits<int>::max() << quint32(3000000000u);
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0 << quint32(0);
    QTest::newRow("1e20 clamped") << 1e20f << std::numeric_limits<int>::max() << quint32(4294967295u);
    // The two ends differ for the unsigned result: a large positive value stops at 2^32 - 1, a
    // large negative one at the smallest int, whose bits read unsigned are 2^31 = 2147483648.
    QTest::newRow("-1e20 clamped") << -1e20f << std::numeric_limits<int>::min() << quint32(2147483648u);
    QTest::newRow("+inf clamped") << std::numeric_limits<float>::infinity() << std::numeric_limits<int>::max()
                                  << quint32(4294967295u);
}

void TestTrackTables::floats()
{
    QFETCH(float, value);
    QFETCH(int, asInt);
    QFETCH(quint32, asUInt);
    QCOMPARE(ParamTable::toInt(value), asInt);
    QCOMPARE(ParamTable::toUInt32(value), asUInt);
}

// The sensor number is looked at before the kind: 13, 30, 52, 55 and 56 have rules of their own,
// and 7 stands for an ordinary sensor. The status gives the colour, but for 52 it chooses the text
// and for 30 it is the percentage.
void TestTrackTables::sensorCell_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<SensorInfo>("d");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<uint>("time");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour"); // "", "s" or "a"

    const QStringList three{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    const SensorInfo e = described(QStringLiteral("E"), 'e', 0, three);
    const SensorInfo i = described(QStringLiteral("I"), 'i');
    const SensorInfo f2 = described(QStringLiteral("F"), 'f', 2);
    const SensorInfo other = described(QStringLiteral("X"), 'x');
    const float nan = std::numeric_limits<float>::quiet_NaN();

    QTest::newRow("enum 2.7 gives the third") << 7 << e << 2.7f << 0 << 0u << "three" << "";
    QTest::newRow("enum 3.0 past the texts") << 7 << e << 3.0f << 0 << 0u << "" << "";
    // The range must be tested before truncation: -0.1 cut to a whole number is 0 and would show
    // "one".
    QTest::newRow("enum -0.1 below") << 7 << e << -0.1f << 0 << 0u << "" << "";
    QTest::newRow("enum NaN") << 7 << e << nan << 0 << 0u << "" << "";
    QTest::newRow("int 12.9") << 7 << i << 12.9f << 0 << 0u << "12" << "";
    QTest::newRow("int -5 unsigned") << 7 << i << -5.0f << 0 << 0u << "4294967291" << "";
    QTest::newRow("int NaN") << 7 << i << nan << 0 << 0u << "0" << "";
    QTest::newRow("real quality 2") << 7 << f2 << 3.14159f << 0 << 0u << "3.14" << "";
    QTest::newRow("unknown kind") << 7 << other << 5.0f << 0 << 0u << "" << "";
    QTest::newRow("status colours") << 7 << i << 1.0f << 3 << 0u << "1" << "s";
    // A zero reading of sensor 13 takes the attention colour even where status 3 would give the
    // status colour; the next row shows that a reading of 1 leaves the status colour in place.
    QTest::newRow("13 zero attention over status") << 13 << i << 0.0f << 3 << 0u << "0" << "a";
    QTest::newRow("13 one keeps status") << 13 << i << 1.0f << 3 << 0u << "1" << "s";
    QTest::newRow("13 zero without status") << 13 << i << 0.0f << 0 << 0u << "0" << "a";
    const SensorInfo state = described(QStringLiteral("S"), 'i', 0, {QStringLiteral("off"), QStringLiteral("on")});
    // The status, not the value 9, is the index here: 1 gives "on", and the cell stays uncoloured
    // although the status is not 0. In the three rows that follow no text fits, so the value is
    // written by its kind.
    QTest::newRow("52 text of status") << 52 << state << 9.0f << 1 << 0u << "on" << "";
    QTest::newRow("52 status past texts") << 52 << state << 9.0f << 5 << 0u << "9" << "";
    QTest::newRow("52 negative status") << 52 << state << 9.0f << -1 << 0u << "9" << "";
    QTest::newRow("52 no texts") << 52 << i << 9.0f << 1 << 0u << "9" << "";
    // 55: T - t; 100000 s = 1 day + 13600 s = 1 d 3 h 46 min 40 s.
    QTest::newRow("55 no time") << 55 << i << 0.0f << 0 << kWord << "no data" << "";
    // A difference of up to 20 s is shown as zero and without the event's time; from 21 s on both
    // appear.
    QTest::newRow("55 20 s after") << 55 << i << fromBits(kWord) << 0 << kWord + 20 << "00:00:00" << "";
    // With unsigned seconds the difference of -100 would wrap to 4294967196, about 49710 days, so
    // an event later than the record has to be caught before subtracting.
    QTest::newRow("55 before the event") << 55 << i << fromBits(kWord) << 0 << kWord - 100 << "00:00:00" << "";
    QTest::newRow("55 21 s after") << 55 << i << fromBits(kWord) << 0 << kWord + 21
                                   << "00:00:21 (from " + kWordText + ")" << "";
    QTest::newRow("55 100000 s after") << 55 << i << fromBits(kWord) << 0 << kWord + 100000
                                       << "1d 03:46:40 (from " + kWordText + ")" << "";
    QTest::newRow("56 no time") << 56 << i << 0.0f << 0 << 0u << "no data" << "";
    QTest::newRow("56 time") << 56 << i << fromBits(kWord) << 2 << 0u << kWordText << "s";
    // Status -1 wins over the time in the value: neither the time nor a percentage is written, and
    // there is no colour.
    QTest::newRow("30 not performed") << 30 << i << fromBits(kWord) << -1 << 0u << "reading not performed" << "";
    QTest::newRow("30 with time") << 30 << i << fromBits(kWord) << 75 << 0u << "22:13:20 14.11.23, 75%" << "a";
    // Without a time the kind text ("0") stays in front of the percentage.
    QTest::newRow("30 without time") << 30 << i << 0.0f << 75 << 0u << "075%" << "a";
}

void TestTrackTables::sensorCell()
{
    QFETCH(int, number);
    QFETCH(SensorInfo, d);
    QFETCH(float, value);
    QFETCH(int, status);
    QFETCH(uint, time);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    // The cell is not placed in a model, so nothing else would delete it; the scoped pointer also
    // frees it when a failed comparison leaves the function early.
    QScopedPointer<QStandardItem> cell(ParamTable::sensorCell(number, value, status, d, time));
    QCOMPARE(cell->text(), text);
    const QVariant bg = cell->data(Qt::BackgroundRole);
    if (colour.isEmpty())
        QVERIFY(!bg.isValid());
    else
        QCOMPARE(bg.value<QBrush>().color(),
                 colour == QLatin1String("s") ? ParamTable::statusColor() : ParamTable::attentionColor());
}

void TestTrackTables::routeTable()
{
    const uint t = 1614600000; // 18687 days + 43200 s; day 18687 = 18628 (1.1.2021) + 59: 12:00:00 01.03.2021
    ParamTable::Samples samples;
    auto& at = samples[9][t];
    // Samples 1 and 2 are longitude and latitude in units of 1e-7 degree, 3 is speed and 4 is
    // course. The figure here reads 37.5500000.
    at[1] = {375500000.0f, 0};   // float step at 3.7e8 is 32: 375500000 = 11734375 * 32, exact
    at[2] = {557558000.0f, 0};   // nearest float is 557558016 (step 64: 8711844 * 64)
    // The speed is cut, not rounded: 59.9 shows as 59. The course keeps six significant digits, so
    // 123.456787 shows as 123.457.
    at[3] = {59.9f, 0};
    at[4] = {123.456787f, 0};
    at[20] = {3.14159f, 1};
    // Sensor 21 has no entry in the catalogue, so its row shows the number and the raw value, and
    // status 4 gives it no colour.
    at[21] = {42.5f, 4};
    samples[9][t + 1][3] = {80.0f, 0}; // another second stays out
    // This list, not the samples, decides which sensors get a row and in which order. 56 has no
    // sample and still appears, with value 0; lacking a description, it does not get the "no data"
    // text of a described 56.
    QMap<int, QList<short>> types{{9, {20, 21, 56}}};
    ParamTable::Catalog catalog;
    catalog[9][20] = described(QStringLiteral("Fuel"), 'f', 2, {}, QStringLiteral("l"));

    QStandardItemModel m;
    // Other titles are set beforehand so that the header check proves that filling replaces them.
    m.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    ParamTable::fillRoute(&m, nullptr, 9, t, samples, types, &catalog);
    QCOMPARE(rows(m), QStringList({"Latitude, grad=55.7558016", "Longitude, grad=37.5500000", "Course, grad=123.457",
                                   "Speed, km/h=59", "Fuel, l=3.14[s]", "SensorType:21=42.5",
                                   "SensorType:56=0", "Time=12:00:00 01.03.2021"}));
    QCOMPARE(header(m), QStringLiteral("Parameter|Value"));
    QVERIFY(!samples[9].contains(t + 2));
    // Six entries were put in: 1, 2, 3, 4, 20 and 21. Looking up the missing 56 with operator[] on
    // the caller's map would have inserted a seventh, so reading must leave the samples as they
    // were.
    QCOMPARE(samples[9][t].size(), 6);
}

void TestTrackTables::routeTableMissingData()
{
    // Only a speed of -0.5 (toward zero: 0) at that time: every other sample reads 0, status 0,
    // so the described sensors 55 and 56 show "no data".
    ParamTable::Samples samples;
    samples[4][100][3] = {-0.5f, 0};
    const QMap<int, QList<short>> types{{4, {55, 56}}};
    ParamTable::Catalog catalog;
    catalog[4][55] = described(QStringLiteral("Since"), 'i');
    catalog[4][56] = described(QStringLiteral("When"), 'i');
    QStandardItemModel m;
    // No position: the place stays empty, never 0 N 0 E.
    ParamTable::fillRoute(&m, nullptr, 4, 100, samples, types, &catalog);
    QCOMPARE(rows(m), QStringList({"Latitude, grad=", "Longitude, grad=", "Course, grad=0",
                                   "Speed, km/h=0", "Since=no data", "When=no data", "Time=00:01:40 01.01.1970"}));
    // Object 5 has no samples, no sensor list and no catalogue, and still gets the fixed rows. The
    // model is the one filled before, so the old sensor rows must go as well.
    ParamTable::fillRoute(&m, nullptr, 5, 7, samples, types, nullptr);
    QCOMPARE(rows(m), QStringList({"Latitude, grad=", "Longitude, grad=", "Course, grad=0",
                                   "Speed, km/h=0", "Time=00:00:07 01.01.1970"}));
    // Still object 4 alone: asking for object 5 added no empty entry.
    QCOMPARE(samples.size(), 1);
    QCOMPARE(samples[4].size(), 1);
}

// A position counts only when both coordinates are there. With one of them missing, both cells
// stay empty rather than pairing a real figure with a zero.
void TestTrackTables::routeTableWithoutPosition_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<QString>("position");
    QTest::newRow("longitude only") << 375500000.0f << 0.0f << "Latitude, grad=|Longitude, grad=";
    QTest::newRow("latitude only") << 0.0f << 557558000.0f << "Latitude, grad=|Longitude, grad=";
    // Below 1e-7 degree the value truncates to 0: no fix either.
    QTest::newRow("a fraction of a unit") << 0.5f << 557558000.0f << "Latitude, grad=|Longitude, grad=";
    // -338765440 is 10586420 * 32 in size, a multiple of the float step there, so all seven
    // decimals come out exact and the southern sign is kept.
    QTest::newRow("both") << 375500000.0f << -338765440.0f << "Latitude, grad=-33.8765440|Longitude, grad=37.5500000";
}

// The record's sensors stay in the table whether or not it has a place.
void TestTrackTables::routeTableWithoutPosition()
{
    QFETCH(float, x);
    QFETCH(float, y);
    ParamTable::Samples samples;
    auto& at = samples[3][100];
    if (x != 0)
        at[1] = {x, 0};
    // A zero in the data means that the sample is left out of the map, not stored as 0.
    if (y != 0)
        at[2] = {y, 0};
    at[3] = {12.0f, 0};
    at[20] = {7.5f, 0};
    QStandardItemModel m;
    ParamTable::fillRoute(&m, nullptr, 3, 100, samples, {{3, {20}}}, nullptr);
    QTEST(rows(m).mid(0, 2).join(QLatin1Char('|')), "position");
    QCOMPARE(rows(m).mid(2), QStringList({"Course, grad=0", "Speed, km/h=12", "SensorType:20=7.5",
                                          "Time=00:01:40 01.01.1970"}));
}

void TestTrackTables::pointTable_data()
{
    QTest::addColumn<bool>("coordinates");
    QTest::addColumn<int>("y");
    QTest::addColumn<QStringList>("expected");
    // These rows end the table with or without coordinates. "Alarm=[s]" is a sensor of unknown
    // kind: it has no text, but its status of -3 still colours the cell, so a negative status
    // counts too.
    const QStringList tail{"Course, grad=271", "Speed, km/h=47", "Fuel, l=3.14", "Alarm=[s]", "Name=7",
                           "Time=12:00:00 01.03.2021"};
    QTest::newRow("no coordinates starts with course") << false << 557558000 << tail;
    QTest::newRow("north") << true << 557558000
                           << QStringList({"Latitude, grad=55.7558000", "Longitude, grad=37.5500000"}) + tail;
    // The coordinates of a point are whole numbers and keep their last digit. Through a float,
    // -338765432 would become -338765440 and read -33.8765440.
    QTest::newRow("south") << true << -338765432
                           << QStringList({"Latitude, grad=-33.8765432", "Longitude, grad=37.5500000"}) + tail;
}

void TestTrackTables::pointTable()
{
    QFETCH(bool, coordinates);
    QFETCH(int, y);
    QFETCH(QStringList, expected);
    PlayData p = stop(1614600000, 9, 375500000, y);
    p.course = 271;
    p.speed = 47;
    // Sensor 22 is not described (no row); 23 has an empty name but a kind; 24 an unknown kind.
    p.sensors << Sensor(255, 20, 3.14159f) << Sensor(255, 22, 1.0f) << Sensor(255, 24, 5.0f, qint8(-3))
              << Sensor(255, 25, 7.0f);
    ParamTable::Catalog catalog;
    catalog[9][20] = described(QStringLiteral("Fuel"), 'f', 2, {}, QStringLiteral("l"));
    catalog[9][24] = described(QStringLiteral("Alarm"), 'x');
    catalog[9][25] = described(QStringLiteral("Name"), 'i');
    QStandardItemModel m;
    ParamTable::fillPoint(&m, nullptr, p, coordinates, &catalog);
    QCOMPARE(rows(m), expected);
    QCOMPARE(header(m), QStringLiteral("Parameter|Value"));

    // A described sensor with an empty name: its number and the raw value, never coloured.
    catalog[9][22] = described(QString(), 'i');
    // Index 1 is sensor 22, the second one appended. Its row is number 3 in the next table, after
    // course, speed and Fuel.
    p.sensors[1].status = 4;
    p.sensors[1].value = 1.5f;
    ParamTable::fillPoint(&m, nullptr, p, false, &catalog);
    QCOMPARE(rows(m).at(3), QStringLiteral("SensorType:22=1.5"));
    // No catalogue: no sensor rows at all.
    ParamTable::fillPoint(&m, nullptr, p, false, nullptr);
    QCOMPARE(rows(m), QStringList({"Course, grad=271", "Speed, km/h=47", "Time=12:00:00 01.03.2021"}));
}

void TestTrackTables::rowHeightsAndHeader()
{
    QStandardItemModel m;
    QTableView view;
    view.setModel(&m);
    view.resize(300, 400);
    ParamTable::Samples samples;
    ParamTable::fillRoute(&m, &view, 1, 1, samples, {{1, {5, 6}}}, nullptr);
    // Four fixed rows, sensors 5 and 6, and the time make seven. The other tests pass no view;
    // this one does, because row heights and resize modes belong to the view and not to the model.
    QCOMPARE(m.rowCount(), 7);
    for (int r = 0; r < m.rowCount(); ++r)
        QCOMPARE(view.rowHeight(r), ParamTable::kRowHeight);
    for (int c = 0; c < 2; ++c)
        QCOMPARE(view.horizontalHeader()->sectionResizeMode(c), QHeaderView::ResizeToContents);
    QCOMPARE(header(m), QStringLiteral("Parameter|Value"));
}

// The day part appears from 86400 s on, and the hours, minutes and seconds then describe the
// remainder. The blank at the end belongs to the text and is compared too.
void TestTrackTables::durationText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00 ";
    QTest::newRow("59 s") << qint64(59) << "00:00:59 ";
    QTest::newRow("3725 s") << qint64(3725) << "01:02:05 "; // 3600 + 2 * 60 + 5
    QTest::newRow("a second short of a day") << qint64(86399) << "23:59:59 ";
    QTest::newRow("a day") << qint64(86400) << "1d 00:00:00 ";
    QTest::newRow("90061 s") << qint64(90061) << "1d 01:01:01 "; // 86400 + 3600 + 60 + 1
    QTest::newRow("two days") << qint64(176461) << "2d 01:01:01 "; // 2 * 86400 + 3661
    QTest::newRow("negative as zero") << qint64(-5) << "00:00:00 ";
}

void TestTrackTables::durationText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(ParkingRows::durationText(seconds), text);
}

void TestTrackTables::routeParkings()
{
    QStandardItemModel m;
    // Inserted in time order, listed in reverse; x -1 is stored bit for bit as 4294967295.
    ParkingRows::insertRoute(&m, stop(1614600000, 1017, -1, 557558000), 59);
    ParkingRows::insertRoute(&m, stop(1614603600, 1017, 375500000, 557558000), 86400);
    // The three stops lie an hour apart. Each new one goes in at row 0, so this one is listed
    // first and the first one inserted ends up in row 2.
    ParkingRows::insertRoute(&m, stop(1614607200, 12, 375500000, 557558000), 0);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.columnCount(), 3);
    QCOMPARE(m.item(0, 0)->text(), QStringLiteral("14:00:00 01.03.2021"));
    QCOMPARE(m.item(1, 0)->text(), QStringLiteral("13:00:00 01.03.2021"));
    QCOMPARE(m.item(2, 0)->text(), QStringLiteral("12:00:00 01.03.2021"));
    QCOMPARE(m.item(2, 0)->data(TraceViewer::RoleTime), QVariant(uint(1614600000)));
    QCOMPARE(m.item(2, 1)->text(), QStringLiteral("1017"));
    QCOMPARE(m.item(2, 1)->data(TraceViewer::RoleObject), QVariant(uint(1017)));
    QCOMPARE(m.item(2, 2)->text(), QStringLiteral("00:00:59 "));
    QCOMPARE(m.item(2, 2)->data(TraceViewer::RoleX), QVariant(uint(4294967295u)));
    QCOMPARE(m.item(2, 2)->data(TraceViewer::RoleY), QVariant(uint(557558000)));
    QCOMPARE(m.item(2, 2)->data(TraceViewer::RoleLength), QVariant(59));
    QCOMPARE(m.item(2, 2)->data(TraceViewer::RoleMenu), QVariant(false));
    // The row starts without an icon number; TraceViewer::setup() writes it when it draws the
    // parkings, as parkingSizes() in the viewer's tests checks.
    QVERIFY(!m.item(2, 2)->data(TraceViewer::RoleIcon).isValid());
    QCOMPARE(m.item(1, 2)->text(), QStringLiteral("1d 00:00:00 "));
    QCOMPARE(m.item(1, 2)->data(TraceViewer::RoleLength), QVariant(86400));
    for (int r = 0; r < 3; ++r) {
        QVERIFY(m.item(r, 0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(m.item(r, 0)->checkState(), Qt::Unchecked);
    }
    // Nothing checks for repeats: the same stop twice gives two rows.
    ParkingRows::insertRoute(&m, stop(1614607200, 12), 0);
    QCOMPARE(m.rowCount(), 4);
}

// A computed stop is ticked, cannot be unticked and offers the menu; an archive stop is the
// reverse on all three counts.
void TestTrackTables::playerParkings_data()
{
    QTest::addColumn<bool>("computed");
    QTest::addColumn<bool>("withItem");
    QTest::newRow("archive stop, box to tick") << false << true;
    QTest::newRow("black-box stop, ticked for good") << true << true;
    QTest::newRow("no object item given") << false << false;
}

void TestTrackTables::playerParkings()
{
    QFETCH(bool, computed);
    QFETCH(bool, withItem);
    QStandardItemModel m;
    QStandardItem* object = nullptr;
    if (withItem) {
        // The object's cell shows this item's name. Without an item the text falls back to the
        // number from the record, here -7, and RoleObject holds -7 either way. The player's rows
        // keep the number signed, while those of insertRoute() store it unsigned.
        object = new QStandardItem(QStringLiteral("Truck 7"));
        object->setData(-7, TraceViewer::RoleObject);
    }
    ParkingRows::insertPlayer(&m, stop(1614600000, -7, 10, 20), 90061, computed, object);
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.item(0, 0)->checkState(), computed ? Qt::Checked : Qt::Unchecked);
    QCOMPARE(bool(m.item(0, 0)->flags() & Qt::ItemIsUserCheckable), !computed);
    QCOMPARE(m.item(0, 1)->text(), withItem ? QStringLiteral("Truck 7") : QStringLiteral("-7"));
    QCOMPARE(m.item(0, 1)->data(TraceViewer::RoleObject), QVariant(-7));
    QCOMPARE(m.item(0, 2)->text(), QStringLiteral("1d 01:01:01 "));
    QCOMPARE(m.item(0, 2)->data(TraceViewer::RoleLength), QVariant(90061));
    QCOMPARE(m.item(0, 2)->data(TraceViewer::RoleMenu), QVariant(computed));
    QCOMPARE(m.item(0, 2)->data(TraceViewer::RoleX), QVariant(uint(10)));
}

// Creates the QApplication that the QTableView in rowHeightsAndHeader() needs. The moc output is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestTrackTables)
#include "tst_track_tables.moc"

// The vector map from the map database: layers and pages of the test database drawn exactly as
// the same map from its directory, the disk cache (warm, damaged, never a half page), one fetch
// a page, and a dead database that is tried once in 30 s with a 3 s connect time-out.
#include <QBuffer>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include "common/interfaces.h"
#include "mapstore/codec/mapcodec.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "plugins/Lumo/vectormap.h"
#include "testsupport/testdb.h"

using NSMap::TMapControl;
using lumotest::MapDirWriter;
using lumotest::MapLayer;
using lumotest::MapObject;

namespace {

// The test map is centred at 37.5 degrees east, 55.7 north. kD is 0.005 degrees, about 28 pixels
// of height on the globe at the scale of 2000 used below, so objects up to 7 * kD away stay inside
// the 800 x 600 picture.
constexpr int kLon = 375000000, kLat = 557000000, kD = 50000;

// Gives an open ring of four corners, the first one not repeated at the end; half is half the
// side, so the box is 2 * half wide.
QVector<QPoint> box(int lon, int lat, int half)
{
    return {{lon - half, lat - half}, {lon + half, lat - half}, {lon + half, lat + half}, {lon - half, lat + half}};
}

// Areas, a holed area and a line; no signs and no own colours.
MapDirWriter plainMap()
{
    MapDirWriter w;
    MapLayer area;
    area.number = 10;
    area.type = 2;
    area.brush = 0xff20c020u;
    w.addLayer(area);
    MapLayer holes = area;
    holes.number = 11;
    holes.brush = 0xffc02020u;
    w.addLayer(holes);
    MapLayer line;
    line.number = 20;
    line.type = 4;
    line.pen = 0x2020e0;
    line.width = 2000;
    line.maxSize = 6;
    w.addLayer(line);
    // The same three objects go into all seven levels, so the picture holds them whichever level
    // the view picks for its scale.
    for (int L = 1; L <= 7; ++L) {
        MapObject a;
        a.layer = 10;
        a.id = 1;
        a.points = box(kLon - 3 * kD, kLat + 2 * kD, kD);
        w.addObject(L, a);
        MapObject h;
        h.layer = 11;
        h.id = 2;
        h.points = box(kLon, kLat - 3 * kD, 2 * kD) + box(kLon, kLat - 3 * kD, kD);
        // The parts count the points of each ring in order and must add up to the number of
        // points: the outer box of half side 2 * kD, then the hole of half side kD.
        h.parts = {4, 4};
        w.addObject(L, h);
        MapObject l;
        l.layer = 20;
        l.id = 3;
        l.points = {{kLon - 5 * kD, kLat + 5 * kD}, {kLon + 5 * kD, kLat + 5 * kD}};
        w.addObject(L, l);
    }
    return w;
}

// The table keeps red, green and blue in the upper three bytes and alpha in the lowest, where 0
// also stands for opaque. So 0xff20c020 becomes 0x20c02000, and 0xffc02020 becomes 0xc0202000, a
// negative number as qint32. Pens are stored without alpha.
qint32 tableColour(quint32 argb, bool alpha)
{
    quint32 a = alpha ? (argb >> 24) : 0;
    if (a == 255)
        a = 0;
    return qint32(((argb & 0xffffff) << 8) | a);
}

bool fillDatabase(TestDatabase& db, const MapDirWriter& w)
{
    // The drawing order follows the sequence in which the layers were added, so overlaps are meant
    // to come out as in the directory map.
    int order = 0;
    for (const MapLayer& l : w.layers)
        if (!db.exec(QStringLiteral("INSERT INTO \"Layer\" (\"Number\", \"Order\", \"Type\", \"Pen_Color\", \"Brush_Color\", "
                                    "\"Visible\", \"Width\", \"Max_Size\", \"Min_Scale\", \"Max_Scale\", \"Brush_Type\") "
                                    "VALUES (?, ?, ?, ?, ?, true, ?, ?, ?, ?, ?)"),
                     {l.number, order++, l.type, tableColour(l.pen, false), tableColour(l.brush, true), l.width, l.maxSize,
                      l.minScale, l.maxScale, l.brushType}))
            return false;
    for (int L = 1; L <= 7; ++L) {
        // Each entry maps a page id to its two blobs, the catalogue and the points. The result is
        // held in a local so that both iterators belong to the same container.
        const auto pages = w.pages(L);
        for (auto it = pages.cbegin(); it != pages.cend(); ++it)
            if (!db.exec(QStringLiteral("INSERT INTO \"GraphPage\" (\"Page_Id\", \"Cat\", \"Pnt\") VALUES (?, ?, ?)"),
                         {it.key(), it.value().first, it.value().second}))
                return false;
    }
    return true;
}

struct Rig
{
    int bytes = 0;
    std::unique_ptr<TMapControl> v;
    // The application directory is set first, because the settings and the page cache are both
    // found under it. It is process-wide state, which is why the tests set it back to an empty
    // path when they finish.
    void start(const QString& appDir, bool flat = false)
    {
        NSMap::setAppDir(appDir);
        v = std::make_unique<TMapControl>(&bytes, nullptr, nullptr);
        v->resize(800, 600);
        v->b2D = flat;
        v->SetMapDirectory();
        v->ReDraw();
        v->SetScale(2000, false);
        v->SetMapCoordinate(kLon, kLat, false);
    }
    QImage photo()
    {
        QImage img(800, 600, QImage::Format_ARGB32);
        // A new QImage holds uninitialised memory; without the fill, pixels the map leaves alone
        // would make equal pictures compare as different.
        img.fill(Qt::transparent);
        v->GetMapPhoto2(&img, PhotoMap);
        return img;
    }
};

void writeSettings(const QString& appDir, const TestDatabase& db, bool cache, const QString& mapDir)
{
    QSettings s(appDir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
    db.writeBaseKeys(s);
    // An empty mapDir selects the database and any other value selects that directory. QSettings
    // writes its file when it is destroyed, so the settings are on disk once this function
    // returns.
    s.setValue(QStringLiteral("Base/LoadFromSql"), !mapDir.isEmpty() ? false : true);
    s.setValue(QStringLiteral("Base/UseCache"), cache);
    s.setValue(QStringLiteral("Base/PathToMap"), mapDir);
    s.setValue(QStringLiteral("Base/SqlDriver"), QStringLiteral("postgres"));
}

} // namespace

class TestLumoDb : public QObject
{
    Q_OBJECT
private slots:
    void sameAsDirectoryAndCache_data();
    void sameAsDirectoryAndCache();
    void damagedCacheFetchedAgain();
    void deadDatabase();
    void pictures();
};

void TestLumoDb::sameAsDirectoryAndCache_data()
{
    QTest::addColumn<bool>("flat");
    QTest::newRow("globe") << false;
    QTest::newRow("flat") << true;
}

// The picture from the directory is the reference. The database must give the same pixels with an
// empty cache, and then the cache must do so without the database pages.
void TestLumoDb::sameAsDirectoryAndCache()
{
    QFETCH(bool, flat);
    TestDatabase db;
    REQUIRE_TEST_DB(db);
    const MapDirWriter w = plainMap();
    QVERIFY(fillDatabase(db, w));
    QTemporaryDir app, maps;
    QVERIFY(w.write(maps.path()));

    // The cache is off for the directory run, so the database run that follows starts cold and can
    // expect zero pages from the cache.
    writeSettings(app.path(), db, false, maps.path());
    Rig fromDir;
    fromDir.start(app.path(), flat);
    QVERIFY(!fromDir.v->bFromBase);
    const QImage a = fromDir.photo();
    // No object covers the centre: the holed area ends one kD south of it and the line runs five
    // kD north. The pixel therefore shows the bare background.
    QCOMPARE(QColor(a.pixel(fromDir.v->width() / 2, fromDir.v->height() / 2)), QColor(168, 194, 222));

    writeSettings(app.path(), db, true, QString());
    Rig fromDb;
    fromDb.start(app.path(), flat);
    QVERIFY(fromDb.v->bFromBase);
    const QImage b = fromDb.photo();
    QVERIFY(fromDb.v->mapControl->pagesFromDatabase > 0);
    QCOMPARE(fromDb.v->mapControl->pagesFromCache, 0);
    QVERIFY(b == a);
    // Pages once loaded are not fetched again.
    const int fetched = fromDb.v->mapControl->pagesFromDatabase;
    fromDb.photo();
    // A move of 20000 units is ten times the scale, enough to count as a move but short enough to
    // need no further page.
    fromDb.v->SetMapCoordinate(kLon + 20000, kLat, true);
    QCOMPARE(fromDb.v->mapControl->pagesFromDatabase, fetched);

    // A new view: every page from the warm cache, even with the pages gone from the database.
    QVERIFY(db.exec(QStringLiteral("DELETE FROM \"GraphPage\"")));
    // The old view goes first, so the new one starts with no loaded pages and has to take as many
    // from the cache as were fetched before.
    fromDb.v.reset();
    Rig warm;
    warm.start(app.path(), flat);
    const QImage c = warm.photo();
    QCOMPARE(warm.v->mapControl->pagesFromDatabase, 0);
    QCOMPARE(warm.v->mapControl->pagesFromCache, fetched);
    QVERIFY(c == a);
    NSMap::setAppDir(QString());
}

void TestLumoDb::damagedCacheFetchedAgain()
{
    TestDatabase db;
    REQUIRE_TEST_DB(db);
    const MapDirWriter w = plainMap();
    QVERIFY(fillDatabase(db, w));
    QTemporaryDir app;
    writeSettings(app.path(), db, true, QString());
    Rig first;
    first.start(app.path());
    const QImage a = first.photo();
    const int fetched = first.v->mapControl->pagesFromDatabase;
    QVERIFY(fetched > 0);
    first.v.reset();
    // Cut every catalogue of the cache; a ".cat" without its ".pnt" is no cached page either.
    QDir cache(app.path() + QStringLiteral("/MapCache/3"));
    // The names are kept, because the same files are looked up again at the end to see that they
    // were rewritten, each with its ".pnt" beside it.
    const QStringList cats = cache.entryList({QStringLiteral("*.cat")});
    QVERIFY(!cats.isEmpty());
    for (const QString& f : cats) {
        QFile file(cache.filePath(f));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Three bytes less leaves a file that exists and opens but is incomplete, so finding the
        // file cannot be enough to accept a page.
        file.resize(file.size() - 3);
    }
    // No temporary names may remain after the first run: a page must appear in the cache whole or
    // not at all.
    QVERIFY(cache.entryList({QStringLiteral("*.tmp"), QStringLiteral("*~")}).isEmpty());
    Rig second;
    second.start(app.path());
    const QImage b = second.photo();
    // The cut pages come from the database again (and are cached anew), the others from the cache.
    QCOMPARE(second.v->mapControl->pagesFromDatabase, cats.size());
    QCOMPARE(second.v->mapControl->pagesFromCache, fetched - cats.size());
    QVERIFY(b == a);
    for (const QString& f : cats)
        QVERIFY(QFileInfo(cache.filePath(f)).size() > 0 && QFileInfo::exists(cache.filePath(QString(f).replace(QStringLiteral(".cat"), QStringLiteral(".pnt")))));
    NSMap::setAppDir(QString());
}

void TestLumoDb::deadDatabase()
{
    QTemporaryDir app;
    {
        // The inner block destroys the QSettings object and so writes the file before the view
        // starts and reads it.
        QSettings s(app.path() + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/LoadFromSql"), true);
        s.setValue(QStringLiteral("Base/SqlHostName"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("Base/SqlPort"), 9); // nothing listens there
        s.setValue(QStringLiteral("Base/BaseName"), QStringLiteral("nothing"));
    }
    Rig r;
    r.start(app.path());
    NSMap::MAPControl* mc = r.v->mapControl;
    // Every open waits 3 s at most.
    QVERIFY(QSqlDatabase::database(mc->connectionName, false).connectOptions().contains(QLatin1String("connect_timeout=3")));
    r.photo();
    // The number is recorded instead of being fixed at 1, because starting the view may already
    // have tried to open the connection before the first picture.
    const int first = mc->openAttempts;
    QVERIFY(first >= 1);
    QVERIFY(mc->lastOpenFailure >= 0);
    // Later paints within 30 s do not try again, pictures included.
    for (int i = 0; i < 5; ++i)
        r.photo();
    QCOMPARE(mc->openAttempts, first);
    // Once the 30 s are over, the next paint tries once more.
    mc->lastOpenFailure -= 30001;
    r.photo();
    QCOMPARE(mc->openAttempts, first + 1);
    r.photo();
    QCOMPARE(mc->openAttempts, first + 1);
    NSMap::setAppDir(QString());
}

void TestLumoDb::pictures()
{
    TestDatabase db;
    REQUIRE_TEST_DB(db);
    QVERIFY(fillDatabase(db, plainMap()));
    // Order -1 puts the picture layer before the plain layers, whose numbers start at 0.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Layer\" (\"Number\", \"Order\", \"Type\", \"Visible\", \"Min_Scale\", "
                                   "\"Max_Scale\") VALUES (50, -1, 10, true, 0, 40000000)")));
    QImage png(16, 16, QImage::Format_RGB32);
    png.fill(QColor(200, 0, 200));
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        QVERIFY(png.save(&b, "PNG"));
    }
    // Object id 0 lets PostgreSQL choose a free one, and the call returns it. The cast to bigint
    // makes it arrive as a plain number that can be stored as the UUID below.
    const QVariant oid = db.scalar(QStringLiteral("SELECT lo_from_bytea(0, ?)::bigint"), {bytes});
    QVERIFY(oid.isValid());
    // A row whose large object does not exist comes first: it must stop no later picture.
    const int px = kLon + 7 * kD, py = kLat;
    for (qint64 uuid : {qint64(987654321), oid.toLongLong()})
        QVERIFY(db.exec(QStringLiteral("INSERT INTO \"LargeTables\".\"MapPictures\" (\"UUID\", \"Type\", \"Level\", \"Min_X\", "
                                       "\"Min_Y\", \"Max_X\", \"Max_Y\") VALUES (?, '1', 2, ?, ?, ?, ?)"),
                        {uuid, px - kD, py + kD, px + kD, py - kD}));
    QTemporaryDir app;
    writeSettings(app.path(), db, true, QString());
    Rig r;
    r.start(app.path());
    const QImage img = r.photo();
    int x = px, y = py;
    r.v->atoS(x, y);
    // One picture means that the row without a large object was dropped and the later one still
    // read. If not, the connection error is printed.
    QVERIFY2(NSMap::mapPictures().size() == 1, qPrintable(r.v->connectError));
    QCOMPARE(QColor(img.pixel(x, y)), QColor(200, 0, 200));
    // PostgreSQL reads large objects inside a transaction, and none may be left open, not even
    // after the read that failed.
    QCOMPARE(NSMap::pictureTransactions(), 0);
    QCOMPARE(NSMap::mapPictures().size(), 1);
    // Read once: a second paint takes nothing more; a reload reads them again.
    r.photo();
    QCOMPARE(NSMap::mapPictures().size(), 1);
    // A reload has to replace the list: had it appended, the count would be 2 after the next
    // picture.
    r.v->ReloadMap();
    r.photo();
    QCOMPARE(NSMap::mapPictures().size(), 1);
    NSMap::setAppDir(QString());
}

QTEST_MAIN(TestLumoDb)
#include "tst_lumo_db.moc"

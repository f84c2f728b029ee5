// The map store: the page codec on one core (decode and encode of a seeded page of houses, streets
// and areas, in objects per second, beside a plain copy of the same bytes); with a test database
// (bench/mapstore/run-with-db.sh) also a generated town COPYed into the base, page reads through
// the library beside a plain SELECT of the same rows, and warm GetObjectsByCoords calls (50 m) on
// one thread and on four, and address searches with and without the database routine for objects.
// Each figure is the median of three runs; a figure with a plain pass runs it beside itself in
// each run and prints the median of the three ratios. The library's log goes to a temporary folder.
// Arguments: seconds per figure (default 0.5), objects of the town (default 1000000).

#include "mapstore/codec/mapcodec.h"
#include "mapstore/mapdb.h"
#include "mapstore/pageindex.h"
#include "mapstore/mapsearch.h"
#include "mapstore/testing/mapgen.h"
#include "mapstore/testing/pairedruns.h"
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>

#include <atomic>
#include <memory>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace mapcodec;

namespace {

template <typename T>
inline void keep(T& v)
{
    asm volatile("" : : "g"(&v) : "memory");
}

using mapbench::median3;

// One run of body (which handles `per` objects a call) for `seconds`, in objects per second.
template <typename F>
double runRate(double seconds, int per, F& body)
{
    QElapsedTimer t;
    t.start();
    qint64 done = 0;
    qint64 ns = 0;
    do {
        body();
        done += per;
        ns = t.nsecsElapsed();
    } while (ns < seconds * 1e9);
    return done * 1e9 / double(ns);
}

// Median of three runs, in objects per second.
template <typename F>
double rate(double seconds, int per, F body)
{
    const double a = runRate(seconds / 3, per, body), b = runRate(seconds / 3, per, body);
    return median3(a, b, runRate(seconds / 3, per, body));
}

// A figure beside its plain pass, three runs of both: medians of the rates and of the ratios.
struct Paired
{
    double figure = 0, plain = 0, ratio = 0;
};

template <typename F, typename P>
Paired paired(F figure, P plain)
{
    const auto runs = mapbench::pairedRuns<double>(figure, plain, [](double r) { return r; });
    return {median3(runs.figure[0], runs.figure[1], runs.figure[2]), runs.medianPlain(), runs.medianRatio()};
}

// A page as a town holds them: mostly houses (5-point rings with a number), some streets with
// names, a few multi-part areas.
PageWriter samplePage(int objects)
{
    QRandomGenerator rnd(17);
    PageWriter w;
    QVector<qint32> xy;
    for (int i = 0; i < objects; ++i) {
        const int kind = i % 10;
        const int n = kind < 7 ? 5 : kind < 9 ? 12 : 40;
        xy.resize(2 * n);
        const qint32 x0 = 375000000 + rnd.bounded(1000000), y0 = 557000000 + rnd.bounded(1000000);
        for (int k = 0; k < n; ++k) {
            xy[2 * k] = x0 + rnd.bounded(2000);
            xy[2 * k + 1] = y0 + rnd.bounded(2000);
        }
        PropSections s;
        s.hasText = kind < 9;
        s.text = kind < 7 ? QByteArray::number(i % 200) : QByteArray("\xd3\xeb\xe8\xf6\xe0 ") + QByteArray::number(i);
        if (kind == 9) {
            s.hasParts = true;
            s.parts = {2, 30, 10};
        }
        quint8 flags = 0;
        const QByteArray props = buildProps(s, &flags);
        w.add(quint16(kind < 7 ? 10 : kind < 9 ? 20 : 30), qint64(i) * 7919, 1700000000 + i, 1 + i % 3, flags,
              props.constData(), quint16(props.size()), xy.constData(), quint16(n));
    }
    return w;
}

} // namespace

// Calls per second of GetObjectsByCoords over random points of the town, on `threads` threads.
double aroundRate(int threads, double seconds, const TownOptions& town)
{
    std::atomic<qint64> calls{0};
    std::atomic<bool> stop{false};
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t)
        workers << QThread::create([&, t] {
            QRandomGenerator rnd(100 + t);
            qint64 n = 0;
            while (!stop) {
                const int x = town.centreX + rnd.bounded(town.spread) - town.spread / 2;
                const int y = town.centreY + rnd.bounded(town.spread) - town.spread / 2;
                delete GetObjectsByCoords(x, y, 50, nullptr, false);
                ++n;
            }
            calls += n;
        });
    QElapsedTimer timer;
    timer.start();
    for (QThread* w : workers)
        w->start();
    QThread::msleep(qint64(seconds * 1000));
    stop = true;
    for (QThread* w : workers) {
        w->wait();
        delete w;
    }
    return calls * 1e9 / double(timer.nsecsElapsed());
}

// Address searches per second over the town's addresses: random settlement, street and house (one
// in eight a number no house has), by link walk in correlation mode.
double addressRate(double seconds, int houses)
{
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    QRandomGenerator rnd(5);
    const int settlements = qMax(1, (houses + 1999) / 2000);
    return rate(seconds, 1, [&] {
        const int s = rnd.bounded(settlements);
        const int streets = qMax(1, qMin(50, (houses - s * 2000 + 39) / 40));
        QByteArray city = codec->fromUnicode(QString::fromUtf8("Город %1").arg(s + 1));
        QByteArray street = codec->fromUnicode(QString::fromUtf8("улица Садовая %1").arg(1 + rnd.bounded(streets)));
        QByteArray house = QByteArray::number(rnd.bounded(8) ? 1 + rnd.bounded(40) : 41 + rnd.bounded(10));
        int x = 0, y = 0;
        // The length takes in the terminating NUL: "Город 1" must not take "Город 12".
        getAddressPointByTexts(city.data(), city.size() + 1, street.data(), street.size(), house.data(), house.size(), &x,
                               &y, false);
    });
}

int databaseFigures(double seconds, int objects)
{
    TestDatabase tdb(QStringLiteral("bench"));
    if (!tdb.isOpen()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(tdb.error()));
        return 1;
    }
    TownOptions town;
    town.objects = objects;
    std::unique_ptr<MGraphObjects> gos(generateTown(town));
    QElapsedTimer t;
    t.start();
    QString error;
    if (!copyTownToBase(tdb, gos.get(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double copyRate = objects * 1e9 / double(t.nsecsElapsed());
    const int addressHouses = 20000;
    if (!writeAddresses(tdb, townAddresses(gos.get(), addressHouses), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    gos.reset();
    tdb.exec(QStringLiteral("ANALYZE"));
    set_activeDb(tdb.connectionName());
    set_Base_type(1);
    // The loader writes pages past the library: their object positions are made in one pass.
    t.restart();
    const int indexedPages = index_graph_pages(nullptr);
    const double indexRate = indexedPages * 1e9 / double(t.nsecsElapsed());

    // Every page: plain SELECT of the bytes beside the library's read and decode of the same rows.
    QVector<qint64> ids;
    {
        QSqlQuery q(tdb.db());
        q.exec(QStringLiteral("SELECT \"Page_Id\" FROM \"GraphPage\""));
        while (q.next())
            ids << q.value(0).toLongLong();
    }
    qint64 plainBytes = 0;
    auto plainSelect = [&] {
        QElapsedTimer pt;
        pt.start();
        QSqlQuery q(tdb.db());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT \"Page_Id\",\"Cat\",\"Pnt\" FROM \"GraphPage\""));
        while (q.next())
            plainBytes += q.value(1).toByteArray().size() + q.value(2).toByteArray().size();
        return objects * 1e9 / double(pt.nsecsElapsed());
    };
    qint64 decoded = 0;
    // As GetObjectsByCoords and readMissing read pages: each row decoded as it arrives.
    auto libraryRead = [&] {
        QElapsedTimer lt;
        lt.start();
        decoded = 0;
        for_each_page_postgres(currentDatabase(), ids, [&](qint64 id, const QByteArray& cat, const QByteArray& pnt) {
            MGraphPage page(id);
            page.cat = cat;
            page.pnt = pnt;
            page.FillList(nullptr, nullptr);
            decoded += page.objectCount();
        });
        return objects * 1e9 / double(lt.nsecsElapsed());
    };
    const Paired pageRead = paired(libraryRead, plainSelect);
    if (decoded != objects)
        std::fprintf(stderr, "decoded %lld of %d objects\n", decoded, objects);

    // Warm: every page the random squares can touch is read once.
    for (int dy = -town.spread / 2 - 10000; dy <= town.spread / 2 + 10000; dy += 20000)
        for (int dx = -town.spread / 2 - 10000; dx <= town.spread / 2 + 10000; dx += 20000)
            delete GetObjectsByCoords(town.centreX + dx, town.centreY + dy, 50, nullptr, false);
    const Paired around = paired([&] { return aroundRate(4, seconds, town); }, [&] { return aroundRate(1, seconds, town); });

    const double addressRoutine = addressRate(seconds, addressHouses);
    tdb.exec(QStringLiteral("DROP FUNCTION spi_get_gobjs_in_bytearray(text)"));
    drop_address_caches();
    const double addressLibrary = addressRate(seconds, addressHouses);

    std::printf("mapstore copy into base: %.0f objects/s\n", copyRate);
    std::printf("mapstore page index build: %.0f pages/s\n", indexRate);
    std::printf("mapstore page read plain select: %.0f objects/s\n", pageRead.plain);
    std::printf("mapstore page read library: %.0f objects/s\n", pageRead.figure);
    std::printf("mapstore page read library ratio: %.3f\n", pageRead.ratio);
    std::printf("mapstore objects around 50 m, 1 thread: %.0f calls/s\n", around.plain);
    std::printf("mapstore objects around 50 m, 4 threads: %.0f calls/s\n", around.figure);
    std::printf("mapstore objects around 4 threads ratio: %.3f\n", around.ratio);
    std::printf("mapstore address search with routine: %.0f searches/s\n", addressRoutine);
    std::printf("mapstore address search without routine: %.0f searches/s\n", addressLibrary);
    set_activeDb(QString());
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir logDir;
    set_mapvault_log_path(logDir.filePath(QStringLiteral("mapvault_log.txt")));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const int townObjects = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int objects = 500;
    const PageWriter page = samplePage(objects);

    qint64 sum = 0;
    const double decode = rate(seconds, objects, [&] {
        PageReader r(page.cat, page.pnt);
        RecordView v;
        while (r.next(&v))
            sum += v.graphId + v.layer + (v.pointCount ? v.x(0) : 0);
        keep(sum);
    });

    // Decode into owned objects (points and property block copied), as the map store does.
    struct Owned
    {
        qint64 id;
        QVector<qint32> xy;
        QByteArray props;
    };
    QVector<Owned> owned(objects);
    const double decodeOwned = rate(seconds, objects, [&] {
        PageReader r(page.cat, page.pnt);
        RecordView v;
        int i = 0;
        while (r.next(&v)) {
            Owned& o = owned[i++];
            o.id = v.graphId;
            o.xy.resize(2 * v.pointCount);
            std::memcpy(o.xy.data(), v.points, size_t(v.pointCount) * kPointSize);
            o.props = QByteArray(v.props, v.propSize);
        }
        keep(owned);
    });

    QVector<RecordView> views;
    {
        PageReader r(page.cat, page.pnt);
        RecordView v;
        while (r.next(&v))
            views.append(v);
    }
    const double encode = rate(seconds, objects, [&] {
        PageWriter w;
        w.reserve(objects, page.pnt.size() / kPointSize);
        for (const RecordView& v : views)
            w.add(v);
        keep(w.cat);
    });

    QByteArray copyCat(page.cat.size(), '\0'), copyPnt(page.pnt.size(), '\0');
    const double plain = rate(seconds, objects, [&] {
        std::memcpy(copyCat.data(), page.cat.constData(), size_t(page.cat.size()));
        std::memcpy(copyPnt.data(), page.pnt.constData(), size_t(page.pnt.size()));
        keep(copyCat);
        keep(copyPnt);
    });

    std::printf("mapstore codec decode: %.0f objects/s\n", decode);
    std::printf("mapstore codec decode owned: %.0f objects/s\n", decodeOwned);
    std::printf("mapstore codec encode: %.0f objects/s\n", encode);
    std::printf("mapstore codec plain copy: %.0f objects/s\n", plain);
    std::printf("mapstore codec decode ratio: %.3f\n", decode / plain);
    std::printf("mapstore codec decode owned ratio: %.3f\n", decodeOwned / plain);
    std::printf("mapstore codec encode ratio: %.3f\n", encode / plain);
    std::fflush(stdout);
    if (!TestDatabase::available()) {
        std::printf("mapstore database figures: skipped (run bench/mapstore/run-with-db.sh)\n");
        return 0;
    }
    return databaseFigures(seconds, townObjects);
}

// The find plug-in's services and views on the generator's town (default 1,000,000 objects) in a
// test database and a map directory: getAddressPoint over 1,000 addresses (exact, a number past
// the street's last house, a misspelt street) beside the bare library call, GetWhereAbouts(x, y,
// 500, 3) at 1,000 points on both back ends beside the bare library call, the inspector's open time
// for 200 houses and streets (first click and repeat), a hint, and a 10,000-object tab.
// Run through bench/run-with-db.sh bench_find [BUILD_DIR] [objects].

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTextCodec>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "mapstore/pageindex.h"
#include "mapstore/semlinks.h"
#include "mapstore/whereabouts.h"
#include "plugins/Find/findtabwidget.h"
#include "plugins/Find/graphlinksdialog.h"
#include "plugins/Find/tests/findrig.h"

namespace {

struct Address
{
    QByteArray settlement, street, house;
};

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[qMin(v.size() - 1, int(p * (v.size() - 1) + 0.5))];
}

QList<Address> addresses(const FindRig& rig, int count)
{
    QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
    QList<Address> out;
    QList<const AddressRow*> houses;
    for (const AddressRow& r : rig.fixture.addresses)
        if (r.templateNo == 10)
            houses << &r;
    for (int i = 0; i < count && !houses.isEmpty(); ++i) {
        const AddressRow& h = *houses[(i * 7919) % houses.size()];
        Address a;
        a.settlement = cp->fromUnicode(rig.fixture.settlementOf(h));
        QString street = rig.fixture.streetOf(h);
        QString number = h.name;
        if (i % 3 == 1)
            number = QString::number(h.name.toInt() + 40); // past the last house: the nearest numbers
        else if (i % 3 == 2)
            street.replace(QStringLiteral("Садовая"), QStringLiteral("Садавая")); // misspelt
        a.street = cp->fromUnicode(street);
        a.house = cp->fromUnicode(number);
        out << a;
    }
    return out;
}

// Rate (calls/s) and per-call times (ms) of one pass over the items.
template <typename F>
QPair<double, QVector<double>> pass(int n, F call)
{
    QVector<double> ms;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        call(i);
        ms << t.nsecsElapsed() / 1e6;
    }
    return {n * 1e9 / double(qMax<qint64>(1, all.nsecsElapsed())), ms};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int objects = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (!TestDatabase::available()) {
        std::fprintf(stderr, "no test database: run through bench/run-with-db.sh bench_find\n");
        return 1;
    }
    QTemporaryDir logs;
    set_mapvault_log_path(logs.filePath(QStringLiteral("mapvault_log.txt")));
    QElapsedTimer load;
    load.start();
    FindRig rig(objects, qMin(20000, objects / 40));
    if (!rig.prepare()) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(rig.error));
        return 1;
    }
    std::printf("find fixture written: %.1f s\n", load.elapsed() / 1000.0);

    // getAddressPoint through the plug-in beside the bare library call, warm (one pass first).
    std::unique_ptr<Find> find = rig.make(1);
    // The generator copies its pages in bulk, without the record index the library writes beside
    // a page; map maintenance makes it for such pages, as here. Without it the server routine
    // walks every wanted page record by record.
    QElapsedTimer indexing;
    indexing.start();
    const int indexed = index_graph_pages(nullptr);
    std::printf("find pages indexed: %d in %.1f s\n", indexed, indexing.elapsed() / 1000.0);
    QList<Address> as = addresses(rig, 1000);
    auto viaFind = [&](int i) {
        Address& a = as[i];
        int x = 0, y = 0;
        find->getAddressPoint(a.settlement.data(), a.settlement.size(), a.street.data(), a.street.size(), a.house.data(),
                              a.house.size(), &x, &y, false);
    };
    auto bare = [&](int i) {
        Address& a = as[i];
        int x = 0, y = 0;
        getAddressPointByTexts(a.settlement.data(), a.settlement.size(), a.street.data(), a.street.size(), a.house.data(),
                               a.house.size(), &x, &y, false);
    };
    pass(as.size(), viaFind);
    QVector<double> ratios;
    QPair<double, QVector<double>> f, b;
    for (int run = 0; run < 3; ++run) {
        f = pass(as.size(), viaFind);
        b = pass(as.size(), bare);
        ratios << f.first / b.first;
    }
    std::printf("find getAddressPoint: %.0f calls/s\n", f.first);
    std::printf("find getAddressPoint p99: %.2f ms\n", percentile(f.second, 0.99));
    std::printf("find getAddressPoint bare library: %.0f calls/s\n", b.first);
    std::printf("find getAddressPoint ratio: %.3f\n", percentile(ratios, 0.5));

    // GetWhereAbouts(x, y, 500, 3) at 1,000 points of the town, both back ends.
    QVector<QPoint> points;
    for (int i = 0; i < 1000; ++i) {
        MGraphObject* o = rig.fixture.town->list->at((i * 104729) % rig.fixture.town->count());
        points << QPoint(o->points[0], o->points[1]);
    }
    for (int baseType : {1, 0}) {
        find = rig.make(baseType);
        auto viaFindW = [&](int i) { find->GetWhereAbouts(points[i].x(), points[i].y(), 500, 3); };
        auto bareW = [&](int i) { GetWhereabouts(points[i].x(), points[i].y(), 500, 3); };
        pass(points.size(), viaFindW);
        const auto fw = pass(points.size(), viaFindW);
        const auto bw = pass(points.size(), bareW);
        const char* name = baseType ? "database" : "files";
        std::printf("find GetWhereAbouts 500 m, %s: %.0f calls/s\n", name, fw.first);
        std::printf("find GetWhereAbouts 500 m, %s, bare library: %.0f calls/s\n", name, bw.first);
        std::printf("find GetWhereAbouts %s ratio: %.3f\n", name, fw.first / bw.first);
    }

    // The inspector: 200 houses of the address chain clicked (database), then each again (its
    // address and outline cached).
    find = rig.make(1);
    QList<qint64> clicks;
    for (const AddressRow& r : rig.fixture.addresses)
        if (r.templateNo == 10 && clicks.size() < 200)
            clicks << r.graphIds.first();
    auto click = [&](int i) {
        QList<qint64> ids{clicks[i]};
        find->OnObjectsClicked(&ids);
    };
    const auto first = pass(clicks.size(), click);
    // The repeat alone is timed: the first click of the pair fills the cache the second is served from.
    QVector<double> again;
    for (qint64 id : clicks) {
        QList<qint64> ids{id};
        find->OnObjectsClicked(&ids);
        QElapsedTimer t;
        t.start();
        find->OnObjectsClicked(&ids);
        again << t.nsecsElapsed() / 1e6;
    }
    std::printf("find inspector open median: %.2f ms\n", percentile(first.second, 0.5));
    std::printf("find inspector open worst: %.2f ms\n", percentile(first.second, 1.0));
    std::printf("find inspector open repeat: %.2f ms\n", percentile(again, 0.5));

    // A hint over a house.
    const auto hints = pass(clicks.size(), [&](int i) {
        QList<qint64> ids{clicks[i]};
        find->OnObjectsHinted(&ids);
    });
    std::printf("find hint median: %.2f ms\n", percentile(hints.second, 0.5));

    // A tab of 10,000 objects: the houses of the town.
    std::unique_ptr<MSemObjs> houses(FindAllTemplateObjs(currentDatabase(), 10));
    if (houses && houses->list) {
        while (houses->list->size() > 10000)
            delete houses->list->takeLast();
        const int n = houses->list->size();
        FindTabWidget tab;
        QElapsedTimer t;
        t.start();
        find->TabFill(houses.get(), &tab);
        std::printf("find tab of %d objects filled: %.1f ms\n", n, t.nsecsElapsed() / 1e6);
        for (int r = 0; r < tab.itemModel->rowCount(); ++r)
            delete reinterpret_cast<MSemObject*>(quintptr(tab.itemModel->item(r)->data(ObjectRole).toULongLong()));
    }
    find.reset();
    return 0;
}

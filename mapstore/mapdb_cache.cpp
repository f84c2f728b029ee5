// The page cache of the objects at a point: the cached pages with their boxes by grid cell, their
// reading from "GraphPage", their ageing and purge, and the cache's public switches.

#include "mapstore/mapdb_p.h"
#include "mapstore/mapdb.h"

#include <QMutexLocker>
#include <QReadWriteLock>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>

using pagecache::CachedPage;

namespace {

// The page cache of GetObjectsByCoords. Pages are immutable once inserted (boxes computed before),
// and held by shared pointers: a purge never frees a page another thread is still reading.
struct PageCache
{
    struct Entry
    {
        std::shared_ptr<const CachedPage> page;
    };
    // Shared for look-ups (the common case, many threads at once), exclusive for changes.
    QReadWriteLock mutex;
    QHash<qint64, Entry> pages;
    // Pages asked for that have no row (or no object), with the time they were found missing:
    // not asked again within the lifetime, so a sparse grid costs no statement per call.
    QHash<qint64, qint64> absent;
    std::atomic<qint64> lastPurge{0};
    int lifetime = 3600;
    // Raised by every drop: what a reader read before a drop (a write committed meanwhile) goes
    // into the cache only when the generation it started under is still the current one.
    quint64 generation = 0;
    QHash<int, int> layerTypes;
    bool layersLoaded = false;
};

std::function<void()>& pageReadTap()
{
    static std::function<void()> tap;
    return tap;
}

PageCache& cache()
{
    static PageCache c;
    return c;
}

std::shared_ptr<const CachedPage> decodePage(qint64 id, const QByteArray& cat, const QByteArray& pnt,
                                             const QHash<int, int>& types, qint64 loadedAt)
{
    auto cached = std::make_shared<CachedPage>(id);
    cached->loadedAt = loadedAt;
    MGraphPage* page = &cached->page;
    page->cat = cat;
    page->pnt = pnt;
    page->FillList(nullptr, nullptr);
    page->cat.clear();
    page->pnt.clear();
    if (page->objects && page->objects->list)
        for (MGraphObject* o : *page->objects->list) {
            o->GetExtreems();
            o->type = quint8(types.value(o->layer, o->type));
        }
    cached->build();
    return cached;
}

} // namespace

namespace pagecache {

void CachedPage::build()
{
    const int n = page.objectCount();
    box.resize(4 * n);
    bool any = false;
    qint64 bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    for (int i = 0; i < n; ++i) {
        int* b = box.data() + 4 * i;
        if (!page.objects->list->at(i)->GetExtreems(b, b + 1, b + 2, b + 3)) {
            b[0] = b[1] = 1;
            b[2] = b[3] = 0; // empty: meets nothing
            continue;
        }
        if (!any) {
            bx0 = b[0], by0 = b[1], bx1 = b[2], by1 = b[3];
            any = true;
        } else {
            bx0 = qMin<qint64>(bx0, b[0]), by0 = qMin<qint64>(by0, b[1]), bx1 = qMax<qint64>(bx1, b[2]), by1 = qMax<qint64>(by1, b[3]);
        }
    }
    if (n < 64 || !any)
        return; // a plain walk is as fast
    side = qBound(2, int(std::sqrt(double(n) / 4)), 128);
    x0 = int(bx0);
    y0 = int(by0);
    cellW = int(qMax<qint64>(1, (bx1 - bx0) / side + 1));
    cellH = int(qMax<qint64>(1, (by1 - by0) / side + 1));
    cells.resize(side * side);
    for (int i = 0; i < n; ++i) {
        const int* b = box.constData() + 4 * i;
        if (b[0] > b[2])
            continue;
        const int cx0 = int((qint64(b[0]) - x0) / cellW), cx1 = int((qint64(b[2]) - x0) / cellW);
        const int cy0 = int((qint64(b[1]) - y0) / cellH), cy1 = int((qint64(b[3]) - y0) / cellH);
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > 16) {
            wide << i;
            continue;
        }
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                cells[cy * side + cx] << i;
    }
}

void CachedPage::meeting(int qx0, int qy0, int qx1, int qy1, QVector<int>* out) const
{
    out->clear();
    auto meets = [&](int i) {
        const int* b = box.constData() + 4 * i;
        return b[0] <= b[2] && !(b[2] < qx0 || qx1 < b[0] || b[3] < qy0 || qy1 < b[1]);
    };
    const int n = box.size() / 4;
    if (!side) {
        for (int i = 0; i < n; ++i)
            if (meets(i))
                out->append(i);
        return;
    }
    const qint64 cx0 = qMax<qint64>(0, (qint64(qx0) - x0) / cellW), cx1 = qMin<qint64>(side - 1, (qint64(qx1) - x0) / cellW);
    const qint64 cy0 = qMax<qint64>(0, (qint64(qy0) - y0) / cellH), cy1 = qMin<qint64>(side - 1, (qint64(qy1) - y0) / cellH);
    for (int i : wide)
        if (meets(i))
            out->append(i);
    if (qint64(qx1) >= x0 && qint64(qy1) >= y0 && cx0 <= cx1 && cy0 <= cy1)
        for (qint64 cy = cy0; cy <= cy1; ++cy)
            for (qint64 cx = cx0; cx <= cx1; ++cx)
                for (int i : cells[int(cy * side + cx)])
                    if (meets(i))
                        out->append(i);
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
}

QHash<int, int> layerTypes(QSqlDatabase db)
{
    PageCache& c = cache();
    quint64 generation = 0;
    {
        QReadLocker lock(&c.mutex);
        if (c.layersLoaded)
            return c.layerTypes;
        generation = c.generation;
    }
    QHash<int, int> types;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT \"Number\",\"Type\" FROM \"Layer\" ORDER BY \"Order\"")))
        return types; // asked again next time
    while (q.next())
        types.insert(q.value(0).toInt(), q.value(1).toInt());
    QWriteLocker lock(&c.mutex);
    if (c.generation == generation) {
        c.layerTypes = types;
        c.layersLoaded = true;
    }
    return types;
}

HeldPages pages(QSqlDatabase db, const QVector<qint64>& ids, const QHash<int, int>& types, qint64 now)
{
    PageCache& c = cache();
    HeldPages held;
    QVector<qint64> missing;
    quint64 generation = 0;
    {
        QReadLocker lock(&c.mutex);
        generation = c.generation;
        for (qint64 id : ids) {
            const auto it = c.pages.constFind(id);
            if (it != c.pages.constEnd() && it->page->loadedAt >= now - c.lifetime)
                held.insert(id, it->page);
            else if (it != c.pages.constEnd() || !c.absent.contains(id))
                missing << id;
        }
    }
    // Every page not held, in one statement, each decoded as its row arrives (no copy of every
    // row's bytes first). The tap stands between the read and the first caching.
    if (!missing.isEmpty()) {
        QSet<qint64> arrived;
        bool tapped = false;
        auto tap = [&tapped] {
            if (!tapped && pageReadTap())
                pageReadTap()();
            tapped = true;
        };
        const bool read = for_each_page_postgres(db, missing, [&](qint64 id, const QByteArray& cat, const QByteArray& pnt) {
            arrived.insert(id);
            auto page = decodePage(id, cat, pnt, types, now);
            tap();
            QWriteLocker lock(&c.mutex);
            if (c.generation != generation) { // read before a drop: this call only
                if (page->page.objectCount())
                    held.insert(id, page);
                return;
            }
            if (!page->page.objectCount()) {
                c.pages.remove(id);
                c.absent.insert(id, now);
                return;
            }
            // A page read afresh replaces an aged one; of two reads at once the first stays.
            auto& e = c.pages[id];
            if (!e.page || e.page->loadedAt < page->loadedAt)
                e.page = page;
            held.insert(id, e.page);
        });
        tap();
        if (read) {
            QWriteLocker lock(&c.mutex);
            for (qint64 id : missing)
                if (!arrived.contains(id) && c.generation == generation) {
                    c.pages.remove(id); // gone from the table since it was read
                    c.absent.insert(id, now);
                }
        }
    }
    return held;
}

void purgeAged(qint64 now)
{
    PageCache& c = cache();
    // Purged once a second at most: the walk is over the whole cache.
    if (c.lastPurge.exchange(now) != now) {
        QWriteLocker lock(&c.mutex);
        for (auto it = c.pages.begin(); it != c.pages.end();) {
            if (it->page->loadedAt < now - c.lifetime)
                it = c.pages.erase(it);
            else
                ++it;
        }
        for (auto it = c.absent.begin(); it != c.absent.end();) {
            if (it.value() < now - c.lifetime)
                it = c.absent.erase(it);
            else
                ++it;
        }
    }
}

} // namespace pagecache

void drop_page_caches()
{
    {
        QMutexLocker lock(&mapstore_lock());
        delete GlobalGPL;
        GlobalGPL = nullptr;
    }
    PageCache& c = cache();
    QWriteLocker lock(&c.mutex);
    ++c.generation;
    c.pages.clear();
    c.absent.clear();
    c.layersLoaded = false;
    c.layerTypes.clear();
}

int page_cache_size()
{
    PageCache& c = cache();
    QReadLocker lock(&c.mutex);
    return c.pages.size();
}

void set_page_read_tap(std::function<void()> tap)
{
    pageReadTap() = std::move(tap);
}

void set_page_lifetime(int seconds)
{
    PageCache& c = cache();
    QWriteLocker lock(&c.mutex);
    c.lifetime = seconds;
}

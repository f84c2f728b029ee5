// The page cache of the objects at a point (GetObjectsByCoords), inside the map store: decoded
// pages kept between calls, read again once older than their lifetime, purged by the same age.
// Implementation in mapdb_cache.cpp; the public switches (drop, size, lifetime, tap) are in mapdb.h.
//
// Threads: any number of readers at once; the cache guards itself (a read-write lock), so its
// callers need not hold mapstore_lock().

#pragma once

#include "mapstore/mgraph.h"

#include <QHash>
#include <QSqlDatabase>
#include <QVector>

#include <memory>

namespace pagecache {

// A decoded page with its objects' boxes bucketed by grid cell, so that a small square looks at a
// few cells instead of every object of a dense page.
struct CachedPage
{
    explicit CachedPage(qint64 id) : page(id) {}
    MGraphPage page;
    int x0 = 0, y0 = 0, cellW = 1, cellH = 1, side = 0;
    QVector<int> box;            // minX, minY, maxX, maxY per object; an object without points never meets
    QVector<QVector<int>> cells; // side * side cells of object indices in page order
    QVector<int> wide;           // objects over many cells, in page order
    // Unix seconds of the read from the table. Hits do not renew it: another process may have
    // written the page since, and a page in steady use must still be read again.
    qint64 loadedAt = 0;

    void build();
    // Indices, in page order, of the objects whose box meets the rectangle.
    void meeting(int qx0, int qy0, int qx1, int qy1, QVector<int>* out) const;
};

// Cached pages by id, held by the caller for as long as it reads them.
using HeldPages = QHash<qint64, std::shared_ptr<const CachedPage>>;

// Layer number -> object kind of the base's layers, read once per cache generation.
QHash<int, int> layerTypes(QSqlDatabase db);
// The pages of the ids that hold objects: those cached within the lifetime as they are, the rest
// read in one statement and decoded as their rows arrive (objects typed by `types`). Pages
// without a row or an object are remembered as absent for the lifetime.
HeldPages pages(QSqlDatabase db, const QVector<qint64>& ids, const QHash<int, int>& types, qint64 now);
// Drops the pages and absences older than the lifetime, once a second at most.
void purgeAged(qint64 now);

} // namespace pagecache

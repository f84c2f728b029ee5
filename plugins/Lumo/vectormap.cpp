// The vector map: the page locator, the control that holds the loaded pages (its cache) and the
// layers' properties, and the reading of a page's records. The file map: vectormap_files.cpp; the
// database map and its pictures: vectormap_database.cpp; drawing: vectormap_drawing.cpp.

#include "plugins/Lumo/vectormap.h"
#include "plugins/Lumo/vectormap_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainterPath>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QtEndian>
#include <libpq-fe.h>
#include <libpq/libpq-fs.h>
#include <climits>
#include <cmath>

#include "common/blockgraph.h"
#include "common/clientprompter.h"
#include "mapstore/codec/mapcodec.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"

namespace NSMap {

// ---------------------------------------------------------------------------------------------
// Locator.

bool mMapLocate_v2::WhatFiles()
{
    // An inverted rectangle is refused, so one that crosses the 180 degree meridian with west
    // greater than east gives false. Both early returns leave cells as it was.
    if (north < south || east < west || west < -1800000000 || east > 1800000000 || south < -900000000
        || north > 900000000)
        return false;
    if (lowestLevel < 1 || lowestLevel > 7)
        return false;
    const QList<qint64> ids = get_Graph_pages_ids(lowestLevel, west, south, east, north);
    cells.clear();
    // Coarsest level first, as the page index is ordered.
    for (int level = 7; level >= lowestLevel; --level)
        for (qint64 id : ids)
            if (get_page_level(id) == level)
                cells << quint32(get_page_row(id)) << quint32(get_page_column(id)) << quint32(level);
    return true;
}

bool mMapLocate_v2::WhatIndexOffset(unsigned short column, unsigned short row, int level, unsigned int* offset) const
{
    // A negative entry means the cell has no place in the index; offset is then left untouched. A
    // null offset turns the call into a pure test.
    const qint64 e = mapcodec::pageIndexEntry(level, row, column);
    if (e < 0)
        return false;
    if (offset)
        *offset = quint32(e * mapcodec::kIndexEntrySize);
    return true;
}

// Returns 1 and fills the rectangle, -1 for a row outside the level's grid, or -2 when the codec
// refuses the cell. On failure the rectangle keeps its former values.
int mMapLocate_v2::FetchFileCoordsByNums(int column, int row, int level)
{
    int w, s, e, n;
    if (mapcodec::gridRowCount(level) <= row || row < 0)
        return -1;
    if (!mapcodec::cellExtent(level, row, column, &w, &s, &e, &n))
        return -2;
    west = w;
    south = s;
    east = e;
    north = n;
    return 1;
}

// ---------------------------------------------------------------------------------------------

MAPControl::MAPControl()
{
    for (int n : {1, 2, 4, 5, 7, 8}) {
        auto* l = new DLayer(n, n);
        // Layers 1 and 2 have no properties, so props must be checked for null before use on a
        // dynamic layer.
        if (n >= 3) {
            l->props = new LayerProperties;
            l->props->Visible = true;
            l->props->Number = n;
        }
        // These numbers are above 3, so props already exists. Layer 8, for example, gets pen 9,
        // type 104 and one object of 10 words.
        if (n == 5 || n == 7 || n == 8) {
            l->props->Pen_Color = n == 8 ? 9 : 7;
            l->props->Brush_Color = 3;
            l->props->Type = n == 5 ? 101 : n == 7 ? 103 : 104;
            auto* o = new DObject;
            o->words.resize(n == 5 ? 8 : 10);
            l->objects << o;
        }
        dynLayers << l;
    }
}

MAPControl::~MAPControl()
{
    // Three separate ownerships: a page frees its pieces but not the properties they point to,
    // those belong to layerProps, and a dynamic layer frees its own props.
    qDeleteAll(layerProps);
    qDeleteAll(pages);
    qDeleteAll(dynLayers);
}

int MAPControl::GoNumDLayer(int number)
{
    // A miss returns -1 and leaves curDLayer on the earlier selection, so callers must test the
    // result before they act on the selected layer.
    for (DLayer* l : qAsConst(dynLayers))
        if (l->number == number) {
            curDLayer = l;
            return 1;
        }
    return -1;
}

int MAPControl::DeleteAllDObjects()
{
    if (!curDLayer || curDLayer->objects.isEmpty())
        return -1;
    qDeleteAll(curDLayer->objects);
    curDLayer->objects.clear();
    // The selected object may be one of those just freed.
    curDObject = nullptr;
    return 1;
}

void MAPControl::clear(TMapControl* view)
{
    // The view's counter can hold more than this container's bytes, so the share is subtracted
    // rather than the counter zeroed. This has to come before pageBytes is reset.
    if (view && view->loadedBytes)
        *view->loadedBytes -= pageBytes;
    pageBytes = 0;
    // Pages and properties go together, because the pieces of a page hold plain pointers into
    // layerProps. Pictures are not touched here; reload drops them.
    qDeleteAll(pages);
    pages.clear();
    qDeleteAll(layerProps);
    layerProps.clear();
    hatsScales.clear();
    catalogueMissing = false;
    layerTableMissing = false;
}

QMap<quint32, MapPicture*>& mapPictures()
{
    // Process-wide, and it owns its pictures until the process ends.
    struct Pictures {
        QMap<quint32, MapPicture*> map;
        ~Pictures() { qDeleteAll(map); }
    };
    static Pictures pictures;
    return pictures.map;
}

void MAPControl::DeleteMap(TMapControl* view, bool all)
{
    // Frees the pages but keeps the layer properties and scale list, unlike clear. A null view is
    // accepted on this path, while the budget path below reads from it.
    if (all) {
        if (view && view->loadedBytes)
            *view->loadedBytes -= pageBytes;
        pageBytes = 0;
        qDeleteAll(pages);
        pages.clear();
        return;
    }
    const int budget = viewGlobals().memoBlock;
    if (budget <= 0 || pageBytes <= budget)
        return;
    QList<TMapControl*> views;
    if (view->mainWidget)
        views = view->mainWidget->views;
    // The asking view counts as shown even if the window's list does not hold it.
    if (!views.contains(view))
        views << view;
    auto shown = [&views](const Region* r) {
        for (const TMapControl* v : qAsConst(views)) {
            // A page loaded for another scale level is not shown, even when its rectangle overlaps
            // the frame.
            if (r->scaleIndex != v->scaleLevel)
                continue;
            // The frame is kept as distance from the north pole: a colatitude of 300000000 becomes
            // latitude 600000000. The overlap test below includes touching edges.
            const int north = 900000000 - v->frameNorthColat, south = 900000000 - v->frameSouthColat;
            if (r->rect[2] >= v->frameWest && r->rect[0] <= v->frameEast && r->rect[3] >= south && r->rect[1] <= north)
                return true;
        }
        return false;
    };
    // Pages are appended as they are read, so the oldest go first. The index moves on only past a
    // kept page, since takeAt shifts the rest down. If the remaining pages are all shown, the
    // total stays over the budget.
    for (int i = 0; i < pages.size() && pageBytes > budget;) {
        Region* r = pages.at(i);
        if (shown(r)) {
            ++i;
            continue;
        }
        // Both totals drop by the same amount ReadMap added for this page; they must be updated
        // before the page is deleted.
        pageBytes -= r->bytes;
        if (view->loadedBytes)
            *view->loadedBytes -= r->bytes;
        delete pages.takeAt(i);
    }
}

LayerProperties::~LayerProperties()
{
    qDeleteAll(blocks);
}

void LayerProperties::setDefaultSign()
{
    // signCount and signOutline must change together: the outline holds four box values and then
    // two per point, here 4 + 2 * 4 = 12.
    signCount = 4;
    signOutline = {-2000, 2000, -2000, 2000, -1000, -1000, 1000, -1000, 1000, 1000, -1000, 1000};
}

void decodeLayerSign(const QByteArray& sign, LayerProperties* p)
{
    p->Type = 7;
    if (sign.isEmpty()) {
        p->setDefaultSign();
        return;
    }
    if (decode1251(sign.left(5)).contains(QLatin1String("Velt"))) {
        // Point form: complete points only; a count below 1 or no whole point is no outline.
        const int declared = sign.size() > 14 ? qint8(sign[14]) : 0;
        // The smaller of the declared count and the whole points present: 35 bytes hold (35 - 15)
        // / 8 = 2 points, so a declared 5 becomes 2. The count byte is signed, and a negative one
        // ends in the default outline.
        const int k = qMin(declared, int((sign.size() - 15) / 8));
        if (k < 1) {
            p->setDefaultSign();
            return;
        }
        QVector<qint32> outline(4 + 2 * k);
        for (int i = 0; i < k; ++i) {
            const qint32 x = qFromBigEndian<qint32>(sign.constData() + 15 + 8 * i);
            // Flips y to run southward, 1000 becoming -1000. The negation is done unsigned because
            // negating the smallest int32 would overflow.
            const qint32 y = qint32(0u - quint32(qFromBigEndian<qint32>(sign.constData() + 19 + 8 * i)));
            outline[4 + 2 * i] = x;
            outline[5 + 2 * i] = y;
            // The first point seeds the box; starting from zeros would wrongly pull the anchor
            // into it.
            if (i == 0) {
                outline[0] = outline[1] = x;
                outline[2] = outline[3] = y;
            } else {
                outline[0] = qMin(outline[0], x);
                outline[1] = qMax(outline[1], x);
                outline[2] = qMin(outline[2], y);
                outline[3] = qMax(outline[3], y);
            }
        }
        p->signOutline = outline;
        p->signCount = k;
        return;
    }
    // Block form: records one after another to the end; the first record of a type other than
    // 2 and 4 stays, later ones of such types are dropped. A damaged record ends the reading.
    QDataStream in(sign);
    // Fixes the stream format, so the bytes are read alike whichever Qt version the program runs
    // with.
    in.setVersion(QDataStream::Qt_4_8);
    bool keptOther = false;
    const BlockGraphObject* last = nullptr;
    qint64 ax = 0, ay = 0;
    while (!in.atEnd()) {
        auto* b = new BlockGraphObject;
        in >> b;
        // Blocks read before the damaged one stay in use, and the outline is built from the last
        // of them.
        if (in.status() != QDataStream::Ok) {
            delete b;
            qWarning("Lumo: layer %d: sign data damaged after %d blocks", p->Number, int(p->blocks.size()));
            break;
        }
        const bool plain = b->version == 2 || b->version == 4;
        if (!plain && keptOther) {
            delete b;
            continue;
        }
        keptOther = keptOther || !plain;
        // A later BasePoint replaces an earlier one, also across blocks, and the anchor stays at
        // 0, 0 if none is found. Dropped blocks do not reach this loop.
        for (int i = 0; i < b->count; ++i) {
            const AbsGraphObject* item = b->items[i];
            if (item->name == QLatin1String("BasePoint") && !item->points.isEmpty()) {
                ax = item->points.first().x();
                ay = item->points.first().y();
            }
        }
        // A repeated identifier replaces the earlier block, which must be freed here because the
        // map owns it. If last pointed to it, the assignment below renews the pointer.
        delete p->blocks.take(b->id);
        p->blocks.insert(b->id, b);
        last = b;
    }
    // Without a kept block, an outline already present survives if its size matches signCount;
    // otherwise the default square is set.
    if (!last) {
        if (p->signOutline.size() < 4 + 2 * p->signCount || p->signCount < 1)
            p->setDefaultSign();
        return;
    }
    // The box of the last block kept, relative to the anchor; 64-bit so damaged boxes cannot wrap.
    auto rel = [](qint64 v) { return qint32(qBound<qint64>(INT_MIN, v, INT_MAX)); };
    // With a block from x1 = 500 and an anchor at 300, the box starts at 200. Values beyond the
    // int32 range stop at its ends.
    const qint32 x1 = rel(last->x1 - ax), x2 = rel(last->x2 - ax), y1 = rel(last->y1 - ay), y2 = rel(last->y2 - ay);
    // The box, then its four corners in order around the rectangle.
    p->signOutline = {x1, x2, y1, y2, x1, y1, x2, y1, x2, y2, x1, y2};
    p->signCount = 4;
}

QMap<int, bool> readLayerVisibility()
{
    QMap<int, bool> visibility;
    QSettings s(appDir() + QStringLiteral("/Settings/LayersEditor.ini"), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Client_s_Visibility"));
    // A missing file or array gives 0 entries and so an empty map.
    const int n = s.beginReadArray(QStringLiteral("Quant"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        // Exactly the text "true" means shown; other spellings or a missing value mean hidden. A
        // number listed twice keeps its later entry.
        visibility.insert(s.value(QStringLiteral("layer_s_num")).toString().toInt(),
                          s.value(QStringLiteral("layer_s_visibility")).toString() == QLatin1String("true"));
    }
    s.endArray();
    return visibility;
}

void MAPControl::setDirectory(const QString& path, TMapControl* view)
{
    // Setting the same path again keeps the loaded pages.
    if (path != directory) {
        clear(view);
        directory = path;
    }
    locator.baseDir = path;
}

void MAPControl::reload(TMapControl* view)
{
    if (!view->bInitialised)
        return;
    clear(view);
    // The pictures are shared by the whole process, so a reload drops them for the other
    // containers too. The record of levels read is emptied with them, so that they can be read
    // again.
    qDeleteAll(mapPictures());
    mapPictures().clear();
    pictureLevelsRead.clear();
    // Deletion must depend on the successful selection: after a miss the earlier selection would
    // still be current and would lose its objects.
    for (int n : {1, 4})
        if (GoNumDLayer(n) == 1)
            DeleteAllDObjects();
    directory = view->pathToMap;
    if (view->bFromBase)
        LoadMap_fromBase(view);
    else
        LoadMap(view);
    // The loop above leaves a dynamic layer selected; reload ends with none.
    curDLayer = nullptr;
    curDObject = nullptr;
}

LayerProperties* MAPControl::findProps(int number) const
{
    // First match in drawing order, or null for an unknown number. The pointer stays valid until
    // clear frees the properties.
    for (LayerProperties* p : layerProps)
        if (p->Number == number)
            return p;
    return nullptr;
}

bool MAPControl::isLoaded(int level, int column, int row, int scaleIndex) const
{
    // The scale level is part of a page's identity, so one grid cell can be loaded once for each
    // scale.
    for (const Region* r : pages)
        if (r->level == level && r->column == column && r->row == row && r->scaleIndex == scaleIndex)
            return true;
    return false;
}

bool MAPControl::ReadMap(TMapControl* view, const QByteArray& cat, const QByteArray& pnt, qint64 pageId, int scaleLevel)
{
    // Level, column and row are unpacked from the page identifier. A level outside 1 to 7 is
    // refused before anything is allocated or counted.
    const int level = get_page_level(pageId), column = get_page_column(pageId), row = get_page_row(pageId);
    if (level < 1 || level > 7)
        return false;
    auto* page = new Region;
    page->level = qint8(level);
    page->column = qint16(column);
    page->row = qint16(row);
    page->pageId = pageId;
    page->scaleIndex = qint8(scaleLevel);
    mMapLocate_v2 l;
    if (l.FetchFileCoordsByNums(column, row, level) == 1) {
        page->rect[0] = l.west;
        page->rect[1] = l.south;
        page->rect[2] = l.east;
        page->rect[3] = l.north;
    }
    // Whole words only: a block of 18 bytes gives 4 words, and the 2 left over are ignored.
    page->words.resize(pnt.size() / 4);
    memcpy(page->words.data(), pnt.constData(), size_t(page->words.size()) * 4);
    // The file's words are little-endian; converting them in place lets drawing read them as plain
    // integers.
    for (qint32& w : page->words)
        w = qFromLittleEndian<qint32>(&w);
    // The size of the raw blocks, not of the decoded objects. It is stored in the page so that
    // eviction later subtracts the same figure.
    page->bytes = cat.size() + pnt.size();
    pageBytes += page->bytes;
    if (view && view->loadedBytes)
        *view->loadedBytes += page->bytes;
    // From here on the container owns the page. It stays loaded even if its catalogue yields no
    // records, and there is no check for a duplicate here, for which isLoaded exists.
    pages.append(page);
    ++pagesRead;
    addRecords(view, page, cat, scaleLevel);
    return true;
}

void MAPControl::addRecords(TMapControl* view, Region* page, const QByteArray& cat, int scaleLevel)
{
    Q_UNUSED(view);
    Q_UNUSED(scaleLevel);
    const QByteArray pnt(reinterpret_cast<const char*>(page->words.constData()), page->words.size() * 4);
    // The reader works on the little-endian block; the words were converted in place, so
    // convert back for it on big-endian hosts only.
    QByteArray le = pnt;
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (int i = 0; i + 4 <= le.size(); i += 4)
            qToLittleEndian<qint32>(page->words[i / 4], le.data() + i);
    // The reader's point addresses lie inside le, and the offsets below are measured from its
    // start, so le must stay alive and unchanged throughout the loop.
    mapcodec::PageReader reader(cat, le);
    mapcodec::RecordView r;
    Layer* last = nullptr;
    while (reader.next(&r)) {
        // Tries the previous record's piece first and searches the page only when the layer
        // changes. Either way a layer ends up with one piece per page.
        Layer* piece = (last && last->props->Number == r.layer) ? last : nullptr;
        if (!piece)
            for (Layer* p : qAsConst(page->pieces))
                if (p->props->Number == r.layer) {
                    piece = p;
                    break;
                }
        if (!piece) {
            // A layer without a description gets a default one of type 2, appended last in the
            // drawing order. Pages read later share it through findProps.
            LayerProperties* props = findProps(r.layer);
            if (!props) {
                props = new LayerProperties;
                props->Number = r.layer;
                props->Type = 2;
                layerProps.append(props);
            }
            piece = new Layer;
            piece->region = page;
            piece->props = props;
            page->pieces.append(piece);
        }
        last = piece;
        // Checked after the piece is made, so a record without points still registers its layer on
        // the page.
        if (r.pointCount == 0)
            continue;
        Object o;
        o.id = r.graphId;
        o.count = r.pointCount;
        // A pair takes 8 bytes, so byte offset 48 is pair 6. An index is stored rather than an
        // address because le is gone after this method.
        o.first = int((r.points - le.constData()) / 8);
        if (r.props && r.propSize > 0) {
            mapcodec::PropSections s;
            mapcodec::parseProps(r.flags, r.props, r.propSize, &s);
            if (s.hasText)
                o.text = s.text;
            if (s.hasParts) {
                // Parts must stay within the object's points.
                int sum = 0;
                // With 10 points and parts of 4, 5 and 3, the first two are kept, since the third
                // would reach 12.
                for (quint16 n : qAsConst(s.parts)) {
                    if (sum + n > o.count)
                        break;
                    sum += n;
                    o.parts << n;
                }
                // A single remaining part says nothing beyond the point count, so the object is
                // treated as undivided.
                if (o.parts.size() < 2)
                    o.parts.clear();
            }
            // One own colour is enough to set ownColors. The other is then copied from the layer
            // now, and a later change to the layer's colour does not reach this object.
            if (s.hasOwn && (s.ownMask & (mapcodec::OwnBrush | mapcodec::OwnPen))) {
                o.ownColors = true;
                LayerProperties* props = piece->props;
                o.brushColor = (s.ownMask & mapcodec::OwnBrush) ? tableColour(s.brushColor, true) : props->Brush_Color;
                o.penColor =
                    (s.ownMask & mapcodec::OwnPen) ? (tableColour(s.penColor, false) & 0x00ffffffu) : props->Pen_Color;
            }
        }
        // Bounding box: x longitude, y = 900,000,000 - latitude.
        LayerProperties* props = piece->props;
        for (int i = 0; i < o.count; ++i) {
            // Damaged points may lie off the globe: clamp, so the box arithmetic cannot overflow.
            const qint32 x = qBound(-1800000000, r.x(i), 1800000000);
            // Measured from the north pole southward: latitude 600000000 becomes 300000000, so
            // minY is the northern edge.
            const qint32 y = 900000000 - qBound(-900000000, r.y(i), 900000000);
            if (i == 0) {
                o.minX = o.maxX = x;
                o.minY = o.maxY = y;
                // Type 5 gets a margin of 2000 units around its first point, so that a one-point
                // object still has an area.
                if (props->Type == 5) {
                    o.minX -= 2000;
                    o.maxX += 2000;
                    o.minY -= 2000;
                    // The outline is relative to the anchor with y southward, the same direction
                    // as the box, so its limits are simply added.
                    o.maxY += 2000;
                } else if (props->isSignLayer() && props->signCount > 4 && props->signOutline.size() >= 4) {
                    o.minX = x + props->signOutline[0];
                    o.maxX = x + props->signOutline[1];
                    o.minY = y + props->signOutline[2];
                    o.maxY = y + props->signOutline[3];
                }
                continue;
            }
            // Distance from the box's corner as it stood before this point; it must be taken
            // before the minimums below move.
            const qint64 dx = qint64(x) - o.minX, dy = qint64(y) - o.minY;
            o.minX = qMin(o.minX, x);
            o.maxX = qMax(o.maxX, x);
            o.minY = qMin(o.minY, y);
            o.maxY = qMax(o.maxY, y);
            // Room for the label's letters, from the distance per character: dx 3000 and dy 4000
            // with 10 characters give 4 * 5000 / 10 = 2000 units on each side. It is added again
            // for each further point, up to 1e8 a time. The check for empty text also prevents a
            // division by zero.
            if (props->Type == 12 && !o.text.isEmpty()) {
                const qint32 g = qint32(qMin<double>(4 * std::sqrt(double(dx * dx + dy * dy)) / o.text.size(), 1e8));
                o.minX -= g;
                o.minY -= g;
                o.maxX += g;
                o.maxY += g;
            }
        }
        piece->objects.append(o);
    }
    // Damage is only logged; the objects decoded so far stay on the page.
    if (!reader.exact() || reader.skipped() > 0)
        qWarning("Lumo: page %lld: %d records skipped or cut", page->pageId, reader.skipped());
}

} // namespace NSMap

#include "plugins/Lumo/vectormap.h"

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

namespace {

constexpr double kPi = 3.141592653589793;
constexpr qint64 kEarth = 637814000LL;

// The fill picture of areas whose brush type is 15.
const QImage& layerTexture()
{
    static const QImage texture = [] {
        initLumoResources();
        return QImage(QStringLiteral(":/LayerBrush/Texture1"));
    }();
    return texture;
}

QString decode1251(const QByteArray& b)
{
    static QTextCodec* codec = QTextCodec::codecForName("CP1251");
    return codec ? codec->toUnicode(b) : QString::fromLatin1(b);
}

// Layer table colours: red, green, blue in bits 8..31, alpha in 0..7 (0 opaque) -> 0xAARRGGBB.
quint32 tableColour(qint32 c, bool withAlpha)
{
    const quint32 u = quint32(c);
    quint32 a = u & 0xff;
    if (!withAlpha || a == 0)
        a = 255;
    return (a << 24) | (u >> 8);
}

QColor argb(quint32 c)
{
    return QColor(qRed(c), qGreen(c), qBlue(c), qAlpha(c));
}

// Reads exactly n bytes at offset; empty when the file is shorter (nothing allocated beyond it).
QByteArray readAt(QFile& f, qint64 offset, qint64 n)
{
    if (offset < 0 || n < 0 || offset + n > f.size() || !f.seek(offset))
        return QByteArray();
    QByteArray b = f.read(n);
    return b.size() == n ? b : QByteArray();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Locator.

bool mMapLocate_v2::WhatFiles()
{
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
    const qint64 e = mapcodec::pageIndexEntry(level, row, column);
    if (e < 0)
        return false;
    if (offset)
        *offset = quint32(e * mapcodec::kIndexEntrySize);
    return true;
}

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
        if (n >= 3) {
            l->props = new LayerProperties;
            l->props->Visible = true;
            l->props->Number = n;
        }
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
    qDeleteAll(layerProps);
    qDeleteAll(pages);
    qDeleteAll(dynLayers);
}

int MAPControl::GoNumDLayer(int number)
{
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
    curDObject = nullptr;
    return 1;
}

void MAPControl::clear(TMapControl* view)
{
    if (view && view->loadedBytes)
        *view->loadedBytes -= pageBytes;
    pageBytes = 0;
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

namespace {
PGconn*& pgDb()
{
    static PGconn* conn = nullptr;
    return conn;
}
int& trCount()
{
    static int n = 0;
    return n;
}
bool pgCommand(const char* sql)
{
    PGresult* r = PQexec(pgDb(), sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
}
constexpr qint64 kMaxPictureBytes = 64LL * 1024 * 1024;
} // namespace

int pictureTransactions()
{
    return trCount();
}

bool connectToBase(const QString& host, int port, const QString& dbName, const QString& user, const QString& password,
                   QString* error)
{
    if (pgDb() && PQstatus(pgDb()) == CONNECTION_OK)
        return true;
    const QByteArray h = host.toUtf8(), p = QByteArray::number(port), d = dbName.toUtf8(), u = user.toUtf8(),
                     w = password.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
    const char* values[] = {h.constData(), p.constData(), d.constData(), u.constData(), w.constData(), "3", nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    if (c && PQstatus(c) == CONNECTION_OK) {
        pgDb() = c;
        return true;
    }
    if (error)
        *error = QString::fromLocal8Bit(c ? PQerrorMessage(c) : "out of memory");
    if (c)
        PQfinish(c);
    return false;
}

void MAPControl::loadPictures(TMapControl* view)
{
    const int L = view->scaleLevel;
    if (pictureLevelsRead.contains(L) || !database(view))
        return;
    pictureLevelsRead.insert(L);
    QSqlQuery q(QSqlDatabase::database(connectionName, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"UUID\", \"Min_X\", \"Max_X\", \"Min_Y\", \"Max_Y\", \"Level\" "
                             "FROM \"LargeTables\".\"MapPictures\" WHERE \"Type\" = '1' "
                             "AND (\"Visible\" = true OR \"Visible\" IS NULL) AND \"Level\" = ?"));
    q.addBindValue(L - 1);
    if (!q.exec()) {
        qWarning("Lumo: pictures not read: %s", qPrintable(q.lastError().text()));
        return;
    }
    // A connection the server ended is dropped and opened again.
    if (pgDb() && PQstatus(pgDb()) != CONNECTION_OK) {
        PQfinish(pgDb());
        pgDb() = nullptr;
    }
    if (!view->bSqlite && !pgDb()) {
        QString error;
        if (!connectToBase(view->sqlHostName, view->sqlPort, view->baseName, view->sqlLogin, view->sqlPassword, &error))
            view->connectError = error;
    }
    while (q.next()) {
        const quint32 oid = quint32(q.value(0).toInt());
        if (mapPictures().contains(oid) || !pgDb())
            continue;
        // One transaction a picture, ended whatever happens, so one bad object stops no other.
        if (!pgCommand("BEGIN")) {
            qWarning("Lumo: picture %u not read: %s", oid, PQerrorMessage(pgDb()));
            if (PQstatus(pgDb()) != CONNECTION_OK) {
                PQfinish(pgDb());
                pgDb() = nullptr;
                QString error;
                if (!connectToBase(view->sqlHostName, view->sqlPort, view->baseName, view->sqlLogin,
                                   view->sqlPassword, &error) || !pgCommand("BEGIN"))
                    continue;
            } else {
                continue;
            }
        }
        ++trCount();
        QByteArray data;
        const int fd = lo_open(pgDb(), oid, INV_READ);
        bool ok = fd >= 0;
        if (ok) {
            const pg_int64 size = lo_lseek64(pgDb(), fd, 0, SEEK_END);
            ok = size > 0 && size <= kMaxPictureBytes && lo_lseek64(pgDb(), fd, 0, SEEK_SET) == 0;
            if (ok) {
                data.resize(int(size));
                int got = 0;
                while (ok && got < data.size()) {
                    const int n = lo_read(pgDb(), fd, data.data() + got, size_t(data.size() - got));
                    ok = n > 0;
                    got += qMax(n, 0);
                }
            }
            lo_close(pgDb(), fd);
        }
        pgCommand(ok ? "COMMIT" : "ROLLBACK");
        --trCount();
        if (!ok) {
            qWarning("Lumo: picture %u not read", oid);
            continue;
        }
        QImage image;
        if (!image.loadFromData(data)) {
            qWarning("Lumo: picture %u is no picture", oid);
            continue;
        }
        auto* p = new MapPicture;
        p->minX = q.value(1).toInt();
        p->maxX = q.value(2).toInt();
        p->minY = q.value(3).toInt();
        p->maxY = q.value(4).toInt();
        p->level = q.value(5).toInt() + 1;
        p->image = image;
        mapPictures().insert(oid, p);
    }
}

static QElapsedTimer& dbClock()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t;
}

void MAPControl::DeleteMap(TMapControl* view, bool all)
{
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
    if (!views.contains(view))
        views << view;
    auto shown = [&views](const Region* r) {
        for (const TMapControl* v : qAsConst(views)) {
            if (r->scaleIndex != v->scaleLevel)
                continue;
            const int north = 900000000 - v->frameNorthColat, south = 900000000 - v->frameSouthColat;
            if (r->rect[2] >= v->frameWest && r->rect[0] <= v->frameEast && r->rect[3] >= south && r->rect[1] <= north)
                return true;
        }
        return false;
    };
    for (int i = 0; i < pages.size() && pageBytes > budget;) {
        Region* r = pages.at(i);
        if (shown(r)) {
            ++i;
            continue;
        }
        pageBytes -= r->bytes;
        if (view->loadedBytes)
            *view->loadedBytes -= r->bytes;
        delete pages.takeAt(i);
    }
}

void MAPControl::openDatabase(TMapControl* view)
{
    connectionName = view->connectionName;
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    QSqlDatabase db;
    if (view->bSqlite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(QStringLiteral("%1/public.db").arg(view->pathToMap));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setDatabaseName(view->baseName);
        db.setHostName(view->sqlHostName);
        db.setPort(view->sqlPort);
        db.setConnectOptions(QStringLiteral("connect_timeout=3"));
    }
    db.setUserName(view->sqlLogin);
    db.setPassword(view->sqlPassword);
    lastOpenFailure = -1;
    database(view);
}

bool MAPControl::database(TMapControl* view)
{
    Q_UNUSED(view);
    if (connectionName.isEmpty() || !QSqlDatabase::contains(connectionName))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isOpen())
        return true;
    if (lastOpenFailure >= 0 && dbClock().elapsed() - lastOpenFailure < 30000)
        return false;
    ++openAttempts;
    if (db.open())
        return true;
    lastOpenFailure = dbClock().elapsed();
    qWarning("Lumo: map database not open: %s", qPrintable(db.lastError().text()));
    return false;
}

LayerProperties::~LayerProperties()
{
    qDeleteAll(blocks);
}

void LayerProperties::setDefaultSign()
{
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
        const int k = qMin(declared, int((sign.size() - 15) / 8));
        if (k < 1) {
            p->setDefaultSign();
            return;
        }
        QVector<qint32> outline(4 + 2 * k);
        for (int i = 0; i < k; ++i) {
            const qint32 x = qFromBigEndian<qint32>(sign.constData() + 15 + 8 * i);
            const qint32 y = qint32(0u - quint32(qFromBigEndian<qint32>(sign.constData() + 19 + 8 * i)));
            outline[4 + 2 * i] = x;
            outline[5 + 2 * i] = y;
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
    in.setVersion(QDataStream::Qt_4_8);
    bool keptOther = false;
    const BlockGraphObject* last = nullptr;
    qint64 ax = 0, ay = 0;
    while (!in.atEnd()) {
        auto* b = new BlockGraphObject;
        in >> b;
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
        for (int i = 0; i < b->count; ++i) {
            const AbsGraphObject* item = b->items[i];
            if (item->name == QLatin1String("BasePoint") && !item->points.isEmpty()) {
                ax = item->points.first().x();
                ay = item->points.first().y();
            }
        }
        delete p->blocks.take(b->id);
        p->blocks.insert(b->id, b);
        last = b;
    }
    if (!last) {
        if (p->signOutline.size() < 4 + 2 * p->signCount || p->signCount < 1)
            p->setDefaultSign();
        return;
    }
    // The box of the last block kept, relative to the anchor; 64-bit so damaged boxes cannot wrap.
    auto rel = [](qint64 v) { return qint32(qBound<qint64>(INT_MIN, v, INT_MAX)); };
    const qint32 x1 = rel(last->x1 - ax), x2 = rel(last->x2 - ax), y1 = rel(last->y1 - ay), y2 = rel(last->y2 - ay);
    p->signOutline = {x1, x2, y1, y2, x1, y1, x2, y1, x2, y2, x1, y2};
    p->signCount = 4;
}

QMap<int, bool> readLayerVisibility()
{
    QMap<int, bool> visibility;
    QSettings s(appDir() + QStringLiteral("/Settings/LayersEditor.ini"), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Client_s_Visibility"));
    const int n = s.beginReadArray(QStringLiteral("Quant"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        visibility.insert(s.value(QStringLiteral("layer_s_num")).toString().toInt(),
                          s.value(QStringLiteral("layer_s_visibility")).toString() == QLatin1String("true"));
    }
    s.endArray();
    return visibility;
}

namespace {
QString trView(const char* text)
{
    return QCoreApplication::translate("NSMap::TMapControl", text);
}
} // namespace

bool MAPControl::LoadProp_fromBase(TMapControl* view)
{
    if (!database(view))
        return false;
    ViewGlobals& g = viewGlobals();
    if (g.statModel) {
        g.statModel->removeRows(0, g.statModel->rowCount());
        g.statModel->appendRow({new QStandardItem(trView(QT_TRANSLATE_NOOP("NSMap::TMapControl", "Map level"))), new QStandardItem(QStringLiteral("0"))});
        g.statModel->setHorizontalHeaderLabels({trView(QT_TRANSLATE_NOOP("NSMap::TMapControl", "Name param")),
                                            trView(QT_TRANSLATE_NOOP("NSMap::TMapControl", "Value"))});
    }
    const QMap<int, bool> visibility = readLayerVisibility();
    QSqlQuery q(QSqlDatabase::database(connectionName, false));
    q.setForwardOnly(true);
    // Rows of one "Order" come by number, so the catalogue is the same on every load.
    const bool ok = q.exec(QStringLiteral("SELECT * FROM \"Layer\" ORDER BY \"Order\", \"Number\""));
    bool any = false;
    if (ok) {
        const QSqlRecord r = q.record();
        auto col = [&r](const char* name) { return r.indexOf(QLatin1String(name)); };
        const int cNumber = col("Number"), cType = col("Type"), cKind = col("Kind"), cBrush = col("Brush_Color"),
                  cPen = col("Pen_Color"), cVisible = col("Visible"), cWidth = col("Width"),
                  cTransparent = col("Transparent"), cBrushType = col("Brush_Type"), cMinScale = col("Min_Scale"),
                  cMaxScale = col("Max_Scale"), cMinSize = col("Min_Size"), cMaxSize = col("Max_Size"),
                  cSign = col("Sign");
        while (q.next()) {
            any = true;
            const int number = q.value(cNumber).toInt();
            if (g.statModel)
                g.statModel->appendRow({new QStandardItem(QStringLiteral("l_%1").arg(number)),
                                        new QStandardItem(QStringLiteral("0"))});
            if (layerProps.isEmpty()) {
                // Built-in descriptions ahead of the table's: the statistics rows count on three.
                auto* a = new LayerProperties;
                a->Number = -1;
                a->Type = 4;
                a->Width = 4;
                a->Pen_Color = 7;
                auto* b = new LayerProperties;
                b->Number = -2;
                b->Type = 2;
                b->Width = 4;
                b->Pen_Color = 7;
                b->Brush_Color = 7;
                auto* c = new LayerProperties;
                c->Number = INT_MIN; // no page record carries it
                c->Type = 0;
                layerProps << a << b << c;
            }
            LayerProperties* p = findProps(number);
            if (!p) {
                p = new LayerProperties;
                layerProps << p;
            }
            p->Number = number;
            p->Type = q.value(cType).toInt();
            p->Kind = quint8(q.value(cKind).toInt());
            p->Brush_Color = tableColour(q.value(cBrush).toInt(), true);
            p->Pen_Color = quint32(q.value(cPen).toInt() >> 8);
            switch (view->layersLevel) {
            case 1: p->Visible = visibility.value(number, false); break;
            case 2: p->Visible = false; break;
            default: p->Visible = q.value(cVisible).toBool(); break;
            }
            p->Width = q.value(cWidth).toInt();
            p->Transparent = q.value(cTransparent).toBool();
            p->Brush_Type = qint8(q.value(cBrushType).toInt());
            p->Min_Scale = q.value(cMinScale).toInt();
            p->Max_Scale = q.value(cMaxScale).toInt();
            p->Min_Size = q.value(cMinSize).toInt();
            p->Max_Size = q.value(cMaxSize).toInt();
            if (p->isSignLayer())
                decodeLayerSign(cSign >= 0 ? q.value(cSign).toByteArray() : QByteArray(), p);
        }
    }
    if (!any && !layerTableMissing) {
        // Once per catalogue: the map cannot be shown and the operator must mend the settings. The
        // client goes on without this map, as with a map folder that has no catalogue.
        layerTableMissing = true;
        qWarning("Lumo: map not loaded: the layer table gave no rows (%s)", qPrintable(q.lastError().text()));
        ClientPrompter::active()->warning(
            nullptr, QString(),
            trView(QT_TRANSLATE_NOOP("NSMap::TMapControl", "Map not loaded: %0! Please edit Lumo.ini or settings of base")).replace(QLatin1String("%0"), q.lastError().text()));
    }
    if (view->bUseCache)
        QDir().mkpath(appDir() + QStringLiteral("/MapCache"));
    hatsScales.clear();
    for (int level = 1; level <= 7; ++level) {
        hatsScales << level;
        QDir().mkdir(appDir() + QStringLiteral("/MapCache/%1").arg(level));
    }
    return any;
}

void MAPControl::LoadMap_fromBase(TMapControl* view)
{
    const int L = view->scaleLevel;
    if (layerProps.isEmpty() && !layerTableMissing)
        LoadProp_fromBase(view);
    const QList<qint64> ids = get_Graph_pages_ids(L, view->frameWest, 900000000 - view->frameSouthColat,
                                                  view->frameEast, 900000000 - view->frameNorthColat);
    const QDir cache(appDir() + QStringLiteral("/MapCache/%1").arg(L));
    if (view->bUseCache)
        cache.mkpath(QStringLiteral("."));
    QList<qint64> wanted;
    for (qint64 id : ids) {
        bool loaded = false;
        for (const Region* r : qAsConst(pages))
            if (r->pageId == id) {
                loaded = true;
                break;
            }
        if (loaded)
            continue;
        if (view->bUseCache) {
            QFile pf(cache.filePath(QStringLiteral("m%1.pnt").arg(id)));
            QFile cf(cache.filePath(QStringLiteral("m%1.cat").arg(id)));
            if (pf.exists()) {
                // A cached page that does not open or decodes short is dropped and fetched now.
                if (pf.open(QIODevice::ReadOnly) && cf.open(QIODevice::ReadOnly)) {
                    const QByteArray pnt = pf.readAll(), cat = cf.readAll();
                    mapcodec::PageReader check(cat, pnt);
                    mapcodec::RecordView rv;
                    while (check.next(&rv)) {
                    }
                    if (check.exact() && ReadMap(view, cat, pnt, id, L)) {
                        ++pagesFromCache;
                        continue;
                    }
                }
                pf.close();
                cf.close();
                QFile::remove(pf.fileName());
                QFile::remove(cf.fileName());
            }
        }
        wanted << id;
    }
    loadPictures(view);
    if (wanted.isEmpty() || !database(view))
        return;
    // One statement for the load, the page ids bound.
    QString sql = QStringLiteral("SELECT \"Page_Id\", \"Cat\", \"Pnt\" FROM \"GraphPage\" WHERE \"Page_Id\" IN (");
    for (int i = 0; i < wanted.size(); ++i)
        sql += i ? QStringLiteral(", ?") : QStringLiteral("?");
    sql += QLatin1Char(')');
    QSqlQuery q(QSqlDatabase::database(connectionName, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (qint64 id : qAsConst(wanted))
        q.addBindValue(id);
    if (!q.exec()) {
        qWarning("Lumo: pages not read: %s", qPrintable(q.lastError().text()));
        return;
    }
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        bool loaded = false;
        for (const Region* r : qAsConst(pages))
            if (r->pageId == id) {
                loaded = true;
                break;
            }
        if (loaded)
            continue;
        const QByteArray cat = q.value(1).toByteArray(), pnt = q.value(2).toByteArray();
        if (view->bUseCache) {
            // ".cat" first, then ".pnt", the marker of a cached page; each written whole under a
            // temporary name and renamed over, so a cut write never leaves a page behind.
            QSaveFile cf(cache.filePath(QStringLiteral("m%1.cat").arg(id)));
            QSaveFile pf(cache.filePath(QStringLiteral("m%1.pnt").arg(id)));
            if (cf.open(QIODevice::WriteOnly) && cf.write(cat) == cat.size() && cf.commit()) {
                if (!(pf.open(QIODevice::WriteOnly) && pf.write(pnt) == pnt.size() && pf.commit()))
                    QFile::remove(cf.fileName());
            }
        }
        if (ReadMap(view, cat, pnt, id, L))
            ++pagesFromDatabase;
    }
}

void MAPControl::setDirectory(const QString& path, TMapControl* view)
{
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
    qDeleteAll(mapPictures());
    mapPictures().clear();
    pictureLevelsRead.clear();
    for (int n : {1, 4})
        if (GoNumDLayer(n) == 1)
            DeleteAllDObjects();
    directory = view->pathToMap;
    if (view->bFromBase)
        LoadMap_fromBase(view);
    else
        LoadMap(view);
    curDLayer = nullptr;
    curDObject = nullptr;
}

LayerProperties* MAPControl::findProps(int number) const
{
    for (LayerProperties* p : layerProps)
        if (p->Number == number)
            return p;
    return nullptr;
}

bool MAPControl::isLoaded(int level, int column, int row, int scaleIndex) const
{
    for (const Region* r : pages)
        if (r->level == level && r->column == column && r->row == row && r->scaleIndex == scaleIndex)
            return true;
    return false;
}

bool readSignFile(const QString& dir, const QByteArray& name, int* type, QVector<qint32>* outline)
{
    // A sign name names one file of the sign folder, nothing else.
    if (name.isEmpty() || name.size() > 256 || name.contains('/') || name.contains('\\') || name.contains('\0')
        || name == "." || name == "..")
        return false;
    QFile f(QDir(QFileInfo(dir).absoluteFilePath()).filePath(QStringLiteral("Sign/") + decode1251(name)));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(15);
    if (head.size() < 15)
        return false;
    *type = quint8(head[13]);
    const int k = qint8(head[14]);
    outline->clear();
    if (k < 1)
        return true;
    const QByteArray pts = f.read(qint64(k) * 8);
    if (pts.size() < k * 8)
        return true;
    outline->resize(4 + 2 * k);
    for (int i = 0; i < k; ++i) {
        const qint32 x = qFromBigEndian<qint32>(pts.constData() + 8 * i);
        const qint32 y = qFromBigEndian<qint32>(pts.constData() + 8 * i + 4);
        (*outline)[4 + 2 * i] = x;
        (*outline)[5 + 2 * i] = y;
        if (i == 0) {
            (*outline)[0] = (*outline)[1] = x;
            (*outline)[2] = (*outline)[3] = y;
        } else {
            (*outline)[0] = qMin((*outline)[0], x);
            (*outline)[1] = qMax((*outline)[1], x);
            (*outline)[2] = qMin((*outline)[2], y);
            (*outline)[3] = qMax((*outline)[3], y);
        }
    }
    return true;
}

bool MAPControl::LoadProp(TMapControl* view)
{
    const QMap<int, bool> visibility = readLayerVisibility();
    QFile f(QDir(view->pathToMap).filePath(QStringLiteral("Layers.vsp")));
    if (!f.open(QIODevice::ReadOnly)) {
        catalogueMissing = true;
        qWarning("Lumo: map not loaded: %s has no Layers.vsp", qPrintable(view->pathToMap));
        return false;
    }
    QVector<mapcodec::LayerFileEntry> entries;
    mapcodec::readLayersFile(f.readAll(), &entries);
    for (const mapcodec::LayerFileEntry& e : qAsConst(entries)) {
        if (layerProps.isEmpty()) {
            auto* a = new LayerProperties;
            a->Number = -1;
            a->Type = 4;
            a->Width = 4;
            a->Pen_Color = 7;
            auto* b = new LayerProperties;
            b->Number = -2;
            b->Type = 2;
            b->Width = 4;
            b->Pen_Color = 7;
            b->Brush_Color = 7;
            layerProps << a << b;
        }
        auto* p = new LayerProperties;
        p->Number = e.number;
        p->Type = e.number == 1922 ? 12 : e.type;
        const mapcodec::LayerAttributes at = mapcodec::decodeLayerAttributes(e.attributes);
        p->Pen_Color = tableColour(at.penColor, false) & 0x00ffffffu;
        p->Brush_Color = tableColour(at.brushColor, true);
        p->Transparent = at.transparent;
        p->Width = at.width;
        p->Max_Size = at.maxSize;
        if (at.extended) {
            p->Brush_Type = qint8(at.brushType);
            p->Min_Size = at.minSize;
            p->Min_Scale = at.minScale;
            p->Max_Scale = at.maxScale;
            p->spareFlag = at.carried;
            p->Kind = quint8(at.kind);
        }
        switch (view->layersLevel) {
        case 0: p->Visible = at.visible; break;
        case 1: p->Visible = visibility.value(e.number, false); break;
        default: p->Visible = false; break;
        }
        if (!e.signName.isEmpty() && (p->Type == 3 || p->Type == 6 || p->Type == 7)) {
            int type = 0;
            QVector<qint32> outline;
            if (readSignFile(view->pathToMap, e.signName, &type, &outline)) {
                p->Type = (type == 6 || type == 3) ? type : 7;
                if (!outline.isEmpty()) {
                    p->signOutline = outline;
                    p->signCount = (outline.size() - 4) / 2;
                }
            }
        }
        layerProps << p;
    }
    return true;
}

void MAPControl::LoadMap(TMapControl* view)
{
    if (layerProps.isEmpty() && !catalogueMissing)
        LoadProp(view);
    const int L = view->scaleLevel;
    locator.west = view->frameWest;
    locator.south = 900000000 - view->frameSouthColat;
    locator.east = view->frameEast;
    locator.north = 900000000 - view->frameNorthColat;
    locator.lowestLevel = L;
    locator.WhatFiles();
    const QDir dir(view->pathToMap);
    QFile index(dir.filePath(mapcodec::pageIndexFileName(L)));
    if (!index.open(QIODevice::ReadOnly))
        return;
    for (int i = 0; i < locator.cellCount(); ++i) {
        const int row = int(locator.cells[3 * i]), column = int(locator.cells[3 * i + 1]),
                  level = int(locator.cells[3 * i + 2]);
        if (isLoaded(level, column, row, L))
            continue;
        unsigned int offset = 0;
        if (!locator.WhatIndexOffset(quint16(column), quint16(row), level, &offset))
            continue;
        const QByteArray entry = readAt(index, offset, mapcodec::kIndexEntrySize);
        if (entry.isEmpty())
            return; // a short index ends the load with the pages read so far
        quint16 fileNumber = 0;
        qint32 pageOffset = 0;
        if (!mapcodec::decodeIndexEntry(entry.constData(), entry.size(), &fileNumber, &pageOffset) || fileNumber < 1)
            continue;
        QFile cat(dir.filePath(mapcodec::catFileName(L, fileNumber)));
        QFile pnt(dir.filePath(mapcodec::pntFileName(L, fileNumber)));
        if (!cat.open(QIODevice::ReadOnly) || !pnt.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = readAt(cat, pageOffset, mapcodec::kPageHeaderSize);
        mapcodec::PageFileHeader h;
        if (head.isEmpty() || !mapcodec::decodePageHeader(head.constData(), head.size(), &h))
            return;
        if (h.level != level || h.column != column || h.row != row)
            continue;
        // Lengths are checked against the files before anything is allocated.
        const QByteArray records = readAt(cat, qint64(pageOffset) + mapcodec::kPageHeaderSize, h.catLength);
        const QByteArray points = readAt(pnt, h.pntOffset, h.pntLength);
        if ((h.catLength > 0 && records.isEmpty()) || (h.pntLength > 0 && points.isEmpty())) {
            qWarning("Lumo: page %d/%d/%d of %s is cut short", level, column, row, qPrintable(cat.fileName()));
            continue;
        }
        ReadMap(view, records, points, make_page_id(L, level, column, row), L);
    }
}

bool MAPControl::ReadMap(TMapControl* view, const QByteArray& cat, const QByteArray& pnt, qint64 pageId, int scaleLevel)
{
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
    page->words.resize(pnt.size() / 4);
    memcpy(page->words.data(), pnt.constData(), size_t(page->words.size()) * 4);
    for (qint32& w : page->words)
        w = qFromLittleEndian<qint32>(&w);
    page->bytes = cat.size() + pnt.size();
    pageBytes += page->bytes;
    if (view && view->loadedBytes)
        *view->loadedBytes += page->bytes;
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
    mapcodec::PageReader reader(cat, le);
    mapcodec::RecordView r;
    Layer* last = nullptr;
    while (reader.next(&r)) {
        Layer* piece = (last && last->props->Number == r.layer) ? last : nullptr;
        if (!piece)
            for (Layer* p : qAsConst(page->pieces))
                if (p->props->Number == r.layer) {
                    piece = p;
                    break;
                }
        if (!piece) {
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
        if (r.pointCount == 0)
            continue;
        Object o;
        o.id = r.graphId;
        o.count = r.pointCount;
        o.first = int((r.points - le.constData()) / 8);
        if (r.props && r.propSize > 0) {
            mapcodec::PropSections s;
            mapcodec::parseProps(r.flags, r.props, r.propSize, &s);
            if (s.hasText)
                o.text = s.text;
            if (s.hasParts) {
                // Parts must stay within the object's points.
                int sum = 0;
                for (quint16 n : qAsConst(s.parts)) {
                    if (sum + n > o.count)
                        break;
                    sum += n;
                    o.parts << n;
                }
                if (o.parts.size() < 2)
                    o.parts.clear();
            }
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
            const qint32 y = 900000000 - qBound(-900000000, r.y(i), 900000000);
            if (i == 0) {
                o.minX = o.maxX = x;
                o.minY = o.maxY = y;
                if (props->Type == 5) {
                    o.minX -= 2000;
                    o.maxX += 2000;
                    o.minY -= 2000;
                    o.maxY += 2000;
                } else if (props->isSignLayer() && props->signCount > 4 && props->signOutline.size() >= 4) {
                    o.minX = x + props->signOutline[0];
                    o.maxX = x + props->signOutline[1];
                    o.minY = y + props->signOutline[2];
                    o.maxY = y + props->signOutline[3];
                }
                continue;
            }
            const qint64 dx = qint64(x) - o.minX, dy = qint64(y) - o.minY;
            o.minX = qMin(o.minX, x);
            o.maxX = qMax(o.maxX, x);
            o.minY = qMin(o.minY, y);
            o.maxY = qMax(o.maxY, y);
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
    if (!reader.exact() || reader.skipped() > 0)
        qWarning("Lumo: page %lld: %d records skipped or cut", page->pageId, reader.skipped());
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void MAPControl::paintObject(QPainter& painter, const Object& o, LayerProperties* props, const QPoint* pts, int n,
                             int type)
{
    switch (type) {
    case 1:
    case 3:
    case 4:
    case 6:
        if (n >= 2)
            painter.drawPolyline(pts, n);
        break;
    case 15:
        if (n >= 2) {
            painter.drawPolyline(pts, n);
            QPen extra;
            bool has = true;
            switch (props->Kind) {
            case 12:
                extra = QPen(Qt::white, 3);
                extra.setDashPattern({7, 8});
                break;
            case 13: extra = QPen(Qt::yellow, 2); break;
            case 14: extra = QPen(Qt::yellow, 3); break;
            case 15: extra = QPen(Qt::red, 2); break;
            case 16: extra = QPen(Qt::red, 3); break;
            default: has = false; break;
            }
            if (has) {
                const QPen keep = painter.pen();
                painter.setPen(extra);
                painter.drawPolyline(pts, n);
                painter.setPen(keep);
            }
        }
        break;
    case 100:
        if (n >= 3) {
            QVector<QPoint> ring(pts, pts + n);
            ring << pts[0];
            painter.drawPolyline(ring.constData(), ring.size());
        }
        break;
    case 2:
        if (n >= 2) {
            if (o.ownColors) {
                const QPen pen = painter.pen();
                const QBrush brush = painter.brush();
                painter.setPen(QColor(QRgb(o.penColor)));
                painter.setBrush(argb(o.brushColor));
                painter.drawPolygon(pts, n, Qt::OddEvenFill);
                painter.setPen(pen);
                painter.setBrush(brush);
            } else {
                painter.drawPolygon(pts, n, Qt::OddEvenFill);
            }
        }
        break;
    case 7:
        if (n >= 3)
            painter.drawPolygon(pts, n, Qt::OddEvenFill);
        break;
    case 12: {
        if (o.text.isEmpty() || n < 2)
            break;
        const QString text = decode1251(o.text);
        const QPoint p0 = pts[0], p1 = pts[1];
        const double dx = p0.x() - p1.x(), dy = p0.y() - p1.y();
        const double D = std::sqrt(dx * dx + dy * dy);
        const QRect br = painter.boundingRect(QRect(0, 0, 100, 100), Qt::AlignLeft, text);
        const int bw = br.width(), bh = br.height();
        if (bw <= 0 || D < 1)
            break;
        const float s0 = float(D / bw);
        if (props->Max_Size <= 4)
            props->Max_Size = 25;
        const float s = s0 * 44 > props->Max_Size ? float(props->Max_Size) / 44 : s0;
        float a;
        if (dy == 0)
            a = dx > 0 ? -180.f : 0.f;
        else if (dx == 0)
            a = dy > 0 ? -90.f : -270.f;
        else if (dx > 0)
            a = float(std::atan(dy / dx) * 180 / kPi - 180);
        else
            a = float((std::atan(dy / dx) + kPi) * 180 / kPi - 180);
        if (s * 44 <= props->Min_Size)
            break;
        const int Di = int(D);
        const int Ls = int((s / s0) * Di);
        const double f = (Di - Ls) * 0.5 / Di;
        const int tx = int((dy / Di) * bh * s * 0.25 + p0.x()) - int(f * dx);
        const int ty = int(p0.y() - 0.25 * s * bh * (dx / Di)) - int(dy * f);
        painter.save();
        painter.translate(tx, ty);
        painter.scale(s, s);
        painter.rotate(a);
        const QRect frame(int(-bh / 4.0), int(bh / 4.0) - bh, int(bw + bh / 2.0), bh);
        if (props->Kind == 1) {
            painter.setPen(argb(props->Brush_Color));
            painter.setBrush(argb(props->Brush_Color));
            painter.drawRect(frame);
        } else if (props->Kind == 2) {
            painter.drawRoundedRect(frame, 26, 26, Qt::AbsoluteSize);
        } else if (props->Kind == 3) {
            const QPoint hex[6] = {QPoint(0, int(bh / 4.0)),          QPoint(int(-bh / 2.0), int(-bh / 4.0)),
                                   QPoint(0, int(-3 * bh / 4.0)),     QPoint(bw, int(-3 * bh / 4.0)),
                                   QPoint(int(bw + bh / 2.0), int(-bh / 4.0)), QPoint(bw, int(bh / 4.0))};
            painter.drawConvexPolygon(hex, 6);
        }
        QPainterPath path;
        path.addText(QPointF(0, 0), painter.font(), text);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QRgb(props->Pen_Color)));
        const QList<QPolygonF> polys = path.toFillPolygons();
        for (int i = polys.size() - 1; i >= 0; --i)
            painter.drawPolygon(polys.at(i), Qt::OddEvenFill);
        painter.restore();
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        break;
    }
    default:
        break;
    }
}

void MAPControl::drawSign(QPainter& painter, const Object& o, const PointSource& anchor, LayerProperties* props,
                          FunObjParam& param, bool flat)
{
    // The anchor of the blocks: the first point of the last item named "BasePoint".
    qint64 bx = 0, by = 0;
    for (const BlockGraphObject* b : qAsConst(props->blocks))
        for (int i = 0; i < b->count; ++i) {
            const AbsGraphObject* item = b->items[i];
            if (item->name == QLatin1String("BasePoint") && !item->points.isEmpty()) {
                bx = item->points.first().x();
                by = item->points.first().y();
            }
        }
    const double cosLat = param.cosLat;
    QVector<qint32> outline;
    for (const BlockGraphObject* b : qAsConst(props->blocks))
        for (int i = 0; i < b->count; ++i) {
            const AbsGraphObject* item = b->items[i];
            int type;
            switch (item->type) {
            case 4: case 6: case 7: type = 7; break;
            case 3: type = 6; break;
            default: continue;
            }
            const QVariant brush = item->props.value(QStringLiteral("Brush"));
            const QVariant pen = item->props.value(QStringLiteral("Color"));
            painter.setBrush(QBrush(brush.canConvert<QColor>() ? brush.value<QColor>() : QColor()));
            painter.setPen(QPen(pen.canConvert<QColor>() ? pen.value<QColor>() : QColor(),
                                item->props.value(QStringLiteral("PixelWidth")).toInt()));
            const int m = item->points.size();
            if (m < 1 || item->name == QLatin1String("BasePoint"))
                continue;
            // Each point relative to the anchor, in the outline's form (x shrunk by the latitude, y
            // southward); the transforms place it on the object's point. 64-bit: damaged blocks
            // may hold any coordinates.
            outline.resize(2 * m);
            for (int k = 0; k < m; ++k) {
                const QPoint& pt = item->points.at(k);
                outline[2 * k] = qint32(qBound<qint64>(INT_MIN, qint64((bx - pt.x()) * cosLat), INT_MAX));
                outline[2 * k + 1] = qint32(qBound<qint64>(INT_MIN, by - pt.y(), INT_MAX));
            }
            PointSource src = anchor;
            src.outline = outline.constData();
            src.outlineCount = m;
            int n = 0;
            const bool visible =
                flat ? transformFlat(src, param, signBuffer, n) : transformGlobe(src, param, signBuffer, n);
            if (visible)
                paintObject(painter, o, props, signBuffer.constData(), n, type);
        }
}

void MAPControl::drawPiece(TMapControl* view, QPainter& painter, Layer* piece, FunObjParam& param, bool flat,
                           qint64 Rd, QList<qint64>* hits, QImage* hitImage)
{
    Q_UNUSED(view);
    LayerProperties* props = piece->props;
    const Region* page = piece->region;
    const qint32* words = page->words.constData();
    const int wordCount = page->words.size();
    const int area[4] = {param.clipLeft, param.clipTop, param.clipRight, param.clipBottom};
    const double minSize = 1800000000.0 / double(qMax<qint64>(1, Rd));
    bool penOff = false;
    const QRgb probeColour = qRgb(0, 0, 1);
    for (const Object& o : piece->objects) {
        if (o.maxX < area[0] || o.minX > area[2] || o.maxY < area[1] || o.minY > area[3])
            continue;
        if (!hits && o.maxX - o.minX <= minSize && o.maxY - o.minY <= minSize && props->Type != 12 && !props->isSignLayer())
            continue;
        // Objects whose points leave the page's point block are skipped whole.
        if (o.first < 0 || qint64(o.first + o.count) * 2 > wordCount)
            continue;
        PointSource src;
        src.pairs = words + 2 * o.first;
        src.count = o.count;
        bool painted = false;
        if (props->isSignLayer()) {
            // Sign objects without points, or an outline shorter than its count, draw nothing.
            if (props->signCount < 1 || o.count < 1 || props->signOutline.size() < 4 + 2 * props->signCount)
                continue;
            src.outline = props->signOutline.constData() + 4;
            src.outlineCount = props->signCount;
        }
        // The transforms count against the screen window while they run.
        param.clipLeft = -2000;
        param.clipTop = -2000;
        param.clipRight = 4000;
        param.clipBottom = 4000;
        if (hits) {
            param.clipLeft = param.clipTop = -100;
            param.clipRight = param.clipBottom = 100;
        }
        if (o.parts.isEmpty()) {
            int n = 0;
            const bool visible = flat ? transformFlat(src, param, buffer, n) : transformGlobe(src, param, buffer, n);
            if (visible || props->Type == 12) {
                if (!props->blocks.isEmpty())
                    drawSign(painter, o, src, props, param, flat);
                else
                    paintObject(painter, o, props, buffer.constData(), n,
                                props->isSignLayer() ? (props->Type == 6 ? 6 : 7) : props->Type);
                painted = true;
            }
        } else {
            QPainterPath path;
            int start = 0;
            for (quint16 partCount : o.parts) {
                PointSource part = src;
                part.pairs = src.pairs + 2 * start;
                part.count = partCount;
                start += partCount;
                int n = 0;
                const bool visible = flat ? transformFlat(part, param, buffer, n) : transformGlobe(part, param, buffer, n);
                if (visible && n > 0) {
                    path.moveTo(buffer[0]);
                    for (int i = 1; i < n; ++i)
                        path.lineTo(buffer[i]);
                    path.closeSubpath();
                }
            }
            if (!path.isEmpty()) {
                path.setFillRule(Qt::OddEvenFill);
                if (!penOff) {
                    painter.setPen(Qt::NoPen);
                    penOff = true;
                }
                painter.drawPath(path);
                painted = true;
            }
        }
        param.clipLeft = area[0];
        param.clipTop = area[1];
        param.clipRight = area[2];
        param.clipBottom = area[3];
        if (hits && painted && hitImage) {
            if ((hitImage->pixel(1, 1) & 0xffffff) != (probeColour & 0xffffff)) {
                hits->append(o.id);
                painter.save();
                painter.resetTransform();
                painter.setClipping(false);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(QRect(0, 0, 10, 10), QColor(probeColour));
                painter.restore();
            }
        }
    }
}

void MAPControl::draw(TMapControl* view, QPainter& painter, const TPoint& centre, qint64 Rd, bool partial,
                      const QRect& a, const QRect& b, FunObjParam& param)
{
    DeleteMap(view, false);
    if (view->bFromBase)
        LoadMap_fromBase(view);
    else
        LoadMap(view);
    const bool flat = view->b2D || view->bWebMap;
    const int W = 2 * view->centerX, H = 2 * view->centerY;
    FunObjParam p = param;
    p.mode = 0;
    p.simplify = true;
    p.screenX = view->centerX;
    p.screenY = view->centerY;
    if (flat) {
        p.mapX = centre.x;
        p.mapY = centre.y;
        p.pixR = int(qBound<double>(1.0, double(Rd) * double(view->fScale), 2e9));
        p.cosLat = std::cos(double(centre.y) * kPi / 1.8e9);
    } else {
        p.mapX = centre.x;
        p.mapY = centre.y;
        p.pixR = int(Rd);
        p.sinLat = std::sin(-double(centre.y) / double(Rd));
        p.cosLat = std::cos(-double(centre.y) / double(Rd));
    }
    // The visible area in geo units (x longitude, y colatitude).
    p.clipLeft = view->frameWest;
    p.clipTop = view->frameNorthColat;
    p.clipRight = view->frameEast;
    p.clipBottom = view->frameSouthColat;
    if (p.clipLeft < -1800000000 || p.clipRight > 1800000000) {
        // The frame crosses the date line: take every longitude.
        p.clipLeft = -1800000000;
        p.clipRight = 1800000000;
    }
    painter.save();
    if (partial)
        painter.setClipRegion(QRegion(a.normalized()) + QRegion(b.normalized()));
    else
        painter.setClipRect(QRect(0, 0, W, H));
    // The windows drawn: the whole picture, or the strips of a partial redraw. Near the ground (a
    // sphere much larger than the picture) the frame maps linearly to the picture, so a strip's
    // geographic box follows from its pixels, widened for pens, labels and signs that reach past
    // their boxes; only the objects of the strips are then transformed.
    struct Window
    {
        QRect rect;
        qint32 clip[4];
    };
    QVector<Window> windows;
    const bool strips = selectByStrips && partial && !flat && Rd > 20LL * qMax(W, H) && p.clipLeft > -1800000000
                        && p.clipRight < 1800000000 && W > 0 && H > 0;
    if (strips) {
        const double gx = double(p.clipRight - p.clipLeft) / W, gy = double(p.clipBottom - p.clipTop) / H;
        for (const QRect& r : {a.normalized(), b.normalized()}) {
            if (r.width() <= 0 || r.height() <= 0)
                continue;
            const int m = 64; // pixels of margin
            Window w{r, {qint32(qMax<double>(-1800000000, p.clipLeft + (r.left() - m) * gx)),
                         qint32(qMax<double>(-1, p.clipTop + (r.top() - m) * gy)),
                         qint32(qMin<double>(1800000000, p.clipLeft + (r.right() + 1 + m) * gx)),
                         qint32(qMin<double>(1810000000, p.clipTop + (r.bottom() + 1 + m) * gy))}};
            windows << w;
        }
    } else {
        windows << Window{partial ? QRect() : QRect(0, 0, W, H), {p.clipLeft, p.clipTop, p.clipRight, p.clipBottom}};
    }
    const int scale = view->scale;
    // The statistics window, while shown, gets the page level and each layer's drawing time; a
    // catalogue entry n from the fourth on has row n - 2 (the level row and the table's layers).
    QStandardItemModel* stat = viewGlobals().statModel;
    if (!(viewGlobals().wStatistic && viewGlobals().wStatistic->isVisible()))
        stat = nullptr;
    if (stat && stat->rowCount() > 0)
        stat->setItem(0, 1, new QStandardItem(QString::number(view->scaleLevel)));
    QElapsedTimer layerClock;
    for (int entry = 0; entry < layerProps.size(); ++entry) {
        LayerProperties* props = layerProps.at(entry);
        if (!props->Visible || !(props->Min_Scale < scale && scale < props->Max_Scale))
            continue;
        layerClock.start();
        struct StatRow
        {
            QStandardItemModel* model;
            int row;
            const QElapsedTimer& clock;
            ~StatRow()
            {
                if (model && row >= 1 && row < model->rowCount())
                    model->setItem(row, 1, new QStandardItem(QString::number(clock.elapsed())));
            }
        } statRow{stat, entry - 2, layerClock};
        if (props->Type == 10) {
            for (const MapPicture* pic : qAsConst(mapPictures())) {
                if (pic->level != view->scaleLevel)
                    continue;
                const qint32 corners[4] = {pic->minX, pic->minY, pic->maxX, pic->maxY};
                PointSource src;
                src.pairs = corners;
                src.count = 2;
                FunObjParam pp = p;
                pp.mode = 10;
                pp.simplify = false;
                pp.clipLeft = pp.clipTop = -2000;
                pp.clipRight = pp.clipBottom = 4000;
                int n = 0;
                const bool ok = flat ? transformFlat(src, pp, buffer, n) : transformGlobe(src, pp, buffer, n);
                if (ok && n >= 2)
                    painter.drawImage(QRect(buffer[0], buffer[1]).normalized(), pic->image);
            }
            continue;
        }
        for (Region* page : qAsConst(pages)) {
            if (page->scaleIndex != view->scaleLevel)
                continue;
            for (Layer* piece : qAsConst(page->pieces)) {
                if (piece->props != props)
                    continue;
                qint64 O = kEarth;
                if (props->Type == 5) {
                    O = props->Width == 0 ? kEarth : kEarth / qAbs(qint64(props->Width));
                    if (!(O < Rd))
                        continue;
                } else if ((props->Type == 4 || props->Type == 6) && props->Width >= 1) {
                    O = qMax<qint64>(1, kEarth / props->Width);
                }
                const int width = int(qMin<qint64>(props->Max_Size, Rd / qMax<qint64>(1, O)));
                QPen pen(QColor(QRgb(props->Pen_Color)), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
                if (props->Type == 15) {
                    switch (props->Kind) {
                    case 0: case 1: case 2: pen.setStyle(Qt::DashLine); break;
                    case 3: case 4: case 5: pen.setStyle(Qt::DotLine); break;
                    case 6: case 7: case 8: pen.setStyle(Qt::DashDotLine); break;
                    case 9: case 10: case 11: pen.setDashPattern({7, 2, 2, 2, 2, 2}); break;
                    default: break;
                    }
                    if (props->Kind <= 11 && props->Kind % 3 == 1)
                        pen.setWidth(2);
                    else if (props->Kind <= 11 && props->Kind % 3 == 2)
                        pen.setWidth(3);
                    else if (props->Kind == 12 || props->Kind == 14 || props->Kind == 16)
                        pen.setWidth(5);
                    else if (props->Kind == 13 || props->Kind == 15)
                        pen.setWidth(4);
                }
                QBrush brush(argb(props->Brush_Color));
                if (props->Type == 2 && props->Brush_Type < 15 && props->Brush_Type >= 0)
                    brush.setStyle(Qt::BrushStyle(props->Brush_Type));
                else if (props->Type == 2 && props->Brush_Type == 15)
                    brush.setTextureImage(layerTexture());
                painter.setPen(pen);
                painter.setBrush(brush);
                if (!props->Transparent && props->Type != 15 && props->Kind != 12)
                    props->Kind = 1;
                for (const Window& w : qAsConst(windows)) {
                    if (strips)
                        painter.setClipRect(w.rect);
                    p.clipLeft = w.clip[0];
                    p.clipTop = w.clip[1];
                    p.clipRight = w.clip[2];
                    p.clipBottom = w.clip[3];
                    drawPiece(view, painter, piece, p, flat, Rd, nullptr, nullptr);
                }
                if (strips)
                    painter.setClipRegion(QRegion(a.normalized()) + QRegion(b.normalized()));
            }
        }
    }
    painter.restore();
}

void MAPControl::hitTest(TMapControl* view, QPainter& painter, const QPoint& pixel, QList<qint64>* ids)
{
    const qint64 R = qMax<qint64>(1, kEarth / qMax(1, view->scale));
    FunObjParam p;
    p.simplify = false;
    p.mode = 0;
    const bool flat = view->b2D || view->bWebMap;
    if (flat) {
        int cx = view->width() / 2, cy = view->height() / 2;
        view->ConvPixelCoordTo2D(cx, cy);
        p.mapX = cx;
        p.mapY = cy;
        p.pixR = int(qBound<double>(1.0, double(R) * double(view->fScale), 2e9));
        p.cosLat = std::cos(double(cy) * kPi / 1.8e9);
        p.screenX = view->width() / 2 - pixel.x();
        p.screenY = view->height() / 2 - pixel.y();
    } else {
        p.mapX = view->imagePos.x;
        p.mapY = view->imagePos.y;
        p.pixR = int(R);
        p.sinLat = std::sin(-double(p.mapY) / double(R));
        p.cosLat = std::cos(-double(p.mapY) / double(R));
        p.screenX = view->centerX - pixel.x() + view->imagePos.x - view->viewPos.x;
        p.screenY = view->centerY - pixel.y() + view->imagePos.y - view->viewPos.y;
    }
    p.clipLeft = -1800000000;
    p.clipTop = -1;
    p.clipRight = 1800000000;
    p.clipBottom = 1810000000;
    const int level = view->pageLevel(view->scale);
    painter.fillRect(QRect(0, 0, 10, 10), QColor(qRgb(0, 0, 1)));
    for (LayerProperties* props : qAsConst(layerProps)) {
        if (!props->Visible)
            continue;
        for (Region* page : qAsConst(pages)) {
            if (page->scaleIndex != level)
                continue;
            for (Layer* piece : qAsConst(page->pieces)) {
                if (piece->props != props)
                    continue;
                QPen pen(QColor(QRgb(props->Pen_Color)), 2);
                QColor bc = argb(props->Brush_Color);
                if (props->Transparent)
                    bc.setAlpha(0);
                painter.setPen(pen);
                painter.setBrush(bc);
                drawPiece(view, painter, piece, p, flat, R, ids, view->hitImage);
            }
        }
    }
}

} // namespace NSMap

// MAPControl: the map from the database: its connection, the layers' properties and pages from
// its tables, and the pictures kept as large objects.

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

namespace {
// Holds the one libpq connection of the process as a function-local static. The reference lets
// connectToBase and loadPictures replace or clear the pointer in place. It is separate from the
// named QSqlDatabase connection that serves the tables, so either can be down while the other
// works. Null means not connected.
PGconn*& pgDb()
{
    static PGconn* conn = nullptr;
    return conn;
}
// Number of picture transactions open now: loadPictures raises it after a successful BEGIN and
// lowers it after COMMIT or ROLLBACK, so it is zero between pictures. pictureTransactions() shows
// it outside this unit.
int& trCount()
{
    static int n = 0;
    return n;
}
// Only for statements that return no rows: a SELECT ends with PGRES_TUPLES_OK and would count as
// failed here. The result is cleared on success and failure alike, as libpq leaves that to the
// caller.
bool pgCommand(const char* sql)
{
    PGresult* r = PQexec(pgDb(), sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
}
// Upper bound for one picture, 67108864 bytes. It also keeps the size within int, which
// loadPictures relies on when it resizes its buffer.
constexpr qint64 kMaxPictureBytes = 64LL * 1024 * 1024;
} // namespace

int pictureTransactions()
{
    return trCount();
}

// Opens the libpq connection and stores it only once it is usable. A live connection is kept
// without comparing it with the arguments. A dead one has to be finished and set to null by the
// caller first, as loadPictures does, because success overwrites the pointer. On failure the
// holder is left alone and the reason goes to error, if given.
bool connectToBase(const QString& host, int port, const QString& dbName, const QString& user, const QString& password,
                   QString* error)
{
    if (pgDb() && PQstatus(pgDb()) == CONNECTION_OK)
        return true;
    // These arrays own the bytes that values[] points into, so they must live until
    // PQconnectdbParams returns.
    const QByteArray h = host.toUtf8(), p = QByteArray::number(port), d = dbName.toUtf8(), u = user.toUtf8(),
                     w = password.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
    const char* values[] = {h.constData(), p.constData(), d.constData(), u.constData(), w.constData(), "3", nullptr};
    // The last argument 0 makes libpq take dbname as a plain name and not expand it as a
    // connection string.
    PGconn* c = PQconnectdbParams(keys, values, 0);
    if (c && PQstatus(c) == CONNECTION_OK) {
        pgDb() = c;
        return true;
    }
    // The message belongs to the connection, so it is copied before PQfinish frees it. A null
    // connection means libpq could not allocate one.
    if (error)
        *error = QString::fromLocal8Bit(c ? PQerrorMessage(c) : "out of memory");
    if (c)
        PQfinish(c);
    return false;
}

// Adds the pictures of the view's level to mapPictures(): the rows come through Qt SQL, the image
// bytes through libpq large objects. A picture that fails is logged and skipped, and the loop goes
// on with the next row.
void MAPControl::loadPictures(TMapControl* view)
{
    const int L = view->scaleLevel;
    // The level is tested first, so a level already read costs no attempt to open the database.
    // While the database is closed the level is not marked, and a later call tries again.
    if (pictureLevelsRead.contains(L) || !database(view))
        return;
    pictureLevelsRead.insert(L);
    QSqlQuery q(QSqlDatabase::database(connectionName, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"UUID\", \"Min_X\", \"Max_X\", \"Min_Y\", \"Max_Y\", \"Level\" "
                             "FROM \"LargeTables\".\"MapPictures\" WHERE \"Type\" = '1' "
                             "AND (\"Visible\" = true OR \"Visible\" IS NULL) AND \"Level\" = ?"));
    // The table counts levels from zero, the view from one: scaleLevel 3 asks for "Level" 2, and
    // the entry is stored as level 3 again below, which is what draw() compares.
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
    // With SQLite no libpq connection is opened here. If connecting fails, the reason stays in
    // view->connectError and the rows below are passed over by the pgDb() test.
    if (!view->bSqlite && !pgDb()) {
        QString error;
        if (!connectToBase(view->sqlHostName, view->sqlPort, view->baseName, view->sqlLogin, view->sqlPassword, &error))
            view->connectError = error;
    }
    while (q.next()) {
        // The "UUID" column carries the oid of the large object, which is also the key in
        // mapPictures(), so a picture already held is not read twice.
        const quint32 oid = quint32(q.value(0).toInt());
        if (mapPictures().contains(oid) || !pgDb())
            continue;
        // One transaction a picture, ended whatever happens, so one bad object stops no other.
        if (!pgCommand("BEGIN")) {
            qWarning("Lumo: picture %u not read: %s", oid, PQerrorMessage(pgDb()));
            // A failed BEGIN is often the first sign of a connection that has ended. It is then
            // reopened and BEGIN tried once more; if reconnecting fails, the pointer stays null
            // and the remaining rows are skipped. On a connection still in order only this picture
            // is given up.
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
        // A large object descriptor is valid only inside a transaction, so opening, reading and
        // closing all sit between BEGIN and its end.
        const int fd = lo_open(pgDb(), oid, INV_READ);
        bool ok = fd >= 0;
        if (ok) {
            // Seeking to the end yields the size, or a negative value on error. Empty, failed and
            // oversized objects are rejected before memory is reserved, and the position goes back
            // to the start for reading.
            const pg_int64 size = lo_lseek64(pgDb(), fd, 0, SEEK_END);
            ok = size > 0 && size <= kMaxPictureBytes && lo_lseek64(pgDb(), fd, 0, SEEK_SET) == 0;
            if (ok) {
                data.resize(int(size));
                int got = 0;
                // lo_read may deliver less than asked, so reading goes on until the buffer is
                // full. Zero or a negative count before that means a short or failed object and
                // rejects it; qMax keeps a -1 from moving the position back.
                while (ok && got < data.size()) {
                    const int n = lo_read(pgDb(), fd, data.data() + got, size_t(data.size() - got));
                    ok = n > 0;
                    got += qMax(n, 0);
                }
            }
            lo_close(pgDb(), fd);
        }
        // The transaction ends before the image is decoded, so a picture that does not decode
        // leaves nothing open on the server.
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

// Monotonic clock in milliseconds, started on first use. lastOpenFailure is a reading of it; as
// elapsed() is not negative, -1 can stand for "no failure".
static QElapsedTimer& dbClock()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t;
}

// Registers the table connection under the view's name, replacing an earlier one of that name, and
// makes the first attempt to open it through database().
void MAPControl::openDatabase(TMapControl* view)
{
    connectionName = view->connectionName;
    if (QSqlDatabase::contains(connectionName)) {
        // The handle is a temporary that is gone after this statement. Qt wants no QSqlDatabase
        // object of a connection alive when removeDatabase() runs.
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
    // Clears the pause after an earlier failure, so new settings are tried at once.
    lastOpenFailure = -1;
    database(view);
}

// Gate before the table queries: returns true with the connection open, reopening it if needed.
// After a failure further attempts are held back for 30 seconds, so that redraws do not wait for
// the connect timeout again and again. A failure at 12000 ms makes calls up to 41999 return false;
// the one at 42000 tries again.
bool MAPControl::database(TMapControl* view)
{
    Q_UNUSED(view);
    if (connectionName.isEmpty() || !QSqlDatabase::contains(connectionName))
        return false;
    // The false argument stops Qt from opening the connection by itself, which would bypass the
    // pause below.
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isOpen())
        return true;
    if (lastOpenFailure >= 0 && dbClock().elapsed() - lastOpenFailure < 30000)
        return false;
    ++openAttempts;
    if (db.open())
        return true;
    // Read after open() has returned, so the pause counts from the end of the attempt, however
    // long that took.
    lastOpenFailure = dbClock().elapsed();
    qWarning("Lumo: map database not open: %s", qPrintable(db.lastError().text()));
    return false;
}

namespace {
// The context must equal the one in the QT_TRANSLATE_NOOP marks, otherwise the lookup finds
// nothing and the source text is shown.
QString trView(const char* text)
{
    return QCoreApplication::translate("NSMap::TMapControl", text);
}
} // namespace

// Fills layerProps from the layer table and returns whether it gave any row. LoadMap_fromBase
// calls it while the catalogue is empty and layerTableMissing is not set.
bool MAPControl::LoadProp_fromBase(TMapControl* view)
{
    if (!database(view))
        return false;
    ViewGlobals& g = viewGlobals();
    // Row 0 of the statistics is the map level; the table's layers follow from row 1 in the order
    // read. draw() finds a layer's row by that position.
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
        // Columns are found by name once, so the column order of SELECT * does not matter.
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
            // A known number is updated in place, so loaded pieces that point to the entry keep a
            // valid pointer. If a number occurs twice in the table, the later row's values stay.
            LayerProperties* p = findProps(number);
            if (!p) {
                p = new LayerProperties;
                layerProps << p;
            }
            p->Number = number;
            p->Type = q.value(cType).toInt();
            p->Kind = quint8(q.value(cKind).toInt());
            p->Brush_Color = tableColour(q.value(cBrush).toInt(), true);
            // The table keeps the colour in the upper three bytes: 0x11223344 becomes 0x112233,
            // read as red 0x11, green 0x22, blue 0x33.
            p->Pen_Color = quint32(q.value(cPen).toInt() >> 8);
            // Level 1 takes the stored visibility, with layers not stored there hidden; level 2
            // hides every layer of the table; other values follow the table's own flag.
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
        // The error text is put in after translation, so a translated message has to keep the %0
        // mark.
        ClientPrompter::active()->warning(
            nullptr, QString(),
            trView(QT_TRANSLATE_NOOP("NSMap::TMapControl", "Map not loaded: %0! Please edit Lumo.ini or settings of base")).replace(QLatin1String("%0"), q.lastError().text()));
    }
    if (view->bUseCache)
        QDir().mkpath(appDir() + QStringLiteral("/MapCache"));
    hatsScales.clear();
    for (int level = 1; level <= 7; ++level) {
        hatsScales << level;
        // mkdir makes a single folder and does not create parents, so this has an effect only
        // where MapCache exists already.
        QDir().mkdir(appDir() + QStringLiteral("/MapCache/%1").arg(level));
    }
    return any;
}

// Brings in the pages that meet the view's frame: pages in memory are passed over, then the disk
// cache is tried, and the remainder is fetched with one query and written to the cache.
void MAPControl::LoadMap_fromBase(TMapControl* view)
{
    const int L = view->scaleLevel;
    if (layerProps.isEmpty() && !layerTableMissing)
        LoadProp_fromBase(view);
    // The frame holds colatitudes, the lookup takes latitudes in the same units: colatitude
    // 300000000 (30 degrees) becomes latitude 600000000. The southern edge has the larger
    // colatitude and so gives the lower bound.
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
                    // The records are walked only to bring the reader to its end, where exact() is
                    // asked. ReadMap is not reached with a page that fails this check.
                    mapcodec::PageReader check(cat, pnt);
                    mapcodec::RecordView rv;
                    while (check.next(&rv)) {
                    }
                    if (check.exact() && ReadMap(view, cat, pnt, id, L)) {
                        ++pagesFromCache;
                        continue;
                    }
                }
                // Closed before removal, because Windows does not delete a file that is still
                // open.
                pf.close();
                cf.close();
                QFile::remove(pf.fileName());
                QFile::remove(cf.fileName());
            }
        }
        wanted << id;
    }
    // Comes before the early return, so pictures are loaded even when no page has to be fetched.
    loadPictures(view);
    if (wanted.isEmpty() || !database(view))
        return;
    // One statement for the load, the page ids bound.
    QString sql = QStringLiteral("SELECT \"Page_Id\", \"Cat\", \"Pnt\" FROM \"GraphPage\" WHERE \"Page_Id\" IN (");
    // Three pages give "?, ?, ?", bound below in the same order. The return above keeps the list
    // from being empty, which would be invalid SQL.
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
        // Tested again for each row, so a second row with the same "Page_Id" is skipped once its
        // page is in memory.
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
                // If the second file cannot be written, the first is taken away again. The page is
                // still read from the query's bytes below, so a failing cache does not keep it off
                // the map.
                if (!(pf.open(QIODevice::WriteOnly) && pf.write(pnt) == pnt.size() && pf.commit()))
                    QFile::remove(cf.fileName());
            }
        }
        if (ReadMap(view, cat, pnt, id, L))
            ++pagesFromDatabase;
    }
}

} // namespace NSMap

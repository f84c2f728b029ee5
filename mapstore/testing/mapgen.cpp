/*
 * Makes test data for the map store: a repeatable random town of graphic objects, addresses for
 * its houses, and writers that put both into a test database or into map files. generateTown()
 * comes first; its objects go to copyTownToBase() or writeMapDirectory(), which spread them among
 * pages in the same way. townAddresses() derives address rows from the houses, and these go to
 * writeAddresses() or writeAddressSemBase(). Both routes share the template numbers 1, 2, 6, 9 and
 * 10 and the root id, so a change to one side has to be made on the other too. The writers stop at
 * the first failure they detect, put a text in *error and return false.
 */
#include "mapstore/testing/mapgen.h"

#include "mapstore/filebase.h"
#include "testsupport/testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cmath>
#include <memory>

// The seed fixes the town: the same options give the same objects, as the random numbers are drawn
// in a fixed order. Adding or removing one draw shifts the objects after it. The caller owns the
// result.
MGraphObjects* generateTown(const TownOptions& opt)
{
    QRandomGenerator rnd(opt.seed);
    auto* town = new MGraphObjects;
    QVector<qint32> xy;
    for (int i = 0; i < opt.objects; ++i) {
        const int kind = i % 20; // 0-14 houses, 15-17 streets, 18 areas, 19 signs
        // The range is from centre - spread up to centre + spread - 1: a centre of 1000 and a
        // spread of 100 give 900 to 1099.
        const qint32 x = opt.centreX + qint32(rnd.bounded(2 * opt.spread)) - opt.spread;
        const qint32 y = opt.centreY + qint32(rnd.bounded(2 * opt.spread)) - opt.spread;
        auto* o = new MGraphObject;
        // Ids run from 1 without gaps and the maps go round 1, 2, 3, so the object at i = 4 has id
        // 5 and lies on map 2.
        o->Graph_Id = qint64(i) + 1;
        o->map = 1 + i % 3;
        o->changeTime = 1700000000 + i;
        mapcodec::PropSections s;
        if (kind < 15) {
            const int d = 100 + rnd.bounded(200);
            // A square with sides of 100 to 299. The first corner is repeated at the end to close
            // the outline, which makes five points.
            xy = {x, y, x + d, y, x + d, y + d, x, y + d, x, y};
            o->layer = 10;
            o->type = 2;
            o->scale = 1;
            s.hasText = true;
            s.text = QByteArray::number(1 + rnd.bounded(150));
        } else if (kind < 18) {
            xy.clear();
            qint32 px = x, py = y;
            for (int k = 0; k < 10; ++k) {
                xy << px << py;
                // A step in x lies between -500 and 1499 and a step in y between -300 and 299, so
                // streets tend to run towards larger x and wander little in y.
                px += rnd.bounded(2000) - 500;
                py += rnd.bounded(600) - 300;
            }
            o->layer = 20;
            o->type = 1;
            o->scale = quint8(1 + rnd.bounded(2));
            s.hasText = true;
            s.text = "\xf3\xeb. " + QByteArray::number(i);
        } else if (kind == 18) {
            xy.clear();
            for (int k = 0; k < 40; ++k) {
                const double a = k * 2 * 3.14159265358979 / 40;
                // Forty points on an ellipse with radii 20000 and 12000. k = 0 gives x + 20000, y
                // and k = 10 about x, y + 12000; the start point is not repeated, unlike in a
                // house.
                xy << x + qint32(20000 * std::cos(a)) << y + qint32(12000 * std::sin(a));
            }
            o->layer = 30;
            o->type = 2;
            o->scale = quint8(3 + rnd.bounded(2));
        } else {
            xy = {x, y};
            o->layer = 40;
            o->type = 3;
            o->scale = 1;
        }
        // The vector holds x and y in turn, so the number of points is half its size: ten numbers
        // for a house are five points.
        o->setPoints(xy.constData(), xy.size() / 2);
        o->parts = 1;
        if (s.hasText) {
            // buildProps() is handed the object's flags along with the sections, so flags and
            // property bytes come from the same call. Areas and signs have no text and skip it.
            const QByteArray b = mapcodec::buildProps(s, &o->flags);
            o->setProps(b.constData(), b.size());
        }
        town->append(o);
    }
    return town;
}

namespace {

// Loads a file through the psql client. With \copy the client reads the file, so the server needs
// no access to it. The table argument carries its column list, which must match the order of the
// columns in the file.
bool psqlCopy(TestDatabase& tdb, const QString& table, const QString& file, QString* error)
{
    QProcess psql;
    // The messages of psql go to the error output of the test run, so *error just names the table
    // that failed.
    psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -w makes psql fail where it would otherwise wait for a password, and ON_ERROR_STOP turns an
    // SQL error into a non-zero exit code, which is tested below.
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-w"), QStringLiteral("-h"), TestDatabase::host(), QStringLiteral("-p"),
                QString::number(TestDatabase::port()), QStringLiteral("-U"), TestDatabase::user(), QStringLiteral("-d"),
                tdb.name(), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-q"),
                QStringLiteral("-c"), QStringLiteral("\\copy %1 FROM '%2'").arg(table, file)});
    // The limit is 600000 ms, ten minutes. A psql that cannot be started also ends up here,
    // because waitForFinished() is then false.
    if (!psql.waitForFinished(600000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
        *error = QStringLiteral("psql \\copy %1 failed").arg(table);
        return false;
    }
    return true;
}

} // namespace

bool copyTownToBase(TestDatabase& tdb, MGraphObjects* town, QString* error)
{
    std::unique_ptr<MGraphPages> pages(spread_Graph_objects_among_pages(town, nullptr));
    if (!pages) {
        *error = QStringLiteral("no pages");
        return false;
    }
    // The directory and both files are removed when the function returns, which is after psql has
    // finished reading them.
    QTemporaryDir dir;
    const QString pageFile = dir.filePath(QStringLiteral("pages.copy"));
    const QString indexFile = dir.filePath(QStringLiteral("index.copy"));
    {
        // The inner block closes both files, so buffered data is on disk before psql opens them.
        QFile pf(pageFile), xf(indexFile);
        if (!pf.open(QIODevice::WriteOnly) || !xf.open(QIODevice::WriteOnly)) {
            *error = pf.errorString();
            return false;
        }
        for (MGraphPage* p : *pages->list) {
            // Has to come before cat and pnt are read, as it builds them from the page's objects.
            p->make_arrays();
            // One line of COPY text format: tabs between columns, a line feed at the end. The
            // backslash is doubled because COPY removes one level: bytes 01 ab stand in the file
            // as \\x01ab and reach the column as \x01ab, the hex form of bytea.
            pf.write(QByteArray::number(p->page_id) + "\t\\\\x" + p->cat.toHex() + "\t\\\\x" + p->pnt.toHex() + '\n');
            QByteArray rows;
            // The fields follow the column list given to psqlCopy() at the end: id, page, map,
            // layer, change time, then 0 for User and f for Del.
            for (MGraphObject* o : *p->objects->list)
                rows += QByteArray::number(o->Graph_Id) + '\t' + QByteArray::number(p->page_id) + '\t'
                    + QByteArray::number(o->map) + '\t' + QByteArray::number(o->layer) + '\t'
                    + QByteArray::number(o->changeTime) + "\t0\tf\n";
            xf.write(rows);
        }
    }
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // These are the four layers generateTown() uses. ON CONFLICT DO NOTHING keeps layers that are
    // already there.
    if (!tdb.exec(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Type\") VALUES "
                                 "(10,1,'Houses',2),(20,2,'Streets',1),(30,3,'Areas',2),(40,4,'Signs',3) "
                                 "ON CONFLICT DO NOTHING"))) {
        *error = QStringLiteral("layers not written");
        return false;
    }
    // Pages are loaded before the index, and && skips the index if they fail, so no index rows are
    // added for pages that did not arrive.
    return psqlCopy(tdb, QStringLiteral("\"GraphPage\"(\"Page_Id\",\"Cat\",\"Pnt\")"), pageFile, error)
        && psqlCopy(tdb, QStringLiteral("\"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"Map_Id\",\"NL\",\"ChangeTime\",\"User\",\"Del\")"),
                    indexFile, error);
}

namespace {

// Replaces the file's content. A write that stores fewer bytes than asked for counts as a failure
// too.
bool writeFile(const QString& path, const QByteArray& data, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

} // namespace

// Writes the layer file, then three files per scale (page index, catalogue, points), and last the
// index from Graph_Id to page. The format comes from mapcodec and semfile; this function decides
// the order and the offsets.
bool writeMapDirectory(const QString& dir, MGraphObjects* town, QString* error)
{
    using namespace mapcodec;
    std::unique_ptr<MGraphPages> pages(spread_Graph_objects_among_pages(town, nullptr));
    if (!pages) {
        *error = QStringLiteral("no pages");
        return false;
    }
    QDir().mkpath(dir);
    QVector<LayerFileEntry> layers;
    // The two arrays run in parallel, layer number and type, and repeat the layers of
    // generateTown() and copyTownToBase(): layer 20 has type 1.
    const int numbers[] = {10, 20, 30, 40};
    const int types[] = {2, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        LayerFileEntry e;
        e.number = quint16(numbers[i]);
        e.type = quint8(types[i]);
        e.name = "L" + QByteArray::number(numbers[i]);
        LayerAttributes a;
        a.visible = true;
        a.width = 1;
        e.attributes = encodeLayerAttributes(a);
        layers << e;
    }
    QFile lf(dir + QStringLiteral("/Layers.vsp"));
    if (!lf.open(QIODevice::WriteOnly) || lf.write(writeLayersFile(layers)) < 0) {
        *error = lf.errorString();
        return false;
    }
    lf.close();
    // A scale without pages still gets its directory and files, with an index that has no cell
    // filled in.
    for (int s = 1; s <= kMaxLevel; ++s) {
        QDir().mkpath(dir + QLatin1Char('/') + scaleDirName(s));
        QFile index(dir + QLatin1Char('/') + pageIndexFileName(s));
        QFile cat(dir + QLatin1Char('/') + catFileName(s, 1));
        QFile pnt(dir + QLatin1Char('/') + pntFileName(s, 1));
        if (!index.open(QIODevice::WriteOnly) || !cat.open(QIODevice::WriteOnly) || !pnt.open(QIODevice::WriteOnly)) {
            *error = index.errorString();
            return false;
        }
        // Every cell has an entry; cells without a page stay zero (a sparse file).
        index.resize(pageIndexEntryCount() * kIndexEntrySize);
        for (MGraphPage* p : *pages->list) {
            // The page list holds the pages of every scale together, so it is gone through once
            // per scale and the others are skipped.
            if (p->scale != s)
                continue;
            // Builds cat and pnt; the lengths in the header below are taken from them, so this
            // comes first.
            p->make_arrays();
            PageFileHeader h;
            h.level = quint8(p->level);
            h.column = qint16(p->column);
            h.row = qint16(p->row);
            h.records = p->objectCount();
            h.catLength = p->cat.size();
            // The offset is the write position before this page's points are added: if the first
            // page has 300 bytes of points, the second starts at 300.
            h.pntOffset = qint32(pnt.pos());
            h.pntLength = p->pnt.size();
            // Noted before the header is written, so the index entry leads to the header, with the
            // catalogue right behind it.
            const qint64 at = cat.pos();
            cat.write(encodePageHeader(h));
            cat.write(p->cat);
            pnt.write(p->pnt);
            // An entry's place follows from its cell: cell 5 starts at byte 5 * kIndexEntrySize.
            // Pages can therefore be written in any order.
            index.seek(pageIndexEntry(p->level, p->row, p->column) * kIndexEntrySize);
            // The 1 is the number of the cat and pnt files opened above; this writer puts a whole
            // scale into that one pair.
            index.write(encodeIndexEntry(1, qint32(at)));
        }
    }
    // The number index: Graph_Id -> page id.
    QVector<QPair<qint64, qint64>> entries;
    for (MGraphPage* p : *pages->list)
        for (MGraphObject* o : *p->objects->list)
            entries.append({o->Graph_Id, p->page_id});
    QByteArray nif, nlf;
    // One call yields both byte arrays, which belong together and must be written as a pair.
    semfile::writeIndex(entries, semfile::kDefaultBlock, &nif, &nlf);
    return writeFile(dir + QStringLiteral("/NumIndex.nif"), nif, error) && writeFile(dir + QStringLiteral("/NumLims.nlf"), nlf, error);
}

// Stands for the one root object above the settlements. The database links, field 4 of the file
// objects and the root in writeAddressSemBase() all take it from here, so links and target agree.
qint64 addressRootId()
{
    return Q_INT64_C(-7301279477820461694);
}

namespace {

// The chain upwards is 10, 9, 6, 2; a region and anything else give 0. For a street, 9, the answer
// is 6, which leads to the table Sem_Sem_9_6.
int upperTemplate(int t)
{
    return t == 10 ? 9 : t == 9 ? 6 : t == 6 ? 2 : 0;
}

// Puts text in single quotes and doubles those inside, so Miller's Lane becomes 'Miller''s Lane'.
QString sqlText(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

// Creates the address tables where they are missing, then inserts the rows in chunks. The data
// rows have no conflict clause and Sem_Id is the primary key, so the same rows can be written to a
// base once.
bool writeAddresses(TestDatabase& tdb, const QList<AddressRow>& rows, QString* error)
{
    QStringList ddl;
    ddl << QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (1,'Root'),(2,'Region'),"
                          "(6,'Settlement'),(9,'Street'),(10,'House') ON CONFLICT DO NOTHING");
    ddl << QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\") VALUES "
                          "(1,2,'Name','text'),(1,6,'Name','text'),(1,9,'Name','text'),(1,10,'Number','text') ON CONFLICT DO NOTHING");
    // The pairs are owner and lower template; 6 stands under both 1 and 2. The NOT EXISTS test
    // lets the statement run again without adding a pair twice.
    ddl << QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\") SELECT o, t FROM "
                          "(VALUES (1,6),(2,6),(6,9),(9,10)) v(o,t) WHERE NOT EXISTS (SELECT 1 FROM \"Template_Template\" "
                          "WHERE \"Template_Owner_Id\"=o AND \"Template_Id\"=t)");
    for (int t : {2, 6, 9, 10})
        ddl << QStringLiteral("CREATE TABLE IF NOT EXISTS \"Data_%1\"(\"Sem_Id\" bigint PRIMARY KEY, \"Field_1\" text)").arg(t);
    // The names give the lower template first. The index on Sem_Id_To serves look-ups that start
    // from the upper object, such as the houses of a street.
    for (const char* link : {"6_1", "6_2", "9_6", "10_9"})
        ddl << QStringLiteral("CREATE TABLE IF NOT EXISTS \"Sem_Sem_%1\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)")
                   .arg(QLatin1String(link))
            << QStringLiteral("CREATE INDEX IF NOT EXISTS \"Sem_Sem_%1_to\" ON \"Sem_Sem_%1\"(\"Sem_Id_To\")").arg(QLatin1String(link));
    for (const QString& s : ddl)
        if (!tdb.exec(s)) {
            *error = QStringLiteral("address tables: ") + tdb.error();
            return false;
        }
    // Keeps the length of a single INSERT bounded: 4500 rows are sent as 2000, 2000 and 500.
    constexpr int kChunk = 2000;
    for (int from = 0; from < rows.size(); from += kChunk) {
        // Rows are gathered by template because each template has its own data and link table; one
        // statement then covers all of its rows in the chunk.
        QMap<int, QStringList> data, links;
        QStringList semMap, semGraph;
        for (int i = from; i < qMin(rows.size(), from + kChunk); ++i) {
            const AddressRow& r = rows[i];
            // A null name is written as NULL, while an empty but non-null one becomes an empty
            // string. Names go in through the last arg() here and below, so a percent sign in a
            // name is not taken for a place marker.
            data[r.templateNo] << QStringLiteral("(%1,%2)").arg(r.semId).arg(r.name.isNull() ? QStringLiteral("NULL") : sqlText(r.name));
            semMap << QStringLiteral("(%1,1,%2)").arg(r.semId).arg(r.templateNo);
            if (r.upper)
                links[r.templateNo] << QStringLiteral("(%1,%2)").arg(r.semId).arg(r.upper);
            // A settlement has two upper objects, the region under key 6 and the root. The
            // negative key keeps the root links apart, as they go to a different table.
            if (r.templateNo == 6)
                links[-6] << QStringLiteral("(%1,%2)").arg(r.semId).arg(addressRootId());
            for (qint64 g : r.graphIds)
                semGraph << QStringLiteral("(%1,%2,%3)").arg(r.templateNo).arg(r.semId).arg(g);
        }
        QStringList statements;
        for (auto it = data.constBegin(); it != data.constEnd(); ++it)
            statements << QStringLiteral("INSERT INTO \"Data_%1\" VALUES %2").arg(it.key()).arg(it.value().join(QLatin1Char(',')));
        // Key -6 is turned into Sem_Sem_6_1, and key 6 into Sem_Sem_6_2 by way of upperTemplate().
        for (auto it = links.constBegin(); it != links.constEnd(); ++it)
            statements << QStringLiteral("INSERT INTO \"Sem_Sem_%1_%2\" VALUES %3")
                              .arg(qAbs(it.key()))
                              .arg(it.key() < 0 ? 1 : upperTemplate(it.key()))
                              .arg(it.value().join(QLatin1Char(',')));
        statements << QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES %1 ON CONFLICT DO NOTHING")
                          .arg(semMap.join(QLatin1Char(',')));
        // A chunk may have no graphic links, and VALUES without a row is not valid SQL. The
        // Sem_Map statement needs no such test, since a chunk has at least one row.
        if (!semGraph.isEmpty())
            statements << QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES %1 ON CONFLICT DO NOTHING").arg(semGraph.join(QLatin1Char(',')));
        for (const QString& s : statements)
            if (!tdb.exec(s)) {
                *error = QStringLiteral("address rows: ") + tdb.error();
                return false;
            }
    }
    return true;
}

// Builds a region with settlements of 2000 houses and streets of 40, so 50 streets per settlement.
// An upper object comes before the rows that refer to it. Without a town, or with maxHouses at 0,
// the region is the only row.
QList<AddressRow> townAddresses(MGraphObjects* town, int maxHouses)
{
    QList<AddressRow> rows;
    // Ids are handed out in row order: the region gets 1000000000, the first settlement, street
    // and house the next three.
    qint64 next = 1000000000;
    AddressRow region;
    region.semId = next++;
    region.templateNo = 2;
    region.name = QString::fromUtf8("Область");
    rows << region;
    qint64 settlement = 0, street = 0;
    int houses = 0;
    if (town && town->list)
        for (MGraphObject* o : *town->list) {
            if (houses >= maxHouses)
                break;
            if (o->layer != 10)
                continue;
            // Comes before the street test on purpose. 2000 is a multiple of 40, so a new
            // settlement starts a new street as well, and that street must link to the new
            // settlement. The first house triggers both, so no house is left without a street.
            if (houses % 2000 == 0) {
                AddressRow s;
                s.semId = settlement = next++;
                s.templateNo = 6;
                s.name = QString::fromUtf8("Город %1").arg(houses / 2000 + 1);
                s.upper = region.semId;
                rows << s;
            }
            if (houses % 40 == 0) {
                AddressRow s;
                s.semId = street = next++;
                s.templateNo = 9;
                // Street numbers start again in each settlement: house count 2040 gives 2040 %
                // 2000 / 40 + 1 = 2.
                s.name = QString::fromUtf8("улица Садовая %1").arg(houses % 2000 / 40 + 1);
                s.upper = settlement;
                rows << s;
            }
            AddressRow h;
            h.semId = next++;
            h.templateNo = 10;
            // Counts from 1 to 40 within a street: at house count 2045 the number is 2045 % 40 + 1
            // = 6.
            h.name = QString::number(houses % 40 + 1);
            h.upper = street;
            // Ties the address to the house drawn in the town; regions, settlements and streets
            // carry no graphic ids.
            h.graphIds << o->Graph_Id;
            rows << h;
            ++houses;
        }
    return rows;
}

namespace {

// The role and the type text are derived from the numbers: kind 2 gives link, kind 1 info and
// other kinds an empty role; value type 13 gives bigint and the rest text. The template number is
// left to fileTemplate().
MTemplateField* fileField(int number, int kind, int valueType, const char* name, int linked = 0, int flag = 0)
{
    auto* f = new MTemplateField;
    f->fieldNo = quint16(number);
    f->kind = quint8(kind);
    f->valueType = quint8(valueType);
    f->name = QString::fromUtf8(name);
    f->linkedTemplate = quint16(linked);
    f->linkFlag = quint8(flag);
    f->role = kind == 2 ? QStringLiteral("link") : kind == 1 ? QStringLiteral("info") : QString();
    f->typeText = valueType == 13 ? QStringLiteral("bigint") : QStringLiteral("text");
    return f;
}

MTemplate* fileTemplate(int number, const char* name, QList<MTemplateField*> fields)
{
    auto* t = new MTemplate;
    t->number = quint16(number);
    t->name = QString::fromUtf8(name);
    t->fileName = new QString(t->name);
    for (MTemplateField* f : fields) {
        // A field is made before its template is known, so the number is entered here, before the
        // field is added.
        f->templateNo = t->number;
        t->addField(f);
    }
    return t;
}

// Packs ids one after another, 8 bytes each in the machine's byte order and without a count: two
// ids give 16 bytes, so the length tells how many there are.
QByteArray int64s(const QList<qint64>& ids)
{
    QByteArray b;
    for (qint64 id : ids)
        b.append(reinterpret_cast<const char*>(&id), 8);
    return b;
}

} // namespace

// The field numbers have to agree with addressFileObject(): 1 is the name, 2 the upper object, 4
// the root link of a settlement and 5 the graphic ids. The kind 3 fields, 3 and 6, name the lower
// template and get no values there. The caller owns the result.
MTemplates* addressFileTemplates()
{
    auto* ts = new MTemplates;
    ts->append(fileTemplate(1, "Root", {fileField(1, 1, 1, "Name"), fileField(3, 3, 13, "Населенные пункты", 6, 1)}));
    ts->append(fileTemplate(2, "Region", {fileField(1, 1, 1, "Name"), fileField(3, 3, 13, "Населенные пункты", 6, 1)}));
    ts->append(fileTemplate(6, "Settlement", {fileField(1, 1, 1, "Name"), fileField(2, 2, 13, "Область", 2),
                                              fileField(4, 2, 13, "Корень", 1), fileField(6, 3, 13, "Улицы", 9, 1)}));
    ts->append(fileTemplate(9, "Street", {fileField(1, 1, 1, "Name"), fileField(2, 2, 13, "Населенный пункт", 6),
                                          fileField(5, 4, 13, "Графические ссылки"), fileField(6, 3, 13, "Дома", 10, 1)}));
    ts->append(fileTemplate(10, "House", {fileField(1, 1, 1, "Number"), fileField(2, 2, 13, "Улица", 9),
                                          fileField(5, 4, 13, "Графические ссылки")}));
    return ts;
}

// Turns one address row into an object for the file base, owned by the caller. A null name adds no
// field 1, and an upper of 0 adds no field 2.
MSemObject* addressFileObject(const AddressRow& r)
{
    static QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
    auto* o = new MSemObject;
    o->Sem_Id = r.semId;
    o->templateNo = quint16(r.templateNo);
    o->map = 1;
    if (!r.name.isNull())
        o->addSem(1, 1, cp->fromUnicode(r.name));
    // A settlement is the case with two upper links: the region in field 2, if it has one, and the
    // root in field 4 regardless. This matches the two link tables writeAddresses() fills.
    if (r.templateNo == 6) {
        if (r.upper)
            o->addSem(2, 13, int64s({r.upper}));
        o->addSem(4, 13, int64s({addressRootId()}));
    } else if (r.upper) {
        o->addSem(2, 13, int64s({r.upper}));
    }
    if (!r.graphIds.isEmpty())
        o->addSem(5, 13, int64s(r.graphIds));
    return o;
}

// Writes the four files of a semantic base below mapDir/Sem: templates, content and the two index
// files. The templates and objects stay with the caller.
bool writeSemBase(const QString& mapDir, MTemplates* templates, const QList<MSemObject*>& objects, QString* error,
                  int perPage, int templateVersion)
{
    const QString dir = mapDir + QStringLiteral("/Sem");
    QDir().mkpath(dir);
    QVector<qint64> pageOf;
    // Also reports the page of each object in pageOf, in the order of the objects, so the content
    // has to be made before the index entries that use it.
    const QByteArray content = semfile::writeContent(objects, perPage, &pageOf);
    QVector<QPair<qint64, qint64>> entries;
    for (int i = 0; i < objects.size(); ++i)
        entries.append({objects[i]->Sem_Id, pageOf[i]});
    QByteArray nix, nlf;
    semfile::writeIndex(entries, semfile::kDefaultBlock, &nix, &nlf);
    // The && chain ends at the first file that fails, so later files are not written and *error
    // names the one at fault.
    return writeFile(dir + QStringLiteral("/Semas.tml"), semfile::writeTemplates(*templates, templateVersion), error)
        && writeFile(dir + QStringLiteral("/Semas.sem"), content, error) && writeFile(dir + QStringLiteral("/Semas.nix"), nix, error)
        && writeFile(dir + QStringLiteral("/Semas.nlf"), nlf, error);
}

bool writeAddressSemBase(const QString& mapDir, const QList<AddressRow>& rows, QString* error)
{
    std::unique_ptr<MTemplates> templates(addressFileTemplates());
    QList<MSemObject*> objects;
    AddressRow root;
    root.semId = addressRootId();
    root.templateNo = 1;
    root.name = QStringLiteral("Root");
    // The root is added here because the rows do not contain it, while the settlements link to it
    // through field 4.
    objects << addressFileObject(root);
    for (const AddressRow& r : rows)
        objects << addressFileObject(r);
    // The result is kept until the objects are freed, so they are released after a failed write as
    // well.
    const bool ok = writeSemBase(mapDir, templates.get(), objects, error);
    qDeleteAll(objects);
    return ok;
}

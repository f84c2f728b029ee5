/*
 * Builds one set of test data, a generated town with addresses plus a few special objects, and
 * writes it to either of two back ends. The constructor makes the graphics and addresses in
 * memory; writeDatabase() stores them as tables, writeMapDirectory() as map files. Both take the
 * special objects from templates(), objects() and documents(), so a search should find the same
 * things in both. Whatever is added to these tables must be handled by both writers. The remaining
 * methods look up expected values.
 */
#include "testsupport/findfixture.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include "mapstore/codec/mapcodec.h"
#include "mapstore/filebase.h"
#include "testsupport/testdb.h"

namespace findfix {

namespace {

QTextCodec* cp1251()
{
    // Looked up once and kept; the codec belongs to Qt and must not be deleted. The file base
    // stores its names and text values in this encoding.
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

// One field of a template as both back ends describe it.
struct Field
{
    // The number is unique within its template and also names the column: field 3 is "Field_3" in
    // the template's data table.
    int number;
    int kind;          // 1 info, 2 link, 4 graph links
    int valueType;     // 1 text, 3 int, 13 int64, 15 documents
    const char* name;
    const char* role;  // "info", "list", "check", "link"
    bool visible;
    int linked;        // link: the template it links to
    const char* sqlType;
};

// Becomes a "Template" row with its own "Data_<number>" table in the database, and an MTemplate in
// the files.
struct Template
{
    int number;
    const char* name;
    QList<Field> fields;
};

const Field kName = {1, 1, 1, "Имя", "info", true, 0, "text"};
// A null SQL type means the field gets no column and no "Field" row. The number 5 is fixed, as
// writeMapDirectory() stores graph links under it, which is why the facility's own fields skip
// from 4 to 6.
const Field kGraphLinks = {5, 4, 13, "Графические ссылки", "", true, 0, nullptr};
const Field kDocList = {2, 1, 1, "Документы", "list", true, 0, "text"};

// The facility holds the special cases: field 3 has a value but is not visible, and fields 4 and 6
// link to the same template while 4 stays empty. Only the file base can tell those two apart; the
// database has one link table for the template pair.
QList<Template> templates()
{
    return {
        {kNodeTemplate, "Узел", {kName, {2, 1, 1, "Схемы", "list", true, 0, "text"},
                                 {3, 1, 1, "Примечание", "info", true, 0, "text"}, kGraphLinks}},
        {kSensorTemplate, "Датчик", {kName, {2, 1, 3, "Исправен", "check", true, 0, "int"},
                                     {3, 1, 3, "Тревога", "check", true, 0, "int"},
                                     {4, 1, 1, "Модель", "info", true, 0, "text"}, kGraphLinks}},
        {kFacilityTemplate, "Сооружение", {{1, 1, 1, "Название", "info", true, 0, "text"},
                                           {2, 1, 1, "Вид", "info", true, 0, "text"},
                                           {3, 1, 1, "Скрытое", "info", false, 0, "text"},
                                           {4, 2, 13, "Пустая связь", "link", true, kTreeTemplate, nullptr},
                                           {6, 2, 13, "Деревья", "link", true, kTreeTemplate, nullptr},
                                           {7, 1, 15, "Документы", "info", true, 0, "files (*.*)"}, kGraphLinks}},
        {kSchemeTemplate, "Схема", {kName, kDocList, kGraphLinks}},
        {kPlotTemplate, "Участок", {kName, kDocList, kGraphLinks}},
        {kTreeTemplate, "Дерево", {kName, kGraphLinks}},
        {kArchiveTemplate, "Архив", {kName, kDocList, kGraphLinks}},
    };
}

// A value of an object: field number and its text (ints and id lists as decimal text).
struct Value
{
    // Must be a field of the object's template that has a column, since writeDatabase() puts it
    // straight into the column name.
    int field;
    QString text;
};

struct Object
{
    // Primary key of the data table, so it must not repeat within a template. The address rows and
    // the root carry ids of the same kind.
    qint64 semId;
    int templateNo;
    QList<Value> values;
    QList<qint64> graphIds;
    QList<qint64> links; // objects the link field 6 names (Facility -> trees)
    QList<qint64> docs;  // documents of field 7
};

// Covers values a search may stumble over. One tree has no name at all, which is NULL in the
// database and a missing field in the files, while another has an empty name. The node's list
// holds an empty item and one that is not a number. The bare facility has a name and a graphic but
// no links or documents.
QList<Object> objects()
{
    return {
        {kFacility, kFacilityTemplate, {{1, "Насосная станция"}, {2, "насосная"}, {3, "тайна"}}, {kFacilityGraph},
         {kOak, kUnnamedTree, kElm}, {kDocPdf, kDoc3ds, kDocExe}},
        {kOak, kTreeTemplate, {{1, "Дуб"}}, {}, {}, {}},
        {kUnnamedTree, kTreeTemplate, {}, {kUnnamedGraph}, {}, {}},
        {kElm, kTreeTemplate, {{1, "Вяз"}}, {}, {}, {}},
        {kBlankTree, kTreeTemplate, {{1, ""}}, {}, {}, {}},
        {kNode, kNodeTemplate, {{1, "Узел 1"}, {2, "501,,9999,abc,502"}, {3, "проверен"}}, {kNodeGraph}, {}, {}},
        {kSensor, kSensorTemplate, {{1, "Датчик 1"}, {2, "1"}, {3, "0"}, {4, "ДТ-1"}}, {}, {}, {}},
        {kScheme, kSchemeTemplate, {{1, "Схема 1"}, {2, "503,504"}}, {}, {}, {}},
        {kPlot, kPlotTemplate, {{1, "Участок 1"}, {2, "505"}}, {}, {}, {}},
        {kArchive, kArchiveTemplate, {{1, "Архив 1"}, {2, "501"}}, {}, {}, {}},
        {kBareFacility, kFacilityTemplate, {{1, "Пустырь"}}, {kBareGraph}, {}, {}},
    };
}

// The database receives every entry, the file base just those that an object names in its docs.
// The names include one with a path in it, one with a colon and two of executable kinds.
const QList<QPair<qint64, QString>>& documents()
{
    static const QList<QPair<qint64, QString>> d = {{kDocPdf, "plan.pdf"},
                                                    {kDoc3ds, "model.3ds"},
                                                    {kDocExe, "..\\x.exe"},
                                                    {kDocStream, "a.pdf:evil"},
                                                    {kDocBat, "run.bat"}};
    return d;
}

// xy holds x and y in turn, so the point count is half its length: the ten numbers of a square are
// five points.
MGraphObject* newGraphic(qint64 id, int layer, int type, const QVector<qint32>& xy)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->map = 1;
    o->layer = quint16(layer);
    o->type = quint8(type);
    o->scale = 1;
    o->changeTime = 1700000000;
    o->setPoints(xy.constData(), xy.size() / 2);
    o->parts = 1;
    return o;
}

// The first corner is repeated at the end to close the outline. A half of 450 gives sides of 900
// units.
QVector<qint32> square(int cx, int cy, int half)
{
    return {cx - half, cy - half, cx + half, cy - half, cx + half, cy + half, cx - half, cy + half, cx - half, cy - half};
}

// Eight bytes per id in the machine's own byte order, without a count: three ids give 24 bytes, an
// empty list gives none.
QByteArray int64s(const QList<qint64>& ids)
{
    QByteArray b;
    for (qint64 id : ids)
        b.append(reinterpret_cast<const char*>(&id), 8);
    return b;
}

} // namespace

// The fixture's two layers are called the same in both back ends, but the town's differ: layer 10
// is "Houses" in the database and "L10" in the files. Expected results must therefore ask for the
// right back end.
QString layerName(int layer, bool database)
{
    if (layer == kFacilityLayer)
        return QStringLiteral("Сооружения");
    if (layer == kTextLayer)
        return QStringLiteral("Надписи");
    if (!database)
        return QStringLiteral("L%1").arg(layer);
    switch (layer) {
    case 10: return QStringLiteral("Houses");
    case 20: return QStringLiteral("Streets");
    case 30: return QStringLiteral("Areas");
    default: return QStringLiteral("Signs");
    }
}

Fixture::Fixture(int objectCount, int houses)
{
    TownOptions o;
    o.objects = objectCount;
    town.reset(generateTown(o));
    // Taken before the fixture's graphics are appended, so the addresses are worked out from the
    // generated town alone.
    addresses = townAddresses(town.get(), houses);
    // 0.0009 degree of latitude is 100 m; the text and the road cross the facility.
    town->append(newGraphic(kFacilityGraph, kFacilityLayer, 2, square(kSpotX, kSpotY, 450)));
    // The text runs 300 units to each side of the spot and stays inside the facility's square of
    // 450. The road runs 3000 to each side and leaves it at both ends.
    town->append(newGraphic(kTextGraph, kTextLayer, 12, {kSpotX - 300, kSpotY, kSpotX + 300, kSpotY}));
    town->append(newGraphic(kRoadGraph, 20, 1, {kSpotX - 3000, kSpotY + 100, kSpotX + 3000, kSpotY + 100}));
    // This and the next two squares stand 20000 units apart, so none of them touches the facility
    // or another.
    town->append(newGraphic(kUnnamedGraph, kFacilityLayer, 2, square(kSpotX + 20000, kSpotY, 450)));
    town->append(newGraphic(kNodeGraph, kFacilityLayer, 2, square(kSpotX + 40000, kSpotY, 450)));
    town->append(newGraphic(kBareGraph, kFacilityLayer, 2, square(kSpotX + 60000, kSpotY, 450)));
}

Fixture::~Fixture() = default;

// Falls back to the first row of any kind when no row has template 10, so the address list must
// not be empty. The reference is into the fixture's list and lives no longer than the fixture.
const AddressRow& Fixture::firstHouse() const
{
    for (const AddressRow& r : addresses)
        if (r.templateNo == 10)
            return r;
    return addresses.first();
}

// upper holds the id of the row one level up. A null string comes back when no row has that id.
QString Fixture::streetOf(const AddressRow& house) const
{
    for (const AddressRow& r : addresses)
        if (r.semId == house.upper)
            return r.name;
    return QString();
}

// Goes up twice: from the house to its street, then from the street to the row above it. A break
// at either step gives a null string.
QString Fixture::settlementOf(const AddressRow& house) const
{
    for (const AddressRow& r : addresses)
        if (r.semId == house.upper)
            for (const AddressRow& s : addresses)
                if (s.semId == r.upper)
                    return s.name;
    return QString();
}

MGraphObject* Fixture::graphic(qint64 graphId) const
{
    return town->find_go_by_id(graphId);
}

QPair<int, int> Fixture::boxCentre(qint64 graphId) const
{
    MGraphObject* o = graphic(graphId);
    // The box corners are added as 64-bit numbers below, since the sum of two large coordinates
    // may not fit an int. A graphic that is missing or has no extent gives {0, 0}.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!o || !o->GetExtreems(&x0, &y0, &x1, &y1))
        return {0, 0};
    // Half a unit rounds up: x0 + d / 2 with an odd side d.
    return {int((qint64(x0) + x1 + 1) / 2), int((qint64(y0) + y1 + 1) / 2)};
}

// The town and its addresses go in first, the special objects after them. The steps share no
// transaction here, so a failure leaves the earlier rows; use a fresh database for another try.
bool Fixture::writeDatabase(TestDatabase& tdb, QString* error)
{
    if (!copyTownToBase(tdb, town.get(), error) || !writeAddresses(tdb, addresses, error))
        return false;
    // Reports the failing SQL together with the server's message; error must not be null.
    auto run = [&](const QString& sql, const QVariantList& binds = {}) {
        if (tdb.exec(sql, binds))
            return true;
        *error = sql + QStringLiteral(": ") + tdb.error();
        return false;
    };
    // The root of the address chains, as the file base has it: the world the tab pair starts from.
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS \"Data_1\"(\"Sem_Id\" bigint PRIMARY KEY, \"Field_1\" text)"))
        || !run(QStringLiteral("INSERT INTO \"Data_1\" VALUES (?, 'Root')"), {addressRootId()})
        || !run(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (?,1,1)"), {addressRootId()})
        || !run(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\") "
                               "VALUES (1,1,'Name','text') ON CONFLICT DO NOTHING")))
        return false;
    // Types 2 and 12 are those of the graphics the constructor puts on these layers, and
    // writeMapDirectory() lists the same pairs.
    if (!run(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Type\") VALUES (?,5,?,2),(?,6,?,12)"),
             {kFacilityLayer, layerName(kFacilityLayer, true), kTextLayer, layerName(kTextLayer, true)}))
        return false;
    for (const Template& t : templates()) {
        if (!run(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (?,?)"),
                 {t.number, QString::fromUtf8(t.name)}))
            return false;
        QStringList columns;
        // One pass writes the "Field" rows and gathers the columns, which keeps the description
        // and the table in step.
        for (const Field& f : t.fields) {
            if (!f.sqlType)
                continue; // links and graph links live in their own tables
            if (!run(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\","
                                    "\"Field_Role\",\"Visible\") VALUES (?,?,?,?,?,?)"),
                     {f.number, t.number, QString::fromUtf8(f.name), QString::fromUtf8(f.sqlType),
                      QString::fromUtf8(f.role), f.visible}))
                return false;
            // Only "int" makes an integer column. Any other type, such as "files (*.*)", is kept
            // as written in "Field_Type" while its column is text.
            const bool integer = QByteArray(f.sqlType) == "int";
            columns << QStringLiteral(", \"Field_%1\" %2").arg(f.number).arg(integer ? "integer" : "text");
        }
        // Each column text brings its own leading comma. The sensor template gives "Field_1" text,
        // "Field_2" integer, "Field_3" integer and "Field_4" text after the key.
        if (!run(QStringLiteral("CREATE TABLE \"Data_%1\"(\"Sem_Id\" bigint PRIMARY KEY%2)").arg(t.number).arg(columns.join(QString()))))
            return false;
    }
    // The facility links to trees: the tree template is its upper template.
    if (!run(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\") VALUES (?,?)"),
             {kTreeTemplate, kFacilityTemplate})
        || !run(QStringLiteral("CREATE TABLE \"Sem_Sem_%1_%2\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)")
                    .arg(kFacilityTemplate)
                    .arg(kTreeTemplate)))
        return false;
    for (const auto& d : documents()) {
        // The content becomes a large object whose id the server picks, as 0 is passed; "HugeData"
        // then refers to it. For plan.pdf the bytes are "content of plan.pdf".
        const QVariant oid = tdb.scalar(QStringLiteral("SELECT lo_from_bytea(0, ?)"),
                                        {QByteArray("content of ") + d.second.toUtf8()});
        if (!oid.isValid()
            || !run(QStringLiteral("INSERT INTO \"LargeTables\".\"HugeData\"(\"Id\",\"FName\",\"Comment\",\"Data_OID\") "
                                   "VALUES (?,?,?,?)"),
                    {d.first, d.second, QStringLiteral("about ") + d.second, oid}))
            return false;
    }
    for (const Object& o : objects()) {
        // Names, marks and bound values grow together and must stay in the same order, as the
        // marks are filled by position.
        QStringList names = {QStringLiteral("\"Sem_Id\"")};
        QStringList marks = {QStringLiteral("?")};
        QVariantList binds = {o.semId};
        for (const Value& v : o.values) {
            names << QStringLiteral("\"Field_%1\"").arg(v.field);
            marks << QStringLiteral("?");
            // Sensor fields 2 and 3 are integer columns, so "1" is bound as the number 1. This
            // test must agree with the types in templates() and with its twin in
            // writeMapDirectory().
            binds << (o.templateNo == kSensorTemplate && v.field != 1 && v.field != 4 ? QVariant(v.text.toInt())
                                                                                      : QVariant(v.text));
        }
        // The ids are stored as text with a comma after each one, the last included: 7 and 8 would
        // be "7,8,". Field 7 must not appear among the values as well, or the column would be
        // named twice.
        if (!o.docs.isEmpty()) {
            QString ids;
            for (qint64 d : o.docs)
                ids += QString::number(d) + QLatin1Char(',');
            names << QStringLiteral("\"Field_7\"");
            marks << QStringLiteral("?");
            binds << ids;
        }
        // A field without a value is not named and stays NULL, so the unnamed tree's row has just
        // its id.
        if (!run(QStringLiteral("INSERT INTO \"Data_%1\"(%2) VALUES (%3)").arg(o.templateNo).arg(names.join(',')).arg(marks.join(',')),
                 binds)
            || !run(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (?,1,?)"),
                    {o.semId, o.templateNo}))
            return false;
        for (qint64 g : o.graphIds)
            if (!run(QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES (?,?,?)"), {o.templateNo, o.semId, g}))
                return false;
        // The table name is fixed to the pair of facility and tree, so links on an object of
        // another template would land in the wrong table.
        for (qint64 to : o.links)
            if (!run(QStringLiteral("INSERT INTO \"Sem_Sem_%1_%2\" VALUES (?,?)").arg(kFacilityTemplate).arg(kTreeTemplate),
                     {o.semId, to}))
                return false;
    }
    return true;
}

bool Fixture::writeMapDirectory(const QString& mapDir, QString* error)
{
    // The leading colons pick the global function; without them the name would mean this method.
    if (!::writeMapDirectory(mapDir, town.get(), error))
        return false;
    // The town's layers and the two of the fixture.
    QVector<mapcodec::LayerFileEntry> layers;
    // Layer number and graphic type. A layer added to the fixture needs an entry here and a
    // "Layer" row in writeDatabase().
    const QList<QPair<int, int>> numbers = {{10, 2}, {20, 1}, {30, 2}, {40, 3}, {kFacilityLayer, 2}, {kTextLayer, 12}};
    for (const auto& n : numbers) {
        mapcodec::LayerFileEntry e;
        e.number = quint16(n.first);
        e.type = quint8(n.second);
        e.name = cp1251()->fromUnicode(layerName(n.first, false));
        mapcodec::LayerAttributes a;
        a.visible = true;
        a.width = 1;
        e.attributes = mapcodec::encodeLayerAttributes(a);
        layers << e;
    }
    QFile lf(mapDir + QStringLiteral("/Layers.vsp"));
    if (!lf.open(QIODevice::WriteOnly) || lf.write(mapcodec::writeLayersFile(layers)) < 0) {
        *error = lf.errorString();
        return false;
    }
    lf.close();

    // The fixture's templates join those of the addresses in one list, so their numbers must not
    // collide.
    std::unique_ptr<MTemplates> ts(addressFileTemplates());
    for (const Template& t : templates()) {
        auto* mt = new MTemplate;
        mt->number = quint16(t.number);
        mt->name = QString::fromUtf8(t.name);
        mt->fileName = new QString(mt->name);
        for (const Field& f : t.fields) {
            auto* mf = new MTemplateField;
            mf->fieldNo = quint16(f.number);
            mf->kind = quint8(f.kind);
            mf->valueType = quint8(f.valueType);
            mf->name = QString::fromUtf8(f.name);
            mf->role = QString::fromUtf8(f.role);
            mf->visible = f.visible ? 1 : 0;
            mf->linkedTemplate = quint16(f.linked);
            mf->templateNo = mt->number;
            // Fields that have no column in the database, the links and graph links, are described
            // as bigint here, the type of the ids they hold.
            mf->typeText = f.sqlType ? QString::fromUtf8(f.sqlType) : QStringLiteral("bigint");
            mt->addField(mf);
        }
        ts->append(mt);
    }
    QList<MSemObject*> sems;
    // The same root that writeDatabase() puts into "Data_1": template 1, named Root.
    AddressRow root;
    root.semId = addressRootId();
    root.templateNo = 1;
    root.name = QStringLiteral("Root");
    sems << addressFileObject(root);
    for (const AddressRow& r : addresses)
        sems << addressFileObject(r);
    for (const Object& o : objects()) {
        auto* so = new MSemObject;
        so->Sem_Id = o.semId;
        so->templateNo = quint16(o.templateNo);
        so->map = 1;
        for (const Value& v : o.values) {
            // Sensor fields 2 and 3 are stored as type 3 with the four raw bytes of the number,
            // other values as type 1 with encoded text. A wrong choice would make a reader take
            // digits for a binary number.
            if (o.templateNo == kSensorTemplate && v.field != 1 && v.field != 4) {
                const qint32 n = v.text.toInt();
                so->addSem(quint16(v.field), 3, QByteArray(reinterpret_cast<const char*>(&n), 4));
            } else {
                so->addSem(quint16(v.field), 1, cp1251()->fromUnicode(v.text));
            }
        }
        if (o.templateNo == kFacilityTemplate && !o.links.isEmpty()) {
            // The first link field is there but empty; the second names the trees.
            so->addSem(4, 13, QByteArray());
            so->addSem(6, 13, int64s(o.links));
        }
        if (!o.docs.isEmpty()) {
            // The field carries the ids as bytes and, beside them, a list with the name and
            // comment of each document. An id that documents() does not know would be in the bytes
            // but not in the list.
            MSem* s = so->addSem(7, 15, int64s(o.docs));
            s->docs = new QList<M_Doc*>;
            for (qint64 id : o.docs)
                for (const auto& d : documents())
                    if (d.first == id) {
                        auto* doc = new M_Doc;
                        doc->id = id;
                        doc->fileName = d.second;
                        doc->comment = QStringLiteral("about ") + d.second;
                        s->docs->append(doc);
                    }
        }
        // Field 5 is the graph link field of every fixture template. An object without a graphic
        // gets no such field, just as it has no "Sem_Graph" row.
        if (!o.graphIds.isEmpty())
            so->addSem(5, 13, int64s(o.graphIds));
        sems << so;
    }
    // The result is held so that the objects are freed after the write whether it succeeded or
    // not.
    const bool ok = writeSemBase(mapDir, ts.get(), sems, error);
    qDeleteAll(sems);
    return ok;
}

} // namespace findfix

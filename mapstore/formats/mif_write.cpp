// MIF/MID pairs: the writers of the map store's dialect (the reading side is in mif.cpp).

#include "mapstore/formats/formatio.h"
#include "mapstore/formats/mapformats.h"
#include "mapstore/mapdb.h"
#include "mapstore/progress.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>
#include <QTextStream>

#include <cmath>
#include <cstring>
#include <memory>

using namespace mapformats;

namespace {

// Used by writeClause to turn the text angle from radians into the degrees that the Angle clause
// takes.
constexpr double kPi = 3.141592653589793;

// ---- writing ----

QString columnType(const QString& typeText)
{
    // The type text is matched trimmed and in lower case, so " BigInt " gives Decimal(20,0). A
    // type outside the list becomes Char(254) instead of failing, which keeps one column line for
    // each field, as the count in writeHeader needs.
    const QString t = typeText.trimmed().toLower();
    if (t == QLatin1String("text"))
        return QStringLiteral(" Char(100)");
    if (t == QLatin1String("int") || t == QLatin1String("integer"))
        return QStringLiteral(" Decimal(10,0)");
    if (t == QLatin1String("smallint"))
        return QStringLiteral(" Decimal(5,0)");
    if (t == QLatin1String("double precision"))
        return QStringLiteral(" Numeric(10,10)");
    if (t == QLatin1String("bigint"))
        return QStringLiteral(" Decimal(20,0)");
    if (t == QLatin1String("boolean"))
        return QStringLiteral(" Logical");
    return QStringLiteral(" Char(254)");
}

// Uses the same trimmed, case-blind test as columnType, so the fields declared Char(100) in the
// header are the ones that fieldValues quotes even when they have no value.
bool isTextField(const MTemplateField* f)
{
    return f->typeText.trimmed().compare(QLatin1String("text"), Qt::CaseInsensitive) == 0;
}

// The id columns come first and the template's fields after them in list order. The MID rows carry
// no column names, so the callers must write their values in this same order. tmplt may be null,
// which leaves the id columns alone.
void writeHeader(QTextStream& mif, const QStringList& idColumns, MTemplate* tmplt, bool blankBeforeData)
{
    mif << "Version 300\n\n";
    mif << "Charset \"WindowsCyrillic\"\n";
    mif << "Delimiter \",\"\n";
    mif << "CoordSys Earth Projection 1, 104\n";
    // The declared count must equal the column lines that follow: two id columns and five fields
    // give "Columns 7".
    const int fields = tmplt && tmplt->fields ? tmplt->fields->size() : 0;
    mif << "Columns " << (idColumns.size() + fields) << '\n';
    for (const QString& c : idColumns)
        mif << c << '\n';
    if (fields)
        for (MTemplateField* f : *tmplt->fields)
            mif << oneLine(f->name) << columnType(f->typeText) << '\n';
    if (blankBeforeData)
        mif << '\n';
    mif << "Data\n\n";
}

// The values of the template's fields, "," between them.
QString fieldValues(MSemObject* so, MTemplate* tmplt)
{
    QStringList out;
    if (tmplt && tmplt->fields)
        for (MTemplateField* f : *tmplt->fields) {
            // A null so or a field without a value still yields an entry, so later values don't
            // slide into the wrong column. A text field gives "" and another type gives nothing
            // between the commas: values 5, absent number, absent text come out as 5,,"".
            MSem* s = so ? so->FindSemByNum(f->fieldNo) : nullptr;
            if (!s) {
                out << (isTextField(f) ? QStringLiteral("\"\"") : QString());
                continue;
            }
            // Texts as get_string gives them (apostrophes as blanks), through the kept converter.
            const QString v = s->type == 1 ? from1251(s->data).replace(QLatin1Char('\''), QLatin1Char(' ')) : s->get_string(cp1251());
            // Quotes go by the type of the stored value as well as by that of the field, so a text
            // value held in a numeric field is quoted too and a comma inside it doesn't split the
            // row.
            out << (s->type == 1 || isTextField(f) ? midQuoted(v) : oneLine(v));
        }
    return out.join(QLatin1Char(','));
}

// An object without a semantic object: an empty quoted value for every field.
QString emptyValues(MTemplate* tmplt)
{
    QStringList out;
    for (int i = 0; tmplt && tmplt->fields && i < tmplt->fields->size(); ++i)
        out << QStringLiteral("\"\"");
    return out.join(QLatin1Char(','));
}

// Points lie as x, y pairs in one flat array, so point 3 is points[6] and points[7]. There is no
// range check: the caller must keep i below pointCount.
QString xy(const MGraphObject* o, int i)
{
    return unitsToFixed7(o->points[2 * i]) + QLatin1Char(' ') + unitsToFixed7(o->points[2 * i + 1]);
}

// Parts lie one after another in the object's points, and each section is its size followed by
// that many coordinate lines. With sizes {4, 3} the first section takes points 0 to 3 and the
// second 4 to 6. The sizes must not add up to more than pointCount.
void writeSections(QTextStream& mif, const MGraphObject* o, const QVector<int>& sizes)
{
    int first = 0;
    for (int n : sizes) {
        mif << "  " << n << '\n';
        for (int i = first; i < first + n; ++i)
            mif << xy(o, i) << '\n';
        first += n;
    }
}

// The object's clause; false when it wrote "none".
bool writeClause(QTextStream& mif, MGraphObject* o)
{
    // A case that finds too few points breaks out of the switch to the "none" at the end. The
    // object thus still takes one entry in the MIF, and the MID row written for it keeps its
    // partner.
    const bool hasPoints = o->points && o->pointCount;
    switch (o->type) {
    case 2: {
        if (!hasPoints)
            break;
        QVector<int> sizes = o->partSizes();
        mif << "Region " << sizes.size() << '\n';
        writeSections(mif, o, sizes);
        if (sizes.size() != 1)
            mif << "    Pen (1,2,0)\n    Brush (1,0,16777215)\n    Center 37.68598116 55.89748143\n";
        return true;
    }
    case 1:
    case 4:
    case 15: {
        if (!hasPoints)
            break;
        // One part is written as a plain Pline with its point count on the same line; more parts
        // need the Multiple form, where the number of sections comes first and each section gives
        // its own count.
        const QVector<int> sizes = o->partSizes();
        if (sizes.size() > 1) {
            mif << "Pline Multiple " << sizes.size() << '\n';
            writeSections(mif, o, sizes);
        } else {
            mif << "Pline " << o->pointCount << '\n';
            for (int i = 0; i < o->pointCount; ++i)
                mif << xy(o, i) << '\n';
        }
        mif << "    Pen (1,2,16711680)\n";
        return true;
    }
    case 3:
    case 7:
        if (!hasPoints)
            break;
        // Just the first point is written, however many the object has.
        mif << "Point " << xy(o, 0) << '\n' << "    Symbol (35,0,10)\n";
        return true;
    case 12: {
        // A text needs two points: both are written as the corners of its box, and the line from
        // the first to the second gives the angle.
        if (!o->points || o->pointCount < 2)
            break;
        QString text;
        if (!o->props || !o->get_text(&text))
            text = QStringLiteral("No Text");
        text = oneLine(text);
        // A quote inside a quoted MIF string is written twice, so the label a "b" goes out as a
        // ""b"" and doesn't end the string early.
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        // The angle is measured on a planar copy, because degrees of longitude and latitude differ
        // in length on the ground. The object itself keeps its geographic points, which xy still
        // has to write below.
        MGraphObject planar;
        planar.copy(o);
        planar.FromGeoToPlanar(o->points[0], o->points[1]);
        const double X = planar.points[2] - planar.points[0];
        const double Y = planar.points[3] - planar.points[1];
        const double angle = get_angle_on_plane(0, 0, X, Y, 0, 0, X, 0) * 180.0 / kPi;
        mif << "Text\n    \"" << text << "\"\n    " << xy(o, 0) << ' ' << xy(o, 1) << '\n';
        mif << "    Font (\"Arial Cyr\",0,0,8388608)\n    Angle " << QString::number(angle, 'g', 6) << "\n\n";
        return true;
    }
    default:
        break;
    }
    mif << "none\n";
    return false;
}

// Semantic objects of a template on a map, whole, by Sem_Id.
QMap<qint64, MSemObject*> sobjsByMapTemplate(int map, int templateNo)
{
    // The objects in the map belong to the caller, who must delete them. Being a QMap keyed by
    // Sem_Id, it is walked in rising id order, which sets the row order of the MID. A failed query
    // is logged and gives an empty map, the same as no objects.
    QMap<qint64, MSemObject*> out;
    QList<qint64> ids;
    {
        QSqlQuery q(currentDatabase());
        q.prepare(QStringLiteral("SELECT DISTINCT \"Sem_Id\" FROM \"Sem_Map\" WHERE \"Map_Id\"=? AND \"Template\"=? "
                                 "AND NOT COALESCE(\"Del\",false) ORDER BY \"Sem_Id\""));
        q.addBindValue(map);
        q.addBindValue(templateNo);
        if (!q.exec()) {
            make_log_record(QStringLiteral("get_sobjs_by_map_template(int map,int tmplt) failed  with error : ") + q.lastError().text()
                            + QStringLiteral(".\n"));
            return out;
        }
        // The ids are gathered first, and the query ends with this block before the loop below
        // loads the whole objects one by one.
        while (q.next())
            ids << q.value(0).toLongLong();
    }
    for (qint64 id : ids)
        if (MSemObject* so = find_whole_so_by_id_only(id))
            out.insert(id, so);
    return out;
}

} // namespace

bool MGraphObjects::write_as_mifs(QFile* mif, QFile* mid, MTemplate* tmplt, QProgressBar* bar)
{
    // Returns true when at least one object got a real clause. False can therefore also mean that
    // files were written in which each entry is "none", or that there were no objects.
    if (!mif || !mid || !tmplt)
        return false;
    // Held to the end, so the field list read by reloadFields stays the one used for the header
    // and for the rows.
    QMutexLocker lock(&mapstore_lock());
    reloadFields(tmplt);
    QTextStream smif(mif), smid(mid);
    // Both streams need the code page that the header names as WindowsCyrillic; the codec is set
    // before anything is written.
    smif.setCodec(cp1251());
    smid.setCodec(cp1251());
    writeHeader(smif, {QStringLiteral("Graph_Id Decimal(20,0)"), QStringLiteral("Sem_Id Decimal(20,0)")}, tmplt, false);
    Progress progress(bar, count());
    bool any = false;
    for (int i = 0; i < count(); ++i) {
        MGraphObject* o = list->at(i);
        // With |= the call is made for each object, even after any has become true. A
        // short-circuit || would stop writing clauses after the first success and put the MIF out
        // of step with the MID.
        any |= writeClause(smif, o);
        // The row begins with the two ids declared in the header. Without a semantic object the
        // Sem_Id is an empty quoted value, and the fields follow as empty values too.
        if (o->sem)
            smid << o->Graph_Id << ',' << o->sem->Sem_Id << ',' << fieldValues(o->sem, tmplt) << '\n';
        else
            smid << '"' << o->Graph_Id << "\",\"\"," << emptyValues(tmplt) << '\n';
        progress.step(i);
    }
    return any;
}

bool write_map_tmplt_objs_as_mid(QFile* mif, QFile* mid, int map, MTemplate* tmplt)
{
    if (!mif || !mid || !tmplt)
        return false;
    QMutexLocker lock(&mapstore_lock());
    QMap<qint64, MSemObject*> objs = sobjsByMapTemplate(map, tmplt->number);
    // Leaves before the streams exist, so both files stay untouched when the map has no object of
    // this template.
    if (objs.isEmpty())
        return false;
    read_template_fields_postgres(tmplt);
    QTextStream smif(mif), smid(mid);
    smif.setCodec(cp1251());
    smid.setCodec(cp1251());
    writeHeader(smif, {QStringLiteral("Sem_Id Decimal(20,0)")}, tmplt, true);
    for (MSemObject* so : objs) {
        smid << so->Sem_Id << ',' << fieldValues(so, tmplt) << '\n';
        // These records have no geometry, but the MIF still needs one entry for each MID row.
        smif << "none\n";
    }
    qDeleteAll(objs);
    return true;
}

bool write_tmplts_links_as_mid(QFile* mif, QFile* mid, int map, int fromTemplate, int toTemplate)
{
    if (!mif || !mid)
        return false;
    QMutexLocker lock(&mapstore_lock());
    QTextStream smif(mif), smid(mid);
    smif.setCodec(cp1251());
    smid.setCodec(cp1251());
    writeHeader(smif, {QStringLiteral("Sem_Id_From Decimal(20,0)"), QStringLiteral("Sem_Id_To Decimal(20,0)")}, nullptr, true);
    // The two template numbers make the table name: 3 and 7 give Sem_Sem_3_7. A table name can't
    // be a bound value, so it is put into the SQL text below, while the map number is bound.
    const QString table = QStringLiteral("Sem_Sem_%1_%2").arg(fromTemplate).arg(toTemplate);
    if (!table_exists(table))
        return false;
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"Sem_Id_From\",\"Sem_Id_To\" FROM \"%1\" ss, \"Sem_Map\" sm WHERE ss.\"Sem_Id_From\"=sm.\"Sem_Id\" "
                             "AND sm.\"Map_Id\"=?")
                  .arg(table));
    q.addBindValue(map);
    if (!q.exec())
        return false;
    // Tells a table with links on this map from one without: the result is true when at least one
    // pair was written.
    bool any = false;
    while (q.next()) {
        smif << "none\n";
        smid << q.value(0).toLongLong() << ',' << q.value(1).toLongLong() << '\n';
        any = true;
    }
    return any;
}

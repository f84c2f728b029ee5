// VSF files: semantic objects with their values, map number, graphic and semantic links, written
// against a template and read back line by line.

#include "mapstore/formats/formatio.h"
#include "mapstore/formats/mapformats.h"
#include "mapstore/mapdb.h"
#include "mapstore/progress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>
#include <QTextStream>

#include <cstring>
#include <memory>

using namespace mapformats;

namespace {

const QString kMapNo = QString::fromUtf8("Номер карты");
const QString kMapNo_ = QString::fromUtf8("Номер_карты");
const QString kGraphLinks = QString::fromUtf8("Графические ссылки");
const QString kGraphLinks_ = QString::fromUtf8("Графические_ссылки");

VsfNameQuestion& question()
{
    static VsfNameQuestion q;
    return q;
}

// The caller's answer to a name discrepancy; Cancel without a handler. Both are logged.
bool ask(const QString& first, const QString& second)
{
    const bool ok = question() ? question()(first, second) : false;
    make_log_record(QStringLiteral("confirm, please: Are you ok with the field names discrepancy? ") + first + QStringLiteral(" and ")
                    + second + (ok ? QStringLiteral(" - OK") : QStringLiteral(" - Cancel")));
    return ok;
}

QString tr(const char* s)
{
    return QCoreApplication::translate("QObject", s);
}

template <typename T>
T at(const QByteArray& d, int i)
{
    T v;
    std::memcpy(&v, d.constData() + i * int(sizeof(T)), sizeof(T));
    return v;
}

// One value entry, numbers always in the list form (the only one both readers read back); false
// when the type is not written.
bool writeValue(QTextStream& out, const MSem* s, bool int16Signed)
{
    switch (s->type) {
    case 1:
        out << s->field << ".) " << oneLine(from1251(s->data).replace(QLatin1Char('\''), QLatin1Char(' '))) << '\n';
        return true;
    case 3: {
        const int n = s->data.size() / 4;
        out << s->field << ".) " << n << '\n';
        for (int i = 0; i < n; ++i)
            out << at<qint32>(s->data, i) << '\n';
        return true;
    }
    case 4: {
        const int n = s->data.size() / 2;
        auto v = [&](int i) { return int16Signed ? QString::number(at<qint16>(s->data, i)) : QString::number(at<quint16>(s->data, i)); };
        out << s->field << ".) " << n << '\n';
        for (int i = 0; i < n; ++i)
            out << v(i) << '\n';
        return true;
    }
    case 13: {
        const int n = s->data.size() / 8;
        out << s->field << ".) " << n << '\n';
        for (int i = 0; i < n; ++i)
            out << at<qint64>(s->data, i) << '\n';
        return true;
    }
    default:
        return false;
    }
}

void writeHeader(QTextStream& out, int templateNo, MTemplate* block, bool int16AsInt32)
{
    const QDateTime now = QDateTime::currentDateTime();
    out << QString::fromUtf8("Дата создания : ") << now.date().toString() << '\n';
    out << QString::fromUtf8("Время создания : ") << now.time().toString(QStringLiteral("hh:mm:ss")) << '\n';
    out << QString::fromUtf8("Номер шаблона : ") << templateNo << '\n';
    const int n = block && block->fields ? block->fields->size() : 0;
    out << QString::fromUtf8("Количество полей : ") << n << '\n';
    for (int i = 0; i < n; ++i) {
        MTemplateField* f = block->fields->at(i);
        if (int16AsInt32 && f->valueType == 4)
            f->valueType = 3;
        out << f->fieldNo << ' ' << oneLine(f->name) << ' ' << f->valueType << '\n';
    }
    out << QString::fromUtf8("Объекты") << '\n';
}

QByteArray int64s(const QList<qint64>& ids)
{
    QByteArray b;
    for (qint64 v : ids)
        b.append(reinterpret_cast<const char*>(&v), 8);
    return b;
}

// Values go into a 16-bit byte length: longer lists are cut and the cut logged.
QList<qint64> capped(QList<qint64> ids, qint64 semId, const char* what)
{
    if (ids.size() > 8191) {
        make_log_record(QStringLiteral("VSF: object %1 has %2 %3; the first 8191 are written.").arg(semId).arg(ids.size()).arg(QLatin1String(what)));
        ids = ids.mid(0, 8191);
    }
    return ids;
}

struct Messages
{
    QString prefix;      // "No matching field" and "Old temlate" messages
    QString idEq;        // " in map temlate with Id=" or " in map temlate with Id ="
    QString namesPrefix; // before "Names of fields are not matching! field with num="
    QString numEq;
    QString oldPrefix;
};

// The template check of the first two writers; false ends the call.
bool checkObjects(QList<MSemObject*>& objs, MTemplate* tmplt, MTemplate* old, int i_map, const Messages& m)
{
    bool noticed = false;
    if (!old->fields)
        old->fields = new QList<MTemplateField*>;
    for (MSemObject* so : objs) {
        bool mismatch = false;
        if (so->sems)
            for (int i = 0; i < so->sems->size();) {
                MSem* s = so->sems->at(i);
                MTemplateField* cur = tmplt->FindTmpltFldByNum(s->field);
                MTemplateField* of = old->FindTmpltFldByNum(s->field);
                if (!cur) {
                    if (!noticed) {
                        make_log_record(m.prefix + QStringLiteral("No matching field with num=") + QString::number(s->field) + m.idEq
                                        + QString::number(tmplt->number) + QStringLiteral(" found. This field will be ignored"));
                        noticed = true;
                    }
                    delete so->sems->takeAt(i);
                    continue;
                }
                if (!of) {
                    make_log_record(m.prefix + QStringLiteral("No matching field with num=") + QString::number(s->field)
                                    + QStringLiteral(" in old map temlate with Id=") + QString::number(tmplt->number)
                                    + QStringLiteral(" found! The template field will be created."));
                    of = new MTemplateField;
                    of->Copy(cur);
                    old->addField(of);
                }
                if (cur->name != of->name) {
                    make_log_record(m.namesPrefix + QStringLiteral("Names of fields are not matching! field with num") + m.numEq
                                    + QString::number(s->field) + QStringLiteral(" and field name ") + cur->name
                                    + QStringLiteral(" in old map temlate with Id=") + QString::number(tmplt->number)
                                    + QStringLiteral(" and old field name ") + of->name + QStringLiteral(" found"));
                    mismatch = true;
                    break;
                }
                ++i;
            }
        MTemplateField* mapField = old->FindTmpltFldByName(kMapNo);
        if (mapField) {
            if (MTemplateField* clash = tmplt->FindTmpltFldByNum(mapField->fieldNo)) {
                make_log_record(m.oldPrefix + QStringLiteral("Old temlate ") + mapField->name
                                + QStringLiteral(" and new template have different fields with same num=") + QString::number(mapField->fieldNo)
                                + QStringLiteral(" in old template the field is \"") + kMapNo + QStringLiteral("\", the new one is ")
                                + clash->name);
                return false;
            }
        }
        if (mismatch)
            return false;
        if (mapField) {
            const qint32 map = i_map;
            so->addSem(mapField->fieldNo, 3, QByteArray(reinterpret_cast<const char*>(&map), 4));
            if (MTemplateField* gl = old->FindTmpltFldByName(kGraphLinks))
                if (MTemplateField* clash = tmplt->FindTmpltFldByNum(gl->fieldNo)) {
                    make_log_record(m.oldPrefix + QStringLiteral("Old temlate ") + gl->name
                                    + QStringLiteral(" and new template have different fields with same num=") + QString::number(gl->fieldNo)
                                    + QStringLiteral(" in old template the field is \"") + kGraphLinks
                                    + QStringLiteral("\", the new one is ") + clash->name);
                    return false;
                }
        }
    }
    return true;
}

// Graphic links and semantic links of the objects from the base, added as values.
void addLinks(MSemObjs* sos, MTemplate* tmplt, MTemplate* old, QProgressBar* pb)
{
    const QList<int> outgoing = get_outcoming_templates(tmplt->number);
    create_SemIds_table(sos, pb);
    QSqlQuery q(currentDatabase());
    QMultiMap<qint64, qint64> graph;
    if (q.exec(QStringLiteral("SELECT \"Sem_Id\",\"Graph_Id\" FROM \"Sem_Graph\" sg, \"SemIds\" si WHERE sg.\"Sem_Id\"=si.\"Id\"")))
        while (q.next())
            graph.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    MTemplateField* gl = old->FindTmpltFldByName(kGraphLinks);
    // Link records of the list's template to each outgoing template, for the list's objects.
    for (int t : outgoing) {
        const QString table = QStringLiteral("Sem_Sem_%1_%2").arg(tmplt->number).arg(t);
        if (!table_exists(table))
            continue;
        if (!q.exec(QStringLiteral("SELECT \"Sem_Id_From\",\"Sem_Id_To\" FROM \"%1\" ss, \"SemIds\" si WHERE ss.\"Sem_Id_From\"=si.\"Id\"")
                        .arg(table)))
            continue;
        MSemLinks* rec = sos->find_sem_links(tmplt->number, t);
        if (!rec) {
            rec = new MSemLinks;
            rec->from = tmplt->number;
            rec->to = t;
            if (!sos->links)
                sos->links = new QList<MSemLinks*>;
            sos->links->append(rec);
        }
        while (q.next())
            rec->links.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    }
    for (MSemObject* so : *sos->list) {
        QList<qint64> ids;
        for (qint64 g : graph.values(so->Sem_Id))
            if (!ids.contains(g))
                ids << g;
        if (gl && !ids.isEmpty())
            so->addSem(gl->fieldNo, 13, int64s(capped(ids, so->Sem_Id, "graphic links")));
        for (int t : outgoing) {
            MTemplateField* lf = old->FindLinkByTmpltNum(t);
            MSemLinks* rec = sos->find_sem_links(so->templateNo, t);
            if (!lf || !rec)
                continue;
            QList<qint64> to;
            for (qint64 v : rec->links.values(so->Sem_Id))
                if (!to.contains(v))
                    to << v;
            if (!to.isEmpty())
                so->addSem(lf->fieldNo, 13, int64s(capped(to, so->Sem_Id, "semantic links")));
        }
    }
}

void writeObjects(QTextStream& out, const QList<MSemObject*>& objs, bool int16Signed, QProgressBar* pb)
{
    Progress progress(pb, objs.size());
    for (int i = 0; i < objs.size(); ++i) {
        progress.step(i + 1);
        MSemObject* so = objs[i];
        out << "SemObject " << so->Sem_Id << '\n';
        if (!so->sems)
            continue;
        for (MSem* s : *so->sems)
            writeValue(out, s, int16Signed);
    }
}

bool writeChecked(QList<MSemObject*> objs, MSemObjs* sos, QFile* vsf, int i_map, MTemplate* tmplt, MTemplate* old, QProgressBar* pb,
                  const Messages& m)
{
    if (!checkObjects(objs, tmplt, old, i_map, m))
        return false;
    addLinks(sos, tmplt, old, pb);
    vsf->seek(0);
    QTextStream out(vsf);
    out.setCodec(cp1251());
    writeHeader(out, old->number ? old->number : tmplt->number, old, true);
    writeObjects(out, objs, true, pb);
    return true;
}

} // namespace

void set_vsf_name_question(VsfNameQuestion q)
{
    question() = std::move(q);
}

bool write_sobjs_as_vsf(MSemObjs* sos, QFile* vsf, int i_map, MTemplate* tmplt, MTemplate* tmplt_old, QProgressBar* pb)
{
    if (!sos || !vsf || !tmplt || !tmplt_old || !sos->count())
        return false;
    QMutexLocker lock(&mapstore_lock());
    const QString p1 = QStringLiteral("write_sobjs_as_vsf(MSemObjs *sos,QFile*vsf,int i_map,MTemplate *tmplt,MTemplate *tmplt_old,"
                                      "QProgressBar *pb) failes  with error : ");
    return writeChecked(*sos->list, sos, vsf, i_map, tmplt, tmplt_old, pb, {p1, QStringLiteral(" in map temlate with Id="), QString(), QStringLiteral("="), p1});
}

bool write_map_tmplt_objs_as_vsf(QFile* vsf, int i_map, MTemplate* tmplt, MTemplate* tmplt_old, QProgressBar* pb)
{
    if (!vsf || !tmplt || !tmplt_old)
        return false;
    QMutexLocker lock(&mapstore_lock());
    MSemObjs borrowed;
    {
        QSqlQuery q(currentDatabase());
        q.prepare(QStringLiteral("SELECT DISTINCT \"Sem_Id\" FROM \"Sem_Map\" WHERE \"Map_Id\"=? AND \"Template\"=? "
                                 "AND NOT COALESCE(\"Del\",false) ORDER BY \"Sem_Id\""));
        q.addBindValue(i_map);
        q.addBindValue(int(tmplt->number));
        QList<qint64> ids;
        if (q.exec())
            while (q.next())
                ids << q.value(0).toLongLong();
        for (qint64 id : ids)
            if (MSemObject* so = find_whole_so_by_id_only(id))
                borrowed.append(so);
    }
    if (!borrowed.count())
        return false;
    const QString pre = QStringLiteral("write_map_tmplt_objs_as_vsf(QFile*vsf,int i_map,MTemplate *tmplt,MTemplate *tmplt_old,QProgressBar*pb) ");
    return writeChecked(*borrowed.list, &borrowed, vsf, i_map, tmplt, tmplt_old, pb,
                        {pre + QStringLiteral("failes  with error : "), QStringLiteral(" in map temlate with Id ="),
                         pre + QStringLiteral("has failed  with error : "), QStringLiteral(" ="), pre + QStringLiteral("has failed  with error : ")});
}

bool write_unspecified_sobjs_as_vsf(MSemObjs* sos, QFile* vsf, QProgressBar* pb)
{
    if (!sos || !vsf || !sos->count())
        return false;
    vsf->seek(0);
    QTextStream out(vsf);
    out.setCodec(cp1251());
    writeHeader(out, sos->tmplt ? sos->tmplt->number : 0, sos->tmplt, false);
    writeObjects(out, *sos->list, false, pb);
    return true;
}

// ---- reading ----

namespace {

const QRegularExpression kObjectLine(QStringLiteral("^\\s*SemObject\\s+(-?\\d+)\\s*$"), QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kEntryLine(QStringLiteral("^\\s*(\\d+)\\.\\)\\s?(.*)$"), QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression kNumberLine(QStringLiteral("^\\s*-?\\d+\\s*$"));

quint8 typeOfText(const QString& typeText)
{
    const QString t = typeText.trimmed().toLower();
    if (t == QLatin1String("text"))
        return 1;
    if (t == QLatin1String("int") || t == QLatin1String("integer"))
        return 3;
    if (t == QLatin1String("smallint"))
        return 4;
    if (t == QLatin1String("double precision"))
        return 12;
    if (t == QLatin1String("bigint") || t == QLatin1String("longint"))
        return 13;
    if (t == QLatin1String("boolean"))
        return 14;
    return 0;
}

class VsfReader
{
public:
    VsfReader(QFile* f, QProgressBar* pb)
        : m_in((f->seek(0), f))
        , m_file(f->fileName())
        , m_progress(pb, pb ? int(qMin<qint64>(countLines(f), INT_MAX)) : 0)
    {
    }

    // The header: the file's template from its number and field lines.
    bool header()
    {
        QString line;
        while (m_in.next(&line)) {
            const QString u = line.toUpper();
            if (u.contains(QString::fromUtf8("НОМЕР ШАБЛОНА"))) {
                m_tmplt.reset(new MTemplate);
                m_tmplt->number = quint16(line.section(QLatin1Char(':'), 1).trimmed().toInt());
            } else if (u.contains(QString::fromUtf8("КОЛИЧЕСТВО ПОЛЕЙ"))) {
                const int n = line.section(QLatin1Char(':'), 1).trimmed().toInt();
                if (!m_tmplt)
                    m_tmplt.reset(new MTemplate);
                for (int i = 0; i < n && !m_in.atEnd(); ++i) {
                    const QString f = m_in.take().trimmed();
                    const int b = f.indexOf(QLatin1Char(' '));
                    const int e = f.lastIndexOf(QLatin1Char(' '));
                    auto* field = new MTemplateField;
                    field->fieldNo = quint16(f.left(b).toInt());
                    field->name = b >= 0 && e > b ? f.mid(b + 1, e - b - 1) : QString();
                    field->valueType = quint8((e > b ? f.mid(e + 1) : f.mid(b + 1)).trimmed().toInt());
                    field->key = GenerateNO();
                    m_tmplt->addField(field);
                }
            } else if (u.contains(QString::fromUtf8("ОБЪЕКТЫ"))) {
                return true;
            }
            m_progress.step(int(m_in.lines()));
        }
        return false;
    }

    // The next structure line (object or entry), skipping others; false at the end.
    bool nextStructure(QString* line)
    {
        if (!m_pushed.isNull()) {
            *line = m_pushed;
            m_pushed = QString();
            return true;
        }
        while (m_in.next(line)) {
            m_progress.step(int(m_in.lines()));
            if (kObjectLine.match(*line).hasMatch() || kEntryLine.match(*line).hasMatch())
                return true;
            ++m_skipped;
        }
        return false;
    }

    // Exactly `count` bare-number lines; a structure line ends them early (logged, kept).
    QList<qint64> numbers(qint64 count, int entryField)
    {
        QList<qint64> out;
        QString line;
        for (qint64 i = 0; i < count; ++i) {
            if (!m_in.next(&line))
                break;
            m_progress.step(int(m_in.lines()));
            if (!kNumberLine.match(line).hasMatch()) {
                if (kObjectLine.match(line).hasMatch() || kEntryLine.match(line).hasMatch())
                    m_pushed = line;
                make_log_record(QStringLiteral("VSF ") + m_file + QStringLiteral(": field %1 announces %2 values, %3 found before line %4.")
                                    .arg(entryField)
                                    .arg(count)
                                    .arg(i)
                                    .arg(m_in.lines()));
                break;
            }
            out << line.trimmed().toLongLong();
        }
        return out;
    }

    LineReader m_in;
    QString m_file;
    Progress m_progress;
    std::unique_ptr<MTemplate> m_tmplt;
    QString m_pushed;
    int m_skipped = 0;
};

// A value of the type from its entry: text as it stands, numbers from their count lines (a count
// without value lines is the single form of older files: the number itself).
MSem* readValue(VsfReader& r, int field, quint8 type, const QString& valueText)
{
    auto* s = new MSem;
    s->field = quint16(field);
    s->type = type;
    if (type == 1) {
        s->setData(to1251(valueText));
        return s;
    }
    bool ok = false;
    const qint64 count = valueText.trimmed().toLongLong(&ok);
    QList<qint64> values;
    if (ok && count > 0) {
        values = r.numbers(count, field);
        if (values.isEmpty())
            values << count;
    }
    QByteArray d;
    for (qint64 v : values) {
        switch (type) {
        case 3: {
            const qint32 x = qint32(v);
            d.append(reinterpret_cast<const char*>(&x), 4);
            break;
        }
        case 4: {
            // Written unsigned: 32768..65535 are the negative values.
            const qint16 x = qint16(v >= 32768 && v <= 65535 ? v - 65536 : v);
            d.append(reinterpret_cast<const char*>(&x), 2);
            break;
        }
        case 13:
            d.append(reinterpret_cast<const char*>(&v), 8);
            break;
        case 12: {
            const double x = double(v);
            d = QByteArray(reinterpret_cast<const char*>(&x), 8);
            break;
        }
        case 14:
            d = QByteArray(1, v ? 1 : 0);
            break;
        default:
            break;
        }
        if (d.size() > 0xFFFF - 8) {
            make_log_record(QStringLiteral("VSF: the values of field %1 pass the 16-bit length; the rest is dropped.").arg(field));
            break;
        }
    }
    s->setData(d);
    return s;
}

enum class Role { Value, MapNumber, GraphLinks, Link };

// Reads the objects; `fieldOf` gives an entry's field (or null) and its role.
MSemObjs* readObjects(VsfReader& r, int templateNo, int linkFrom, const std::function<MTemplateField*(int, Role*, quint8*)>& fieldOf)
{
    MSemObjs* result = nullptr;
    std::unique_ptr<MSemObject> dropped;
    MSemObject* cur = nullptr;
    QString line;
    while (r.nextStructure(&line)) {
        const QRegularExpressionMatch om = kObjectLine.match(line);
        if (om.hasMatch()) {
            if (!result)
                result = new MSemObjs;
            dropped.reset();
            auto* so = new MSemObject;
            so->Sem_Id = om.captured(1).toLongLong();
            so->templateNo = quint16(templateNo);
            if (so->Sem_Id) {
                result->append(so);
            } else {
                dropped.reset(so);
            }
            cur = so;
            continue;
        }
        const QRegularExpressionMatch em = kEntryLine.match(line);
        const int num = em.captured(1).toInt();
        const QString text = em.captured(2);
        Role role = Role::Value;
        quint8 type = 0;
        MTemplateField* f = fieldOf(num, &role, &type);
        if (!cur || !f) {
            // Unknown entries and entries before any object: their count lines are skipped.
            make_log_record(QStringLiteral("VSF ") + r.m_file + QStringLiteral(": entry of field %1 at line %2 skipped.").arg(num).arg(r.m_in.lines()));
            continue;
        }
        if (role == Role::MapNumber || role == Role::GraphLinks || role == Role::Link) {
            bool ok = false;
            const qint64 count = text.trimmed().toLongLong(&ok);
            QList<qint64> v = ok && count > 0 ? r.numbers(count, num) : QList<qint64>();
            if (ok && count > 0 && v.isEmpty())
                v << count;
            if (role == Role::MapNumber) {
                if (!v.isEmpty())
                    cur->map = qint32(v.last());
            } else if (role == Role::GraphLinks) {
                if (!result->semGraph)
                    result->semGraph = new QMultiMap<qint64, qint64>;
                for (qint64 g : v)
                    result->semGraph->insert(cur->Sem_Id, g);
            } else {
                MSemLinks* rec = result->find_sem_links(linkFrom, f->linkedTemplate);
                if (!rec) {
                    rec = new MSemLinks;
                    rec->from = linkFrom;
                    rec->to = f->linkedTemplate;
                    if (!result->links)
                        result->links = new QList<MSemLinks*>;
                    result->links->append(rec);
                }
                for (qint64 t : v)
                    rec->links.insert(cur->Sem_Id, t);
            }
            continue;
        }
        if (!type)
            type = f->valueType ? f->valueType : typeOfText(f->typeText);
        if (!type)
            type = 1;
        MSem* s = readValue(r, num, type, text);
        if (!cur->sems)
            cur->sems = new QList<MSem*>;
        cur->sems->append(s);
    }
    return result;
}

Role roleByName(const QString& name)
{
    if (name.contains(kMapNo) || name.contains(kMapNo_))
        return Role::MapNumber;
    if (name.contains(kGraphLinks) || name.contains(kGraphLinks_))
        return Role::GraphLinks;
    return Role::Value;
}

} // namespace

MSemObjs* read_vsf(QFile* vsf, MTemplates* base, MTemplates* old, QTextStream* stream, bool check, QProgressBar* pb)
{
    const LostLettersReport lostLetters("read_vsf");
    if (!vsf || !base)
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    VsfReader r(vsf, pb);
    r.header();
    if (!r.m_tmplt)
        return nullptr;
    MTemplate* file = r.m_tmplt.get();
    const QString name = vsf->fileName();
    const QString err = QStringLiteral(" Error while reading vsf ");
    MTemplate* db = base->FindTemplateByNum(file->number);
    if (!db) {
        make_log_record(err + name + QStringLiteral(". There's no such template Id=") + QString::number(file->number)
                        + QStringLiteral("in the map. Create one or renumber the template file you're pouring in.") + QStringLiteral(". The file was skipped."));
        return nullptr;
    }
    MTemplate* oldT = nullptr;
    if (old) {
        oldT = old->FindTemplateByNum(file->number);
        if (!oldT) {
            make_log_record(err + name + QStringLiteral(". There's no such template Id=") + QString::number(file->number)
                            + QStringLiteral(" in old templates file you've chosen.") + QStringLiteral(". The file was skipped."));
            return nullptr;
        }
        read_template_fields_postgres(db);
        if (check && file->fields)
            for (MTemplateField* F : *file->fields) {
                MTemplateField* of = oldT->FindTmpltFldByNum(F->fieldNo);
                if (!of) {
                    make_log_record(err + name + QStringLiteral(". There's no such template field Num=") + QString::number(F->fieldNo)
                                    + QStringLiteral(" in old templates file template with Id=") + QString::number(db->number)
                                    + QStringLiteral(". The file was skipped."));
                    return nullptr;
                }
                if (of->kind == 1 && of->name != kMapNo) {
                    MTemplateField* df = db->FindTmpltFldByNum(F->fieldNo);
                    if (!df) {
                        make_log_record(err + name + QStringLiteral("There's no such template field Num=") + QString::number(F->fieldNo)
                                        + QStringLiteral(" in map's temlplate with Id=") + QString::number(db->number)
                                        + QStringLiteral(". The file was skipped."));
                        return nullptr;
                    }
                    if (df->name != F->name) {
                        const bool ok = ask(F->name, df->name);
                        const QString text = tr("The names of fields ") + df->name + tr(" of the map and ") + F->name
                                             + tr(" of the vsf file don't match ! Field number of the both templates is ")
                                             + QString::number(F->fieldNo) + tr(" and temlplate number is Id=") + QString::number(db->number);
                        if (stream && !ok) {
                            make_log_record(err + name + text + QStringLiteral(". The file was skipped."));
                            return nullptr;
                        }
                        if (!stream) {
                            if (!ok)
                                make_log_record(text);
                            return nullptr;
                        }
                    }
                }
                if (F->name != of->name && !ask(F->name, of->name)) {
                    make_log_record(tr(" Error while reading vsf ") + name + tr("The names of fields of old template in Sema file ") + of->name
                                    + tr(" and of local template of vsf file ") + F->name + tr(" don't match ! Field numbers are ")
                                    + QString::number(F->fieldNo) + tr(". Templates' Id=") + QString::number(db->number)
                                    + QStringLiteral(". The file was skipped."));
                    return nullptr;
                }
            }
    }
    MTemplate* fields = oldT ? oldT : file;
    auto fieldOf = [&](int num, Role* role, quint8* type) -> MTemplateField* {
        MTemplateField* f = fields->FindTmpltFldByNum(num);
        MTemplateField* ff = file->FindTmpltFldByNum(num);
        if (!f)
            f = ff; // a number the old template lacks: the file's own block tells what it is
        if (!f)
            return nullptr;
        *role = roleByName(f->name);
        if (*role == Role::Value && oldT && f->kind == 2)
            *role = Role::Link;
        // The value type the file declares wins: it is how the values were written.
        if (ff && ff->valueType)
            *type = ff->valueType;
        return f;
    };
    return readObjects(r, db->number, oldT ? oldT->number : db->number, fieldOf);
}

MSemObjs* read_unspecified_vsf(QFile* vsf, QProgressBar* pb)
{
    const LostLettersReport lostLetters("read_unspecified_vsf");
    if (!vsf)
        return nullptr;
    VsfReader r(vsf, pb);
    r.header();
    if (!r.m_tmplt)
        r.m_tmplt.reset(new MTemplate);
    MTemplate* file = r.m_tmplt.get();
    auto fieldOf = [&](int num, Role* role, quint8*) -> MTemplateField* {
        MTemplateField* f = file->FindTmpltFldByNum(num);
        if (f)
            *role = roleByName(f->name);
        return f;
    };
    MSemObjs* result = readObjects(r, file->number, file->number, fieldOf);
    if (result)
        result->tmplt = r.m_tmplt.release();
    return result;
}

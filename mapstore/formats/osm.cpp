// The OpenStreetMap model, its DOM import, the converters of ways to graphic objects and the table
// "OSM" of imported identities.

#include "mapstore/formats/osm.h"

#include "mapstore/formats/formatio.h"
#include "mapstore/mapdb.h"
#include "mapstore/progress.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTextCodec>
#include <QTextStream>

#include <memory>

using namespace mapformats;

// ---- objects ----

QString M_OSM_object::get_attr(QString name, int* code) const
{
    // code is written without a null check and gets 1 when the attribute exists and -1 when it
    // doesn't. It tells a missing attribute from one whose text is empty, as both return an empty
    // string.
    auto it = attrs.constFind(name);
    *code = it == attrs.constEnd() ? -1 : 1;
    return it == attrs.constEnd() ? QString() : *it;
}

QString M_OSM_object::get_tag(QString key, int* code) const
{
    // Same contract as get_attr, but for tags.
    auto it = tags.constFind(key);
    *code = it == tags.constEnd() ? -1 : 1;
    return it == tags.constEnd() ? QString() : *it;
}

int* M_OSM_object::get_points(const M_OSM_Index& index, const M_OSM_Nodes& nodes, int* count) const
{
    // Builds x, y pairs in reference order from the references of type 1 (nodes). The caller owns
    // the array and must free it with delete[]. A way without node references gives a non-null
    // array of length 0 and count 0, whereas a failure gives null and count -1.
    QVector<int> seq;
    seq.reserve(refs.size() * 2);
    for (const M_OSM_reference& r : refs) {
        if (r.type != 1)
            continue;
        auto it = index.constFind(r.ref_id);
        qint32 x, y;
        // The index value is checked against the node list before position is called, because
        // position reads the record without a range check. One unresolved node gives up the whole
        // way, so a line is never returned with a gap in it.
        if (it == index.constEnd() || *it < 0 || *it >= nodes.size() || !nodes.position(*it, &x, &y)) {
            *count = -1;
            return nullptr;
        }
        seq << x << y;
    }
    int* out = new int[seq.size()];
    std::copy(seq.constBegin(), seq.constEnd(), out);
    *count = seq.size() / 2;
    return out;
}

bool M_OSM_object::contains_ways(const M_OSM_Index& ids) const
{
    // Reference types are 1 for a node, 2 for a way and 3 for a relation. The type is tested along
    // with the id, because OpenStreetMap numbers the three kinds separately and a node may carry
    // the same number as a way.
    for (const M_OSM_reference& r : refs)
        if (r.type == 2 && ids.contains(r.ref_id))
            return true;
    return false;
}

bool M_OSM_object::contains_nodes(const M_OSM_Index& ids) const
{
    for (const M_OSM_reference& r : refs)
        if (r.type == 1 && ids.contains(r.ref_id))
            return true;
    return false;
}

QList<qint64> M_OSM_object::get_absent_nodes(const M_OSM_Index& ids) const
{
    // Keeps reference order, and a node referenced twice is listed twice, as in a closed way whose
    // first and last node is absent.
    QList<qint64> out;
    for (const M_OSM_reference& r : refs)
        if (r.type == 1 && !ids.contains(r.ref_id))
            out << r.ref_id;
    return out;
}

// ---- time stamps ----

namespace {

// Days since 1970-01-01 of a civil date, and back.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year, so it shifts no later month.
    y -= m <= 2;
    // Division in C++ rounds toward zero, so negative years are moved down first to get the floor.
    // Year -1 then falls in era -1 rather than era 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Months are renumbered from March as 0 to February as 11, and (153 * month + 2) / 5 gives the
    // days before each. The unsigned sum with -3 wraps round to the right value for March and
    // later.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. That date counts
    // as year 1969: era 4, year 369 of it, day 306, so doe is 135080 and 584388 + 135080 - 719468
    // = 0.
    return era * 146097 + qint64(doe) - 719468;
}

// Runs the steps of daysFromCivil backwards. For z = 0 it gets era 4, doe 135080, yoe 369, doy 306
// and mp 10, which is 1 January; the last line adds 1 to the year for January and February and
// gives 1970.
void civilFromDays(qint64 z, qint64* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365: one for each 1460 days, with the century
    // days put back and the last day of the era held in its final year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = qint64(yoe) + era * 400 + (*m <= 2);
}

} // namespace

bool osm_time_from_text(const QString& t, qint64* seconds)
{
    // yyyy-MM-ddThh:mm:ssZ
    if (t.size() != 20 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-') || t[10] != QLatin1Char('T') || t[13] != QLatin1Char(':')
        || t[16] != QLatin1Char(':') || t[19] != QLatin1Char('Z'))
        return false;
    // Reads exactly len ASCII digits. Signs, blanks and other digits are refused, which toInt
    // could let through in part. The length test above keeps the indexes inside the text.
    auto n = [&](int from, int len, int* out) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            const ushort c = t[i].unicode();
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!n(0, 4, &y) || !n(5, 2, &mo) || !n(8, 2, &d) || !n(11, 2, &h) || !n(14, 2, &mi) || !n(17, 2, &s))
        return false;
    // Second 60 is refused, so a leap second stays text in the caller's extra attributes. seconds
    // is written just on success.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return false;
    // Only texts that come back the same are held as numbers (no 31 February).
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year through the rule of 400 and 1900 is not, so 2000-02-29 passes and
    // 1900-02-29 is refused.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > monthDays[mo - 1] + (mo == 2 && leap))
        return false;
    *seconds = daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

QString osm_time_text(qint64 seconds)
{
    // The inverse of osm_time_from_text. at() relies on the two giving back the same text.
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    // The remainder of a negative number is negative in C++. For -1, days is 0 and rest -1; the
    // step makes them -1 and 86399, which prints 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    qint64 y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    char buf[32];
    qsnprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d, int(rest / 3600), int(rest / 60 % 60),
              int(rest % 60));
    return QString::fromLatin1(buf);
}

// ---- compact nodes ----

quint32 M_OSM_Nodes::intern(const QString& s)
{
    // Each distinct string is stored once and named by its position in m_strings. Entries are not
    // removed singly, so an id stays valid until clear().
    auto it = m_stringIds.constFind(s);
    if (it != m_stringIds.constEnd())
        return *it;
    const quint32 id = quint32(m_strings.size());
    m_strings.append(s);
    m_stringIds.insert(s, id);
    return id;
}

void M_OSM_Nodes::clear()
{
    // The five containers refer to one another by position, so they must be emptied together.
    // String ids and node indexes taken before this call mean nothing after it.
    m_nodes.clear();
    m_tags.clear();
    m_strings.clear();
    m_stringIds.clear();
    m_extra.clear();
}

void M_OSM_Nodes::appendRecord(Record r, const QVector<QPair<QString, QString>>& tags, const QMap<QString, QString>& extra)
{
    // Sets tagsBegin and tagCount itself, whatever the caller put there: a node's tags are one
    // unbroken run in m_tags. The count has 16 bits, hence the limit of 65535.
    r.tagsBegin = quint32(m_tags.size());
    r.tagCount = quint16(qMin(tags.size(), 0xFFFF));
    for (int i = 0; i < r.tagCount; ++i)
        m_tags.append(qMakePair(intern(tags[i].first), intern(tags[i].second)));
    if (!extra.isEmpty()) {
        r.has |= Extra;
        // The key is the index the node is about to get, so this must come before the append to
        // m_nodes. The other way round, the extras would belong to the next node.
        m_extra.insert(m_nodes.size(), extra);
    }
    m_nodes.append(r);
}

namespace {

// A decimal text held as a number only when it comes back the same.
bool canonical(const QString& text, qint64* v)
{
    // "42" and "-7" pass, while "007", "+5" and "-0" don't, because they would be printed
    // differently. Callers keep such texts as they are, so nothing changes between append and at.
    bool ok = false;
    *v = text.toLongLong(&ok, 10);
    return ok && QString::number(*v) == text;
}

} // namespace

// Packs an object into a record. An attribute takes its numeric field just when at() can print the
// same text from it; otherwise it goes into extra under its own name. The bits in has tell an
// absent attribute from one that is zero. References are not kept.
void M_OSM_Nodes::append(const M_OSM_object& o)
{
    Record r;
    QMap<QString, QString> extra;
    QVector<QPair<QString, QString>> tags;
    for (auto it = o.tags.constBegin(); it != o.tags.constEnd(); ++it)
        tags.append(qMakePair(it.key(), it.value()));
    for (auto it = o.attrs.constBegin(); it != o.attrs.constEnd(); ++it) {
        const QString& k = it.key();
        const QString& v = it.value();
        qint64 n = 0;
        if (k == QLatin1String("id") && canonical(v, &n)) {
            r.id = n;
            r.has |= Id;
        } else if (k == QLatin1String("lat") && canonical(v, &n) && n == qint32(n)) {
            r.lat = qint32(n);
            r.has |= Lat;
        } else if (k == QLatin1String("lon") && canonical(v, &n) && n == qint32(n)) {
            r.lon = qint32(n);
            r.has |= Lon;
        } else if (k == QLatin1String("uid") && canonical(v, &n)) {
            r.uid = n;
            r.has |= Uid;
        } else if (k == QLatin1String("changeset") && canonical(v, &n)) {
            r.changeset = n;
            r.has |= Changeset;
        } else if (k == QLatin1String("version") && canonical(v, &n) && n >= 0 && n <= 0xFFFFFFFFLL) {
            r.version = quint32(n);
            r.has |= Version;
        } else if (k == QLatin1String("timestamp") && osm_time_from_text(v, &n)) {
            r.time = n;
            r.has |= Time;
        } else if (k == QLatin1String("user")) {
            r.user = intern(v);
            r.has |= User;
        } else if (k == QLatin1String("visible") && (v == QLatin1String("true") || v == QLatin1String("false"))) {
            // Two bits for three states: Visible says the attribute is there, VisibleTrue gives
            // its value. Other texts, such as "1", go to extra.
            r.has |= Visible | (v == QLatin1String("true") ? VisibleTrue : 0);
        } else {
            extra.insert(k, v);
        }
    }
    appendRecord(r, tags, extra);
}

M_OSM_object M_OSM_Nodes::at(int i) const
{
    // Rebuilds a new object on each call, so changing the result doesn't change the stored node. i
    // must be a valid index.
    M_OSM_object o;
    o.type = 1;
    const Record& r = m_nodes[i];
    if (r.has & Id)
        o.attrs.insert(QStringLiteral("id"), QString::number(r.id));
    if (r.has & Lat)
        o.attrs.insert(QStringLiteral("lat"), QString::number(r.lat));
    if (r.has & Lon)
        o.attrs.insert(QStringLiteral("lon"), QString::number(r.lon));
    if (r.has & Uid)
        o.attrs.insert(QStringLiteral("uid"), QString::number(r.uid));
    if (r.has & Changeset)
        o.attrs.insert(QStringLiteral("changeset"), QString::number(r.changeset));
    if (r.has & Version)
        o.attrs.insert(QStringLiteral("version"), QString::number(r.version));
    if (r.has & Time)
        o.attrs.insert(QStringLiteral("timestamp"), osm_time_text(r.time));
    if (r.has & User)
        o.attrs.insert(QStringLiteral("user"), m_strings[int(r.user)]);
    if (r.has & Visible)
        o.attrs.insert(QStringLiteral("visible"), (r.has & VisibleTrue) ? QStringLiteral("true") : QStringLiteral("false"));
    if (r.has & Extra) {
        const QMap<QString, QString> extra = m_extra.value(i);
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            o.attrs.insert(it.key(), it.value());
    }
    for (quint32 t = r.tagsBegin; t < r.tagsBegin + r.tagCount; ++t)
        o.tags.insert(m_strings[int(m_tags[int(t)].first)], m_strings[int(m_tags[int(t)].second)]);
    return o;
}

bool M_OSM_Nodes::position(int i, qint32* x, qint32* y) const
{
    // Reads the coordinates without building the whole object, as get_points needs them for each
    // node of a way. x is the longitude and y the latitude. i is not checked.
    const Record& r = m_nodes[i];
    auto text = [&](const char* name, bool* has) {
        const QMap<QString, QString> extra = m_extra.value(i);
        auto it = extra.constFind(QLatin1String(name));
        *has = it != extra.constEnd();
        return *has ? it->toInt() : 0;
    };
    // The flags are needed because 0 is a real coordinate. An axis comes from the record, or else
    // from the extra attributes, and false is returned if either axis is in neither place.
    bool hx = true, hy = true;
    *x = (r.has & Lon) ? r.lon : ((r.has & Extra) ? text("lon", &hx) : (hx = false, 0));
    *y = (r.has & Lat) ? r.lat : ((r.has & Extra) ? text("lat", &hy) : (hy = false, 0));
    return hx && hy;
}

// ---- the map ----

namespace {

// Appends through add and keeps the index in step. An empty list starts a new index. A list that
// already holds entries without an index gets the new one without indexing it, since an index over
// just the last part would look complete.
template <typename List, typename Add>
void addIndexed(List& list, M_OSM_Index& index, bool& indexed, qint64 id, Add add)
{
    if (list.isEmpty()) {
        index.clear();
        indexed = true;
    } else if (!indexed) {
        add();
        return;
    }
    // The position is taken before add() runs, when the size is still the index the new entry will
    // get: with three entries the new one is 3.
    index.insert(id, list.size());
    add();
}

} // namespace

void M_OSM_Map::add_node(M_OSM_object object)
{
    int code;
    // An object of another type, or one without an id attribute, is dropped without a message.
    // add_way and add_rel do the same for their own types.
    if (object.type != 1)
        return;
    const QString id = object.get_id_attr(&code);
    if (code != 1)
        return;
    addIndexed(nodes, node_index, nodes_indexed, id.toLongLong(), [&] { nodes.append(object); });
}

void M_OSM_Map::add_node_record(const M_OSM_Nodes::Record& r, const QVector<QPair<QString, QString>>& tags,
                                const QMap<QString, QString>& extra)
{
    // Takes a record that is already packed, so the type and id tests of add_node don't apply: the
    // caller must have filled r.id, which becomes the index key.
    addIndexed(nodes, node_index, nodes_indexed, r.id, [&] { nodes.appendRecord(r, tags, extra); });
}

void M_OSM_Map::add_way(M_OSM_object object)
{
    int code;
    if (object.type != 2)
        return;
    const QString id = object.get_id_attr(&code);
    if (code != 1)
        return;
    addIndexed(ways, way_index, ways_indexed, id.toLongLong(), [&] { ways.append(object); });
}

void M_OSM_Map::add_rel(M_OSM_object object)
{
    int code;
    if (object.type != 3)
        return;
    const QString id = object.get_id_attr(&code);
    if (code != 1)
        return;
    addIndexed(relations, relation_index, relations_indexed, id.toLongLong(), [&] { relations.append(object); });
}

QString M_OSM_Map::shared(const QString& s)
{
    // Returns the copy stored first. QString shares its buffer between copies, so a tag key
    // repeated over thousands of objects takes memory once. The texts are held as long as m_texts
    // keeps them.
    auto it = m_texts.constFind(s);
    if (it != m_texts.constEnd())
        return *it;
    m_texts.insert(s, s);
    return s;
}

// ---- DOM import ----

namespace {

void pump(QLabel* label, QProgressBar* bar)
{
    // Does nothing without a widget or an application object, so the import also runs outside a
    // GUI. Otherwise pending events are handled here, and user actions can run in the middle of an
    // import.
    if ((label || bar) && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Degrees text as 1e-7 degree integer text; "0" when it is not a number in range.
QString unitsText(const QString& degrees)
{
    // "55.5" becomes "555000000". The limit of a qint32 lies near 214.7 degrees, so longitudes up
    // to 180 fit.
    qint32 v = 0;
    if (!degreesToUnits(degrees, &v))
        return QStringLiteral("0");
    return QString::number(v);
}

void domTags(M_OSM_Map* m, const QDomElement& e, M_OSM_object* o)
{
    const QDomNodeList tags = e.elementsByTagName(QStringLiteral("tag"));
    for (int i = 0; i < tags.size(); ++i) {
        const QDomElement t = tags.at(i).toElement();
        // Keys and values repeat a great deal between objects, so both go through shared().
        o->append_tag(m->shared(t.attribute(QStringLiteral("k"))), m->shared(t.attribute(QStringLiteral("v"))));
    }
}

// The attributes read for ways and relations; nodes have lat and lon besides.
const char* const kCommon[] = {"id", "user", "uid", "visible", "version", "changeset", "timestamp"};

} // namespace

void M_OSM_Map::get_osm_objects(QDomElement root, QLabel* label, QProgressBar* bar)
{
    // Adds to what the map already holds, since nothing is cleared first. Nodes, ways and
    // relations are read in three passes, each over the whole tree below root. Both label and bar
    // may be null.
    if (label) {
        label->setText(QStringLiteral("Getting nodes"));
        pump(label, bar);
    }
    const QDomNodeList nodeList = root.elementsByTagName(QStringLiteral("node"));
    if (bar) {
        // The bar covers the nodes alone and goes back to 0 after them; ways and relations don't
        // move it.
        bar->setMaximum(nodeList.size());
        bar->setValue(0);
    }
    for (int i = 0; i < nodeList.size(); ++i) {
        if (bar) {
            bar->setValue(i);
            pump(label, bar);
        }
        const QDomElement e = nodeList.at(i).toElement();
        M_OSM_object o;
        o.set_type_node();
        for (const char* a : {"id", "lat", "lon", "user", "uid", "visible", "version", "changeset", "timestamp"}) {
            const QString name = QLatin1String(a);
            const QString v = e.attribute(name);
            // Coordinates are turned into integer text before add_node, because the compact node
            // store takes just that form into its numeric fields.
            o.set_attr(name, name == QLatin1String("lat") || name == QLatin1String("lon") ? unitsText(v) : v);
        }
        domTags(this, e, &o);
        add_node(o);
    }
    if (bar) {
        bar->setValue(0);
        pump(label, bar);
    }
    const QDomNodeList wayList = root.elementsByTagName(QStringLiteral("way"));
    for (int i = 0; i < wayList.size(); ++i) {
        const QDomElement e = wayList.at(i).toElement();
        M_OSM_object o;
        o.set_type_way();
        for (const char* a : kCommon)
            o.set_attr(QLatin1String(a), shared(e.attribute(QLatin1String(a))));
        const QDomNodeList nds = e.elementsByTagName(QStringLiteral("nd"));
        // The references keep document order, which is the order of the points along the line. The
        // type is 1 because nd elements name nodes.
        for (int k = 0; k < nds.size(); ++k)
            o.append_ref(M_OSM_reference(1, nds.at(k).toElement().attribute(QStringLiteral("ref")).toLongLong(), 0));
        domTags(this, e, &o);
        add_way(o);
    }
    const QDomNodeList relList = root.elementsByTagName(QStringLiteral("relation"));
    for (int i = 0; i < relList.size(); ++i) {
        const QDomElement e = relList.at(i).toElement();
        M_OSM_object o;
        o.set_type_relation();
        for (const char* a : kCommon)
            o.set_attr(QLatin1String(a), shared(e.attribute(QLatin1String(a))));
        const QDomNodeList members = e.elementsByTagName(QStringLiteral("member"));
        for (int k = 0; k < members.size(); ++k) {
            const QDomElement m = members.at(k).toElement();
            const QString t = m.attribute(QStringLiteral("type"));
            const QString role = m.attribute(QStringLiteral("role"));
            // An unknown type or role is stored as 0 and the member is kept. The searches for
            // nodes and ways then pass over a member of type 0.
            const int type = t == QLatin1String("node") ? 1 : t == QLatin1String("way") ? 2 : t == QLatin1String("relation") ? 3 : 0;
            const int r = role == QLatin1String("outer") ? 1 : role == QLatin1String("inner") ? 2 : role == QLatin1String("admin_centre") ? 3 : 0;
            o.append_ref(M_OSM_reference(type, m.attribute(QStringLiteral("ref")).toLongLong(), r));
        }
        domTags(this, e, &o);
        add_rel(o);
    }
}

// ---- ways to graphic objects ----

namespace {

// Turns the ways chosen by take into graphic objects of the given layer and type. Returns null
// when no chosen way has two resolved points; otherwise the caller gets a new collection, which
// can still be empty if the later tests refuse each way.
MGraphObjects* convert(M_OSM_Map* m, const std::function<bool(const M_OSM_object&)>& take, int layer, int type)
{
    QList<qint64> ids;
    for (const M_OSM_object& w : m->ways)
        if (take(w))
            ids << w.attrs.value(QStringLiteral("id")).toLongLong();
    MGraphObjects* result = nullptr;
    for (qint64 id : ids) {
        // Ways are found again through way_index, so a way that was added without being indexed is
        // left out.
        auto it = m->way_index.constFind(id);
        if (it == m->way_index.constEnd())
            continue;
        const M_OSM_object& w = m->ways.at(*it);
        int count = 0;
        std::unique_ptr<int[]> pts(w.get_points(m->node_index, m->nodes, &count));
        // Covers a missing node too, where the count is -1 and the pointer null, as well as ways
        // with no point or a single one.
        if (count < 2)
            continue;
        if (!result) {
            result = new MGraphObjects;
            result->list = new QList<MGraphObject*>;
        }
        if (count > 65535) {
            make_log_record(QStringLiteral("OSM way %1 has %2 points, past the 16-bit point count; not converted.").arg(id).arg(count));
            continue;
        }
        int code;
        const QString stamp = w.get_attr(QStringLiteral("timestamp"), &code);
        // A way without a time stamp is left out, as osmTime below is made from it.
        if (code != 1)
            continue;
        auto* o = new MGraphObject;
        // A new number for now; check_osm_implanted replaces it when the way is already linked to
        // a stored object.
        o->Graph_Id = GenerateNO();
        o->layer = quint16(layer);
        o->type = quint8(type);
        o->parts = 1;
        o->setPoints(pts.get(), count);
        // Ids past 32 bits have no place in the link table: such objects carry no identity.
        bool ok = false;
        const qint64 osm = w.attrs.value(QStringLiteral("id")).toLongLong(&ok);
        // The cast comes back the same just for ids within 32 bits: 2000000000 is kept, while
        // 3000000000 gets kind '0' and id 0. hasIdentity then keeps the object out of the lookup
        // and the link table.
        if (ok && osm == qint32(osm)) {
            o->osmKind = 'w';
            o->osmId = qint32(osm);
        } else {
            o->osmKind = '0';
            o->osmId = 0;
        }
        o->osmTime = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd'T'hh:mm:ss'Z'"));
        result->list->append(o);
    }
    return result;
}

} // namespace

MGraphObjects* M_OSM_Map::get_by_tag_value(QString key, QString value, int layer, int type)
{
    // The lambda holds references to key and value, which is fine because convert uses it only
    // before it returns.
    return convert(this, [&](const M_OSM_object& w) { return w.contains(key, value); }, layer, type);
}

MGraphObjects* M_OSM_Map::get_roads()
{
    // Takes ways with a highway tag of whatever value. Type 4 is one that writeClause puts out as
    // a Pline.
    return convert(this, [](const M_OSM_object& w) { return w.tags.contains(QStringLiteral("highway")); }, 4398, 4);
}

MGraphObjects* M_OSM_Map::get_buildings()
{
    // The value must be exactly "yes", so building=house is not taken. Type 2 is written as a
    // Region by writeClause.
    return convert(this, [](const M_OSM_object& w) { return w.contains(QStringLiteral("building"), QStringLiteral("yes")); }, 2001, 2);
}

// ---- the table "OSM" ----

void create_osm_table()
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    // Leaves an existing table alone. The key over type and id is what ON CONFLICT in
    // write_osm_implanted relies on, and the 32-bit osm_id is the reason for the id limit in
    // convert. An error is just logged.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"OSM\"(\"osm_type\" char NOT NULL, \"osm_id\" int NOT NULL,"
                               "\"velt_graph_id\" bigint NOT NULL,CONSTRAINT \"OSM_pkey1\" PRIMARY KEY (\"osm_type\" , \"osm_id\"))")))
        make_log_record(QStringLiteral("create_osm() failes  with error : ") + q.lastError().text() + QStringLiteral(".\n"));
}

int osm_table_is_correct()
{
    // Looks for a table of this name and doesn't compare its columns. Gives 1 when found and -1
    // otherwise, also when the query fails.
    QMutexLocker lock(&mapstore_lock());
    QSqlQueryModel model;
    model.setQuery(QStringLiteral("select * from information_schema.tables WHERE \"table_name\"='OSM';"), currentDatabase());
    if (model.lastError().isValid())
        make_log_record(QStringLiteral("osm_table_is_correct() failed  with error : ") + model.lastError().text() + QStringLiteral(".\n"));
    return model.rowCount() > 0 ? 1 : -1;
}

int check_repair_osm_table()
{
    // create_osm_table reports nothing back, so success is seen by asking again. At most three
    // creations are tried, and the check after the loop judges the last one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (osm_table_is_correct() == 1)
            return 1;
        create_osm_table();
    }
    return osm_table_is_correct() == 1 ? 1 : -1;
}

namespace {

// The live link of an identity: the Graph_Id, or 0 when there is none.
qint64 liveLink(QSqlQuery& q, const MGraphObject* o, const QString& failure, bool* failed)
{
    // q must already be prepared with kLookup, and the two values go in the order of its
    // placeholders, type and then id. After an exec the binding starts again from the first
    // placeholder, so one prepared query serves many objects.
    q.addBindValue(QString(QChar::fromLatin1(o->osmKind)));
    q.addBindValue(o->osmId);
    *failed = !q.exec();
    if (*failed) {
        make_log_record(failure + q.lastError().text() + QStringLiteral(".\n"));
        return 0;
    }
    // 0 stands both for no link and for a failed query; failed tells them apart.
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The join with Obj_Page makes a link count just while its object exists and isn't marked deleted.
// NULL in Del is read as not deleted.
const QString kLookup = QStringLiteral("SELECT o.\"velt_graph_id\" FROM \"OSM\" o JOIN \"Obj_Page\" p ON o.\"velt_graph_id\"=p.\"Graph_Id\" "
                                       "WHERE o.\"osm_type\"=? AND o.\"osm_id\"=? AND NOT COALESCE(p.\"Del\",false) LIMIT 1");

// Both '0', set by convert for ids that don't fit, and a zero character mean that there is no
// identity.
bool hasIdentity(const MGraphObject* o)
{
    return o->osmKind != '0' && o->osmKind != '\0';
}

} // namespace

MGraphObjects* check_osm_implanted(MGraphObjects* gos, QProgressBar* pb)
{
    // Sets implanted on each object and returns those already stored, or null when there are none.
    // The new collection holds the same pointers as gos, so an object must not be deleted through
    // both.
    QMutexLocker lock(&mapstore_lock());
    const int n = gos ? gos->count() : 0;
    Progress progress(pb, n);
    if (!n)
        return nullptr;
    MGraphObjects* result = nullptr;
    QSqlQuery q(currentDatabase());
    q.prepare(kLookup);
    for (int i = 0; i < n; ++i) {
        progress.step(i);
        MGraphObject* o = gos->list->at(i);
        bool failed = false;
        const qint64 g = hasIdentity(o)
            ? liveLink(q, o, QStringLiteral("get_osm_links(MGraphObjects*gos) failed  with error : "), &failed)
            : 0;
        o->implanted = g != 0;
        if (!o->implanted)
            continue;
        // The object takes over the number of the stored one, so later steps address that object
        // rather than a new one.
        o->Graph_Id = g;
        if (!result) {
            result = new MGraphObjects;
            result->list = new QList<MGraphObject*>;
        }
        result->list->append(o);
    }
    return result;
}

MGraphObjects* MGraphObjects::get_osm_not_implanted(MGraphObjects* gos)
{
    // The counterpart of check_osm_implanted, which must have run on gos before so that the
    // implanted flags are set. It reads the argument, not this object's own list, and the result
    // again shares its pointers with gos.
    MGraphObjects* result = nullptr;
    if (!gos || !gos->list)
        return nullptr;
    for (MGraphObject* o : *gos->list) {
        if (o->implanted)
            continue;
        if (!result) {
            result = new MGraphObjects;
            result->list = new QList<MGraphObject*>;
        }
        result->list->append(o);
    }
    return result;
}

void write_osm_implanted(MGraphObjects* gos, QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    const int n = gos ? gos->count() : 0;
    Progress progress(pb, n);
    QSqlQuery q(currentDatabase());
    // One statement per link: a link to a deleted object is pointed at the new one.
    q.prepare(QStringLiteral("INSERT INTO \"OSM\"(\"osm_type\",\"osm_id\",\"velt_graph_id\") VALUES (?,?,?) "
                             "ON CONFLICT (\"osm_type\",\"osm_id\") DO UPDATE SET \"velt_graph_id\"=EXCLUDED.\"velt_graph_id\""));
    for (int i = 0; i < n; ++i) {
        progress.step(i);
        MGraphObject* o = gos->list->at(i);
        // Just objects marked implanted are linked, so the flag and the final Graph_Id must be set
        // before the call. Objects without an identity would all compete for the same key and are
        // passed over.
        if (!o->implanted || !hasIdentity(o))
            continue;
        q.addBindValue(QString(QChar::fromLatin1(o->osmKind)));
        q.addBindValue(o->osmId);
        q.addBindValue(o->Graph_Id);
        // A failure is logged and the loop goes on, so one bad link doesn't hold up the rest; the
        // caller isn't told.
        if (!q.exec())
            make_log_record(QStringLiteral("write_osm_implanted(MGraphObjects*gos,QProgressBar *pb) failed  with error : ") + q.lastError().text()
                            + QStringLiteral(".\n"));
    }
}

bool MGraphObjects::write_osm_links_to_file(QFile* file)
{
    // The file must have been opened by the caller and stays open. A missing list writes nothing
    // and still returns true.
    if (!file || !file->isOpen())
        return false;
    QTextStream out(file);
    if (list)
        for (MGraphObject* o : *list) {
            if (o->osmKind == '0')
                continue;
            // One line per object with four fields divided by tabs, such as 501, w, 42 and
            // 2020-01-01T00:00:00Z. The pattern is the one convert reads time stamps with, and an
            // invalid time leaves the last field empty.
            out << o->Graph_Id << '\t' << QChar::fromLatin1(o->osmKind) << '\t' << o->osmId << '\t'
                << (o->osmTime.isValid() ? o->osmTime.toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss'Z'")) : QString()) << '\n';
            out.flush();
        }
    return true;
}

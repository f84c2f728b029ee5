// Streaming readers of large OpenStreetMap files (one element a line): the nodes of a rectangle,
// the ways touching them with all their nodes, and the relations holding those ways. Lines are
// parsed as bytes; only the kept values are decoded.

#include "mapstore/formats/osm.h"

#include "mapstore/formats/formatio.h"
#include "mapstore/progress.h"

#include <QFile>
#include <QSet>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using namespace mapformats;

namespace {

constexpr int kChunk = 1 << 16;
constexpr int kMaxLine = 16 << 20;

// Lines of a device as byte views, read in large chunks.
class ChunkLines
{
public:
    explicit ChunkLines(QIODevice* d)
        : m_d(d)
    {
    }

    bool next(const char** p, int* n)
    {
        while (true) {
            const char* base = m_buf.constData();
            const int size = m_buf.size();
            const void* nl = m_pos < size ? std::memchr(base + m_pos, '\n', size_t(size - m_pos)) : nullptr;
            if (nl) {
                const int end = int(static_cast<const char*>(nl) - base);
                *p = base + m_pos;
                *n = end - m_pos;
                if (*n > 0 && (*p)[*n - 1] == '\r')
                    --*n;
                m_pos = end + 1;
                return true;
            }
            if (m_eof) {
                if (m_pos < size) {
                    *p = base + m_pos;
                    *n = size - m_pos;
                    if (*n > 0 && (*p)[*n - 1] == '\r')
                        --*n;
                    m_pos = size;
                    return true;
                }
                return false;
            }
            // Keep the open line and read more after it, into the same buffer.
            if (m_pos > 0) {
                std::memmove(m_buf.data(), m_buf.constData() + m_pos, size_t(size - m_pos));
                m_buf.resize(size - m_pos);
                m_pos = 0;
            }
            if (m_buf.size() > kMaxLine)
                m_buf.resize(0); // an overlong line is dropped
            const int have = m_buf.size();
            m_buf.resize(have + kChunk);
            const qint64 got = m_d->read(m_buf.data() + have, kChunk);
            m_buf.resize(have + int(qMax<qint64>(0, got)));
            if (got <= 0)
                m_eof = true;
        }
    }

private:
    QIODevice* m_d;
    QByteArray m_buf;
    int m_pos = 0;
    bool m_eof = false;
};

struct View
{
    const char* p = nullptr;
    int n = 0;
    // The first place of s (len >= 1) from `from` on, or the end. Lines are scanned several times
    // in each pass: memchr finds the candidates for the first byte fastest on these short needles.
    const char* find(const char* from, const char* s, int len) const
    {
        const char* end = p + n;
        while (end - from >= len) {
            const auto* at = static_cast<const char*>(std::memchr(from, s[0], size_t(end - from - len + 1)));
            if (!at)
                break;
            if (std::memcmp(at + 1, s + 1, size_t(len - 1)) == 0)
                return at;
            from = at + 1;
        }
        return end;
    }
    bool contains(const char* s, int len) const
    {
        return n >= len && find(p, s, len) != p + n;
    }
    // An element marker such as "<node": not followed by a name character.
    bool element(const char* s, int len) const
    {
        const char* end = p + n;
        for (const char* at = p; (at = find(at, s, len)) != end; ++at) {
            const char c = at + len < end ? at[len] : ' ';
            if (c == ' ' || c == '\t' || c == '>' || c == '/')
                return true;
        }
        return false;
    }
    View trimmed() const
    {
        View v = *this;
        while (v.n && (*v.p == ' ' || *v.p == '\t'))
            ++v.p, --v.n;
        while (v.n && (v.p[v.n - 1] == ' ' || v.p[v.n - 1] == '\t'))
            --v.n;
        return v;
    }
    bool endsWith(const char* s) const
    {
        const int len = int(qstrlen(s));
        return n >= len && std::memcmp(p + n - len, s, size_t(len)) == 0;
    }
};

#define MARK(s) s, int(sizeof(s) - 1)

void appendUtf8(QByteArray* out, uint cp)
{
    if (cp < 0x80) {
        out->append(char(cp));
    } else if (cp < 0x800) {
        out->append(char(0xC0 | (cp >> 6)));
        out->append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->append(char(0xE0 | (cp >> 12)));
        out->append(char(0x80 | ((cp >> 6) & 0x3F)));
        out->append(char(0x80 | (cp & 0x3F)));
    } else {
        out->append(char(0xF0 | (cp >> 18)));
        out->append(char(0x80 | ((cp >> 12) & 0x3F)));
        out->append(char(0x80 | ((cp >> 6) & 0x3F)));
        out->append(char(0x80 | (cp & 0x3F)));
    }
}

// The predefined and numeric character references; any other "&" stays as it is (document type
// entities are never expanded).
QByteArray decodeEntities(const char* p, int n)
{
    QByteArray out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (p[i] != '&') {
            out.append(p[i]);
            continue;
        }
        const char* semi = static_cast<const char*>(std::memchr(p + i, ';', size_t(qMin(n - i, 12))));
        if (!semi) {
            out.append('&');
            continue;
        }
        const QByteArray name(p + i + 1, int(semi - p) - i - 1);
        char c = 0;
        if (name == "amp")
            c = '&';
        else if (name == "lt")
            c = '<';
        else if (name == "gt")
            c = '>';
        else if (name == "quot")
            c = '"';
        else if (name == "apos")
            c = '\'';
        if (c) {
            out.append(c);
            i = int(semi - p);
            continue;
        }
        if (name.startsWith('#')) {
            bool ok = false;
            const uint cp = name.size() > 1 && (name[1] == 'x' || name[1] == 'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                appendUtf8(&out, cp);
                i = int(semi - p);
                continue;
            }
        }
        out.append('&');
    }
    return out;
}

// The raw value of an attribute in a start-tag line: 1 found, -1 empty line, -2 not there.
int rawAttr(View line, const char* name, int len, View* value)
{
    if (!line.n)
        return -1;
    const char* end = line.p + line.n;
    for (const char* at = line.p; (at = line.find(at, name, len)) != end; ++at) {
        if (at > line.p && !(at[-1] == ' ' || at[-1] == '\t'))
            continue; // inside another name: "id" in "uid"
        const char* q = at + len;
        while (q < end && (*q == ' ' || *q == '\t'))
            ++q;
        if (q >= end || *q != '=')
            continue;
        ++q;
        while (q < end && (*q == ' ' || *q == '\t'))
            ++q;
        if (q >= end || (*q != '"' && *q != '\''))
            continue;
        const char quote = *q++;
        const char* close = static_cast<const char*>(std::memchr(q, quote, size_t(end - q)));
        value->p = q;
        value->n = int((close ? close : end) - q);
        return 1;
    }
    return -2;
}

class Parser
{
public:
    explicit Parser(QIODevice* f)
        : m_lines(f)
    {
    }

    ChunkLines m_lines;
    QTextCodec* m_codec = nullptr; // null: UTF-8
    View m_line;
    qint64 m_read = 0;

    // Current public extracts carry no user, uid or changeset: such elements are read with an
    // empty user and 0 for the numbers, and the first one of a pass is logged with its line.
    void noteMissing(const char* name)
    {
        if (m_noted)
            return;
        m_noted = true;
        make_log_record(QStringLiteral("OSM import: element without \"%1\" at line %2; elements without user, uid or changeset "
                                       "are read with an empty user and 0.")
                            .arg(QLatin1String(name))
                            .arg(m_read));
    }
    bool m_noted = false;

    bool next()
    {
        if (!m_lines.next(&m_line.p, &m_line.n))
            return false;
        ++m_read;
        if (m_read == 1 && m_line.contains(MARK("<?xml"))) {
            View enc;
            if (rawAttr(m_line, MARK("encoding"), &enc) == 1) {
                const QByteArray name(enc.p, enc.n);
                if (name.toLower() != "utf-8" && name.toLower() != "utf8")
                    m_codec = QTextCodec::codecForName(name);
            }
        }
        return true;
    }

    QString text(View v) const
    {
        const bool amp = std::memchr(v.p, '&', size_t(v.n)) != nullptr;
        const QByteArray bytes = amp ? decodeEntities(v.p, v.n) : QByteArray::fromRawData(v.p, v.n);
        return m_codec ? m_codec->toUnicode(bytes) : QString::fromUtf8(bytes);
    }

    int attr(View line, const char* name, int len, QString* out) const
    {
        View v;
        const int code = rawAttr(line, name, len, &v);
        *out = code == 1 ? text(v) : QString();
        return code;
    }

    // A decimal number attribute: 1 found and a number, 0 found but not a number, else the code.
    int number(View line, const char* name, int len, qint64* out) const
    {
        View v;
        const int code = rawAttr(line, name, len, &v);
        if (code != 1)
            return code;
        bool ok = false;
        *out = QByteArray::fromRawData(v.p, v.n).toLongLong(&ok);
        return ok ? 1 : 0;
    }
};

struct Frame
{
    Frame(QIODevice* file, QProgressBar* bar, int* lines)
    {
        if (*lines < 0) {
            file->seek(0);
            *lines = int(qMin<qint64>(countLines(file), INT_MAX));
        }
        file->seek(0);
        if (bar)
            progress.reset(new Progress(bar, *lines));
    }
    void step(qint64 n)
    {
        if (progress)
            progress->step(int(qMin<qint64>(n, INT_MAX)));
    }
    std::unique_ptr<Progress> progress;
};

int checkFile(QIODevice* file)
{
    if (!file)
        return -1;
    if (!file->isOpen())
        return -2;
    return 1;
}

// Attributes shared by all kinds: -11 when the timestamp is missing.
int commonAttrs(Parser& p, View line, M_OSM_Map* m, M_OSM_object* o)
{
    QString v;
    p.attr(line, MARK("user"), &v); // empty when missing
    o->set_attr(QStringLiteral("user"), m->shared(v));
    if (p.attr(line, MARK("uid"), &v) != 1)
        v = QStringLiteral("0");
    o->set_attr(QStringLiteral("uid"), v);
    if (p.attr(line, MARK("visible"), &v) == 1)
        o->set_attr(QStringLiteral("visible"), m->shared(v));
    if (p.attr(line, MARK("version"), &v) == 1)
        o->set_attr(QStringLiteral("version"), v);
    if (p.attr(line, MARK("changeset"), &v) != 1)
        v = QStringLiteral("0");
    o->set_attr(QStringLiteral("changeset"), v);
    if (p.attr(line, MARK("timestamp"), &v) != 1)
        return -11;
    o->set_attr(QStringLiteral("timestamp"), v);
    return 1;
}

// The nodes pass of both node readers: `keep` decides by position and id.
int readNodes(M_OSM_Map* m, QIODevice* file, QProgressBar* bar, int* lines, const std::function<bool(qint32, qint32)>& inside,
              const QSet<qint64>* ids)
{
    const int check = checkFile(file);
    if (check != 1)
        return check;
    Frame frame(file, bar, lines);
    Parser p(file);
    qint64 counter = 0;
    int refused = 0;
    int result = 1;
    QVector<QPair<QString, QString>> tags;
    QMap<QString, QString> extra;
    while (p.next()) {
        frame.step(++counter);
        if (!p.m_line.element(MARK("<node")))
            continue;
        View line = p.m_line.trimmed();
        bool body = false;
        if (line.endsWith("/>")) {
            body = false;
        } else if (line.endsWith(">")) {
            body = true;
        } else {
            result = -3;
            break;
        }
        View lon, lat;
        if (rawAttr(line, MARK("lon"), &lon) != 1 || rawAttr(line, MARK("lat"), &lat) != 1) {
            result = -4;
            break;
        }
        qint32 x = 0, y = 0;
        const bool placed = decimalToScaled(lon.p, lon.n, 7, &x) && decimalToScaled(lat.p, lat.n, 7, &y);
        if (inside && (!placed || !inside(x, y))) {
            refused += !placed;
            continue; // its body lines are passed over by this loop
        }
        M_OSM_Nodes::Record r;
        extra.clear();
        tags.clear();
        QString idText;
        if (p.attr(line, MARK("id"), &idText) != 1) {
            result = -5;
            break;
        }
        qint64 id = idText.toLongLong();
        if (ids && !ids->contains(id))
            continue;
        if (!placed) {
            ++refused;
            continue;
        }
        r.id = id;
        if (QString::number(id) == idText)
            r.has |= M_OSM_Nodes::Id;
        else
            extra.insert(QStringLiteral("id"), idText);
        r.lat = y;
        r.lon = x;
        r.has |= M_OSM_Nodes::Lat | M_OSM_Nodes::Lon;
        QString v;
        if (p.attr(line, MARK("user"), &v) != 1)
            p.noteMissing("user");
        r.user = m->nodes.intern(v);
        r.has |= M_OSM_Nodes::User;
        qint64 n = 0;
        int code = p.number(line, MARK("uid"), &n);
        if (code < 0) {
            p.noteMissing("uid");
            n = 0;
            code = 1;
        }
        if (code == 1) {
            r.uid = n;
            r.has |= M_OSM_Nodes::Uid;
        } else {
            p.attr(line, MARK("uid"), &v);
            extra.insert(QStringLiteral("uid"), v);
        }
        if (p.attr(line, MARK("visible"), &v) == 1) {
            if (v == QLatin1String("true") || v == QLatin1String("false"))
                r.has |= M_OSM_Nodes::Visible | (v == QLatin1String("true") ? M_OSM_Nodes::VisibleTrue : 0);
            else
                extra.insert(QStringLiteral("visible"), v);
        }
        code = p.number(line, MARK("version"), &n);
        if (code == 1 && n >= 0 && n <= 0xFFFFFFFFLL) {
            r.version = quint32(n);
            r.has |= M_OSM_Nodes::Version;
        } else if (code >= 0) {
            p.attr(line, MARK("version"), &v);
            extra.insert(QStringLiteral("version"), v);
        }
        code = p.number(line, MARK("changeset"), &n);
        if (code < 0) {
            p.noteMissing("changeset");
            n = 0;
            code = 1;
        }
        if (code == 1) {
            r.changeset = n;
            r.has |= M_OSM_Nodes::Changeset;
        } else {
            p.attr(line, MARK("changeset"), &v);
            extra.insert(QStringLiteral("changeset"), v);
        }
        if (p.attr(line, MARK("timestamp"), &v) != 1) {
            result = -11;
            break;
        }
        if (osm_time_from_text(v, &n)) {
            r.time = n;
            r.has |= M_OSM_Nodes::Time;
        } else {
            extra.insert(QStringLiteral("timestamp"), v);
        }
        if (body) {
            bool closed = false;
            while (p.next()) {
                if (p.m_line.contains(MARK("</node>"))) {
                    closed = true;
                    break;
                }
                if (!p.m_line.element(MARK("<tag")))
                    continue;
                QString k, tv;
                if (p.attr(p.m_line, MARK("k"), &k) != 1)
                    return -12;
                if (p.attr(p.m_line, MARK("v"), &tv) != 1)
                    return -13;
                tags.append(qMakePair(k, tv));
            }
            if (!closed) {
                result = -14; // the file ends inside the node: it is dropped
                break;
            }
        }
        m->add_node_record(r, tags, extra);
    }
    if (refused)
        make_log_record(QStringLiteral("OSM import: %1 node(s) with coordinates that are not numbers or out of range skipped.").arg(refused));
    return result;
}

// -11 when a way or relation start line lacks its timestamp, else 1; a missing user, uid or
// changeset is noted.
int requiredAttrs(Parser& p, View line)
{
    View v;
    for (const char* name : {"user", "uid", "changeset"})
        if (rawAttr(line, name, int(std::strlen(name)), &v) != 1)
            p.noteMissing(name);
    if (rawAttr(line, MARK("timestamp"), &v) != 1)
        return -11;
    return 1;
}

// A way or relation with its body; -14 when the file ends inside it.
int readBody(Parser& p, M_OSM_Map* m, M_OSM_object* o, const char* close, int closeLen, bool members)
{
    while (p.next()) {
        if (p.m_line.contains(close, closeLen))
            return 1;
        if (!members && p.m_line.element(MARK("<nd"))) {
            qint64 ref = 0;
            p.number(p.m_line, MARK("ref"), &ref);
            o->refs.append(M_OSM_reference(1, ref, 0));
        } else if (members && p.m_line.element(MARK("<member"))) {
            qint64 ref = 0;
            p.number(p.m_line, MARK("ref"), &ref);
            QString t, role;
            p.attr(p.m_line, MARK("type"), &t);
            p.attr(p.m_line, MARK("role"), &role);
            const int type = t == QLatin1String("way") ? 2 : t == QLatin1String("node") ? 1 : t == QLatin1String("relation") ? 3 : 0;
            const int r = role == QLatin1String("inner") ? 2 : role == QLatin1String("outer") ? 1 : role == QLatin1String("admin_centre") ? 3 : 0;
            o->refs.append(M_OSM_reference(type, ref, r));
        } else if (p.m_line.element(MARK("<tag"))) {
            QString k, tv;
            p.attr(p.m_line, MARK("k"), &k);
            p.attr(p.m_line, MARK("v"), &tv);
            o->append_tag(m->shared(k), m->shared(tv));
        }
    }
    return -14;
}

} // namespace

QString get_attr(QString name, QString line, int* code)
{
    const QByteArray bytes = line.toUtf8();
    const QByteArray n = name.toUtf8();
    View v;
    *code = rawAttr(View{bytes.constData(), bytes.size()}, n.constData(), n.size(), &v);
    if (*code != 1)
        return QString();
    const bool amp = std::memchr(v.p, '&', size_t(v.n)) != nullptr;
    return QString::fromUtf8(amp ? decodeEntities(v.p, v.n) : QByteArray(v.p, v.n));
}

int M_OSM_Map::read_nodes_in_limits(QIODevice* file, int x1, int y1, int x2, int y2, QProgressBar* bar, int* lines)
{
    return readNodes(this, file, bar, lines, [&](qint32 x, qint32 y) { return point_belongs_to_rectangle(x, y, x1, y1, x2, y2); }, nullptr);
}

int M_OSM_Map::read_nodes_in_list(QIODevice* file, QList<qint64> ids, QProgressBar* bar, int* lines)
{
    const QSet<qint64> set(ids.begin(), ids.end());
    return readNodes(this, file, bar, lines, nullptr, &set);
}

int M_OSM_Map::read_ways_with_given_nodes(QIODevice* file, QProgressBar* bar, int* lines)
{
    const int check = checkFile(file);
    if (check != 1)
        return check;
    Frame frame(file, bar, lines);
    Parser p(file);
    QSet<qint64> missing;
    int result = 1;
    while (p.next()) {
        frame.step(p.m_read);
        if (!p.m_line.element(MARK("<way")))
            continue;
        const View line = p.m_line.trimmed();
        M_OSM_object o;
        o.set_type_way();
        QString id;
        const bool hasId = p.attr(line, MARK("id"), &id) == 1;
        const int attrs = hasId ? requiredAttrs(p, line) : 1;
        if (attrs != 1) {
            result = attrs;
            break;
        }
        // The start line may go once the body is read: keep its bytes.
        const QByteArray start(line.p, line.n);
        if (!line.endsWith("/>")) {
            const int body = readBody(p, this, &o, MARK("</way>"), false);
            if (body != 1) {
                result = body;
                break;
            }
        }
        if (!hasId || !o.contains_nodes(node_index))
            continue;
        o.set_attr(QStringLiteral("id"), id);
        commonAttrs(p, View{start.constData(), start.size()}, this, &o);
        for (qint64 n : o.get_absent_nodes(node_index))
            missing.insert(n);
        add_way(o);
    }
    if (result == 1 && !missing.isEmpty()) {
        QList<qint64> ids(missing.begin(), missing.end());
        std::sort(ids.begin(), ids.end());
        const int nested = read_nodes_in_list(file, ids, bar, lines);
        if (nested != 1)
            return nested;
    }
    return result;
}

int M_OSM_Map::read_rels_with_given_nodes_and_ways(QIODevice* file, QProgressBar* bar, int* lines)
{
    const int check = checkFile(file);
    if (check != 1)
        return check;
    Frame frame(file, bar, lines);
    Parser p(file);
    while (p.next()) {
        frame.step(p.m_read);
        if (!p.m_line.element(MARK("<relation")))
            continue;
        const View line = p.m_line.trimmed();
        M_OSM_object o;
        o.set_type_relation();
        QString id;
        const bool hasId = p.attr(line, MARK("id"), &id) == 1;
        const int attrs = hasId ? requiredAttrs(p, line) : 1;
        if (attrs != 1)
            return attrs;
        const QByteArray start(line.p, line.n);
        if (!line.endsWith("/>")) {
            const int body = readBody(p, this, &o, MARK("</relation>"), true);
            if (body != 1)
                return body;
        }
        if (!hasId || !o.contains_ways(way_index))
            continue;
        o.set_attr(QStringLiteral("id"), id);
        commonAttrs(p, View{start.constData(), start.size()}, this, &o);
        add_rel(o);
    }
    return 1;
}

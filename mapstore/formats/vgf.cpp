// VGF graph mediator files: graphic objects with their identity, text and colours, and the
// OpenStreetMap identities taken from an OSM link file beside them.

#include "mapstore/formats/formatio.h"
#include "mapstore/formats/mapformats.h"
#include "mapstore/progress.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextCodec>
#include <QTextStream>

#include <memory>

using namespace mapformats;

namespace {

QString deg(qint32 v)
{
    return QString::number(v / 10000000.0, 'g', 10);
}

QString xy(const MGraphObject* o, int i)
{
    return deg(o->points[2 * i]) + QLatin1Char(' ') + deg(o->points[2 * i + 1]);
}

void identity(QTextStream& out, const MGraphObject* o)
{
    out << o->layer << ' ' << o->Graph_Id << ' ' << o->map << '\n';
}

void parts(QTextStream& out, const MGraphObject* o)
{
    const QVector<int> sizes = o->partSizes();
    int first = 0;
    for (int n : sizes) {
        out << "  " << n << '\n';
        for (int i = first; i < first + n && i < o->pointCount; ++i)
            out << xy(o, i) << '\n';
        first += n;
    }
}

} // namespace

int MGraphObjects::write_as_velt_graph_mediator_file(QFile* file, MLayers* layers, int scale)
{
    if (!file || !list || !file->isOpen())
        return 0;
    if (layers)
        for (MGraphObject* o : *list) {
            MLayer* l = layers->GetLayerByNL(o->layer);
            if (!l || o->scale != scale)
                return 0;
            o->type = quint8(l->type & 0xFF);
        }
    QList<qint64> duplicates;
    QSet<qint64> seen;
    for (MGraphObject* o : *list) {
        if (seen.contains(o->Graph_Id))
            duplicates << o->Graph_Id;
        else
            seen.insert(o->Graph_Id);
    }
    QTextStream out(file);
    out.setCodec(cp1251());
    if (file->pos() == 0) {
        const QDateTime now = QDateTime::currentDateTime();
        out << QString::fromUtf8("Дата создания : ") << now.toString(QStringLiteral("dd.MM.yyyy")) << '\n';
        out << QString::fromUtf8("Время создания : ") << now.toString(QStringLiteral("hh:mm:ss")) << '\n';
        out << QString::fromUtf8("Масштаб : ") << scale << '\n';
    }
    if (!duplicates.isEmpty()) {
        out << "Duplicates quantity " << duplicates.size() << '\n';
        for (qint64 id : duplicates)
            out << id << '\n';
    }
    for (MGraphObject* o : *list) {
        const bool pts = o->points && o->pointCount;
        switch (o->type) {
        case 2: {
            const int k = pts ? o->partSizes().size() : 0;
            out << "Region " << k << '\n';
            identity(out, o);
            if (k)
                parts(out, o);
            break;
        }
        case 1:
        case 4:
        case 15: {
            const QVector<int> sizes = o->partSizes();
            if (sizes.size() <= 1) {
                out << "Pline " << (pts ? o->pointCount : 0) << '\n';
                identity(out, o);
                for (int i = 0; pts && i < o->pointCount; ++i)
                    out << xy(o, i) << '\n';
            } else {
                out << "Pline Multiple " << sizes.size() << '\n';
                identity(out, o);
                parts(out, o);
            }
            break;
        }
        case 3:
        case 7:
            out << (pts ? QStringLiteral("Point ") + xy(o, 0) : QStringLiteral("Point 0.0 0.0 0.0 0.0")) << '\n';
            identity(out, o);
            break;
        case 12: {
            QString text;
            if (pts && o->pointCount >= 2 && o->get_text(&text)) {
                out << "TwoPointsText " << xy(o, 0) << ' ' << xy(o, 1) << '\n';
                identity(out, o);
                out << oneLine(text) << '\n';
            }
            break;
        }
        default:
            break;
        }
        if (o->there_is_brush_color())
            out << "ibc:" << o->read_brush_color() << '\n';
        if (o->there_is_pen_color())
            out << "ipc:" << o->read_pen_color() << '\n';
        if (o->there_is_preset_brush_color_index())
            out << "pbci:" << o->read_brush_preset_color_index() << '\n';
        if (o->there_is_preset_pen_color_index())
            out << "ppci:" << o->read_pen_preset_color_index() << '\n';
    }
    return 1;
}

namespace {

bool coord(QString text, qint32* out)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return degreesToUnits(text, out);
}

class VgfReader
{
public:
    explicit VgfReader(QFile* f)
        : m_in(f)
    {
    }

    LineReader m_in;
    int m_scale = 0;
    int m_bad = 0;

    bool pointLine(QVector<qint32>* pts)
    {
        if (m_in.atEnd())
            return false;
        const QStringList t = m_in.take().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        qint32 x, y;
        if (t.size() < 2 || !coord(t[0], &x) || !coord(t[1], &y))
            return false;
        *pts << x << y;
        return true;
    }

    bool identity(MGraphObject* o)
    {
        if (m_in.atEnd())
            return false;
        const QStringList t = m_in.take().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool a = false, b = false, c = false;
        const uint layer = t.value(0).toUInt(&a);
        o->Graph_Id = t.value(1).toLongLong(&b);
        o->map = t.value(2).toInt(&c);
        o->layer = quint16(layer);
        return a && b && c && layer <= 0xFFFF;
    }

    MGraphObject* make(int type)
    {
        auto* o = new MGraphObject;
        o->type = quint8(type);
        o->parts = 1;
        o->scale = quint8(m_scale);
        return o;
    }

    // A multi-part record; null when its counts or lines do not hold (the lines are consumed).
    MGraphObject* multi(int type, const QString& countText, bool* made)
    {
        *made = false;
        bool ok = false;
        const int k = countText.toInt(&ok);
        if (!ok || k < 0 || k > 32766)
            return nullptr;
        std::unique_ptr<MGraphObject> o(make(type));
        if (k == 0) {
            m_in.take(); // its identity line
            return nullptr;
        }
        if (!identity(o.get()))
            return nullptr;
        QVector<qint32> pts;
        QVector<quint16> sizes;
        for (int p = 0; p < k; ++p) {
            if (m_in.atEnd())
                return nullptr;
            bool okc = false;
            const int c = m_in.take().trimmed().toInt(&okc);
            if (!okc || c < 0)
                return nullptr;
            if (pts.size() / 2 + c > 65535) {
                for (int i = 0; i < c && !m_in.atEnd(); ++i)
                    m_in.take(); // the record's lines are passed over whole
                return nullptr;
            }
            for (int i = 0; i < c; ++i)
                if (!pointLine(&pts))
                    return nullptr;
            sizes << quint16(c);
        }
        o->parts = quint16(k);
        o->setPoints(pts.constData(), pts.size() / 2);
        if (k > 1) {
            QByteArray block;
            const quint16 n = quint16(k);
            block.append(reinterpret_cast<const char*>(&n), 2);
            for (quint16 c : sizes)
                block.append(reinterpret_cast<const char*>(&c), 2);
            o->flags |= 0x08;
            o->setProps(block.constData(), block.size());
        }
        *made = true;
        return o.release();
    }
};

} // namespace

MGraphObjects* read_vgf(QFile* vgf, QFile* osmLinks, QProgressBar* pb)
{
    const LostLettersReport lostLetters("read_vgf");
    auto* result = new MGraphObjects;
    result->list = new QList<MGraphObject*>;
    if (!vgf || !vgf->isOpen())
        return result;
    vgf->seek(0);
    Progress progress(pb, pb ? int(qMin<qint64>(countLines(vgf), INT_MAX)) : 0);
    VgfReader r(vgf);
    MGraphObject* current = nullptr;
    std::unique_ptr<MGraphObject> detached; // a record read but not added (empty text)
    QString line;
    while (r.m_in.next(&line)) {
        progress.step(int(qMin<qint64>(r.m_in.lines(), INT_MAX)));
        if (line.contains(QString::fromUtf8("Масштаб : "))) {
            r.m_scale = line.section(QLatin1Char(':'), 1).trimmed().toInt();
            continue;
        }
        const QString trimmed = line.trimmed();
        const QStringList t = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString word = t.value(0).toUpper();
        bool colour = false;
        const char* const prefixes[] = {"IBC:", "IPC:", "PBCI:", "PPCI:"};
        for (int k = 0; k < 4; ++k) {
            if (!word.startsWith(QLatin1String(prefixes[k])))
                continue;
            colour = true;
            bool ok = false;
            const int v = trimmed.mid(int(qstrlen(prefixes[k]))).trimmed().toInt(&ok);
            if (!ok || !current)
                break; // a colour before any record has no object to go to
            if (k == 0)
                current->set_brush_color(v);
            else if (k == 1)
                current->set_pen_color(v);
            else if (k == 2)
                current->set_brush_preset_color_index(v & 0xFF);
            else
                current->set_pen_preset_color_index(v & 0xFF);
            break;
        }
        if (colour)
            continue;
        MGraphObject* o = nullptr;
        bool made = false;
        if (word == QLatin1String("REGION")) {
            o = r.multi(2, t.value(1), &made);
        } else if (word == QLatin1String("PLINE") && t.value(1).toUpper() == QLatin1String("MULTIPLE")) {
            o = r.multi(4, t.value(2), &made);
        } else if (word == QLatin1String("PLINE")) {
            bool ok = false;
            const int n = t.value(1).toInt(&ok);
            std::unique_ptr<MGraphObject> p(r.make(4));
            QVector<qint32> pts;
            made = ok && n >= 0 && n <= 65535 && r.identity(p.get());
            for (int i = 0; made && i < n; ++i)
                made = r.pointLine(&pts);
            if (made) {
                p->setPoints(pts.constData(), pts.size() / 2);
                o = p.release();
            }
        } else if (word == QLatin1String("TWOPOINTSTEXT") || word == QLatin1String("POINT")) {
            const bool text = word == QLatin1String("TWOPOINTSTEXT");
            std::unique_ptr<MGraphObject> p(r.make(text ? 12 : 7));
            QVector<qint32> v;
            const int want = text ? 4 : 2;
            for (int i = 1; i <= want; ++i) {
                qint32 c;
                if (!coord(t.value(i), &c))
                    break;
                v << c;
            }
            made = v.size() == want && r.identity(p.get());
            if (made && text) {
                const QString s = r.m_in.take();
                QByteArray bytes = to1251(s).left(255);
                bytes.prepend(char(quint8(bytes.size())));
                p->flags |= 0x10;
                p->setProps(bytes.constData(), bytes.size());
                p->setPoints(v.constData(), 2);
                if (s.isEmpty()) {
                    detached.reset(p.release());
                    current = detached.get();
                    continue;
                }
            } else if (made) {
                p->setPoints(v.constData(), 1);
            }
            if (made)
                o = p.release();
        } else {
            continue; // header, duplicates block, anything else
        }
        if (!made) {
            ++r.m_bad;
            current = nullptr;
            continue;
        }
        result->append(o);
        current = o;
    }
    if (r.m_bad)
        make_log_record(QStringLiteral("read_vgf: %1 record(s) of %2 skipped: counts or numbers that do not hold, or the file's end.")
                            .arg(r.m_bad)
                            .arg(vgf->fileName()));
    if (osmLinks && osmLinks->isOpen()) {
        QHash<qint64, int> index;
        for (int i = 0; i < result->list->size(); ++i)
            index.insert(result->list->at(i)->Graph_Id, i);
        osmLinks->seek(0);
        LineReader links(osmLinks, QTextCodec::codecForLocale());
        int bad = 0;
        while (links.next(&line)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            bool a = false, b = false;
            const qint64 id = f.value(0).toLongLong(&a);
            const qint32 osmId = f.value(2).toInt(&b);
            if (f.size() < 3 || !a || !b) {
                bad += !line.isEmpty();
                continue;
            }
            auto it = index.constFind(id);
            if (it == index.constEnd())
                continue;
            MGraphObject* o = result->list->at(*it);
            o->osmId = osmId;
            const QString kind = f.value(1);
            o->osmKind = !kind.isEmpty() && kind[0].unicode() < 256 ? char(kind[0].unicode()) : '\0';
            o->osmTime = QDateTime::fromString(f.value(3), QStringLiteral("yyyy-MM-dd'T'hh:mm:ss'Z'"));
        }
        if (bad)
            make_log_record(QStringLiteral("read_vgf: %1 line(s) of the OSM link file without Graph_Id, kind and id skipped.").arg(bad));
    }
    return result;
}

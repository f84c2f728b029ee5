// MIF/MID pairs: the import into a known template, the import of files of any origin, and the
// minimal polyline reader (the writers are in mif_write.cpp).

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

constexpr double kPi = 3.141592653589793;

// The charset name is the text between the first two quotes, or, with no pair of quotes, what
// follows the first blank. A line naming "WindowsLatin1" gives Windows-1252. A name that matches
// none of the branches, an empty one included, keeps Windows-1251.
QTextCodec* codecOfCharset(const QString& line)
{
    const int a = line.indexOf(QLatin1Char('"'));
    const int b = a < 0 ? -1 : line.indexOf(QLatin1Char('"'), a + 1);
    const QString name = (a >= 0 && b > a) ? line.mid(a + 1, b - a - 1).trimmed().toLower() : line.section(QLatin1Char(' '), 1).trimmed().toLower();
    const char* codec = "Windows-1251";
    if (name == QLatin1String("windowslatin1"))
        codec = "Windows-1252";
    else if (name == QLatin1String("windowslatin2"))
        codec = "Windows-1250";
    else if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
        codec = "UTF-8";
    else if (name == QLatin1String("neutral") || name == QLatin1String("iso8859_1"))
        codec = "ISO-8859-1";
    else if (name == QLatin1String("codepage866") || name == QLatin1String("dos"))
        codec = "IBM 866";
    // codecForName returns null for a codec that Qt does not provide, so cp1251() stands in for
    // it.
    QTextCodec* c = QTextCodec::codecForName(codec);
    return c ? c : cp1251();
}

// Words of a line, with runs of blanks and tabs taken as one separator. An empty line gives an
// empty list, so callers ask with value(i) and get an empty string for a word that is not there.
QStringList tokens(const QString& s)
{
    return s.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// What reading one clause came to. Object hands over a built object; Unbuilt is a clause read past
// without making one; Bad is a clause whose counts or coordinates could not be used. The import
// loops take one MID row for each result except End, so a clause must give exactly one result
// however it ends.
enum class Clause { End, Object, Unbuilt, Bad };

// The first word of a data section line, by what it starts.
enum class Word { Other, Region, Pline, Line, Point, Rect, Ellipse, Text, None, Unbuilt, Multipoint, Collection };

inline bool isBlank(QChar c)
{
    return c.isSpace();
}
// The range from tab to CR takes in LF, vertical tab and form feed. It has to agree with
// QChar::isSpace for ASCII, because the same line may be split from its bytes or from its decoded
// text.
inline bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// Only a to z are changed, whatever the locale. Any other character keeps its code and so cannot
// come to match a keyword.
inline ushort asciiUpper(QChar c)
{
    const ushort u = c.unicode();
    return u >= 'a' && u <= 'z' ? ushort(u - 32) : u;
}
inline ushort asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? ushort(c - 32) : ushort(uchar(c));
}

// Chooses between the two ways of reading a line: straight from its bytes, or decoded first in the
// file's charset.
bool isAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// The first word at or after `from`: [*a, *b), empty at the end.
template <typename Ch>
void wordAt(const Ch* p, int n, int from, int* a, int* b)
{
    *a = from;
    while (*a < n && isBlank(p[*a]))
        ++*a;
    *b = *a;
    while (*b < n && !isBlank(p[*b]))
        ++*b;
}

template <typename Ch>
Word wordOf(const Ch* p, int n)
{
    int a, b;
    wordAt(p, n, 0, &a, &b);
    static const struct
    {
        const char* text;
        Word word;
    } words[] = {
        {"REGION", Word::Region},   {"PLINE", Word::Pline},         {"LINE", Word::Line},
        {"POINT", Word::Point},     {"RECT", Word::Rect},           {"ELLIPSE", Word::Ellipse},
        {"TEXT", Word::Text},       {"NONE", Word::None},           {"ARC", Word::Unbuilt},
        {"ROUNDRECT", Word::Unbuilt}, {"MULTIPOINT", Word::Multipoint}, {"COLLECTION", Word::Collection},
    };
    for (const auto& w : words) {
        const int len = int(std::strlen(w.text));
        // Equal lengths are required before letters are compared, which keeps p[a + i] inside the
        // word and stops a longer word from matching by its beginning.
        if (len != b - a)
            continue;
        int i = 0;
        while (i < len && asciiUpper(p[a + i]) == ushort(w.text[i]))
            ++i;
        if (i == len)
            return w.word;
    }
    return Word::Other;
}

// The clauses of a MIF file's data section, recognised by the first word of each trimmed line.
class MifData
{
public:
    // readHeader has to run before next, since it sets the coordinate system and charset by which
    // the clauses are read. `scaleOne` gives built objects a scale of 1, and `k` acts on planar
    // coordinates only.
    MifData(QIODevice* mif, bool scaleOne, bool textInline, double k)
        : m_in(mif)
        , m_scaleOne(scaleOne)
        , m_textInline(textInline)
        , m_k(k)
    {
    }

    LineReader m_in;
    // A header with no CoordSys line is read as degrees.
    bool m_earth = true;
    QChar m_delimiter = QLatin1Char('\t');
    QStringList m_columns; // column lines as read
    // Tells a header that declares zero columns from one with no Columns line at all; the import
    // of files of any origin builds a template only for the first.
    bool m_columnsSeen = false;
    // Set when the DATA line is reached. While it is false the device has been read to its end,
    // and both importers give up.
    bool m_data = false;

    // Keywords are tested on a trimmed upper-case copy, but the delimiter and the charset are
    // taken from the line as it stands, so that a letter used as delimiter keeps its case. Lines
    // with other keywords are passed over.
    void readHeader()
    {
        QString line;
        while (m_in.next(&line)) {
            const QString u = line.trimmed().toUpper();
            if (u == QLatin1String("DATA")) {
                m_data = true;
                return;
            }
            if (u.contains(QLatin1String("COORDSYS NONEARTH")))
                m_earth = false;
            else if (u.contains(QLatin1String("COORDSYS EARTH")))
                m_earth = true;
            else if (u.startsWith(QLatin1String("COLUMNS"))) {
                bool ok = false;
                // "Columns 3" takes the next three lines as they are, without testing them for
                // keywords, so a column whose line begins with "Charset" stays a column. A count
                // that is no number gives no columns, and a second Columns clause replaces the
                // first.
                const int n = tokens(u).value(1).toInt(&ok);
                m_columns.clear();
                m_columnsSeen = true;
                for (int i = 0; ok && i < n && !m_in.atEnd(); ++i)
                    m_columns << m_in.take();
            } else if (u.startsWith(QLatin1String("DELIMITER"))) {
                // The delimiter is the one character after the first quote. A line without a
                // quote, or with nothing after it, leaves the tab in place.
                const int q = line.indexOf(QLatin1Char('"'));
                if (q >= 0 && q + 1 < line.size())
                    m_delimiter = line[q + 1];
            } else if (u.startsWith(QLatin1String("CHARSET"))) {
                m_in.setCodec(codecOfCharset(line));
            }
        }
    }

    // The next clause; *out holds the object of Clause::Object.
    Clause next(std::unique_ptr<MGraphObject>* out)
    {
        // Drops an object left from the call before, so *out is non-null only after
        // Clause::Object.
        out->reset();
        while (m_in.nextRaw(&m_raw)) {
            // Most lines here are style lines that start nothing: their first word is read from
            // the bytes, and a line is decoded only when it starts a clause or is not plain ASCII
            // (which reads the same in every charset a MIF file names).
            QString line;
            Word word;
            if (isAscii(m_raw)) {
                word = wordOf(m_raw.constData(), m_raw.size());
                if (word == Word::Other)
                    continue;
                line = QString::fromLatin1(m_raw);
            } else {
                line = m_in.decode(m_raw);
                word = wordOf(line.constData(), line.size());
                if (word == Word::Other)
                    continue;
            }
            const QString trimmed = line.trimmed();
            // A text clause is not split into words: simplified() would shrink runs of blanks
            // inside the quoted string. It gets the line after its four-letter keyword instead.
            const QStringList t = word == Word::Text ? QStringList() : tokens(trimmed);
            switch (word) {
            case Word::Region:
                return sections(t.value(1), 2, out);
            case Word::Pline:
                // "Pline Multiple 2" has its section count in the third word and is read as
                // sections of type 4; a plain "Pline 5" has its point count in the second.
                if (t.value(1).toUpper() == QLatin1String("MULTIPLE"))
                    return sections(t.value(2), 4, out);
                return pline(t.value(1), out);
            // A line is stored with the type of a polyline (4), and a rectangle or an ellipse with
            // the type of a region (2), as outlines made of points.
            case Word::Line:
                return shape(t, 4, 2, out);
            case Word::Point:
                return shape(t, 7, 1, out);
            case Word::Rect:
                return shape(t, 2, 4, out);
            case Word::Ellipse:
                return ellipse(t, out);
            case Word::Text:
                return text(trimmed.mid(4), out);
            case Word::None:
                // An empty object is not built by make, so it gets no points and no generated
                // Graph_Id here. Its tag of -1 is what the importers test to treat it apart.
                out->reset(new MGraphObject);
                (*out)->tag = -1;
                return Clause::Object;
            case Word::Unbuilt:
                return Clause::Unbuilt;
            case Word::Multipoint:
                return skipNumbers(t.value(1), t.mid(2)) ? Clause::Unbuilt : Clause::Bad;
            case Word::Collection:
                return collection(t.value(1));
            case Word::Other:
                break;
            }
        }
        return Clause::End;
    }

private:
    // Turns coordinate text into stored units. Degrees become 1e-7 units, so "37.6859812" gives
    // 376859812; planar values keep two decimals, so "12.345" gives 1234. Only a factor other than
    // 1 goes through a double: "1.5" with a factor of 2 gives 300.
    template <typename Ch>
    bool coord(const Ch* p, int n, qint32* out) const
    {
        if (m_earth)
            return decimalToScaled(p, n, 7, out);
        if (m_k == 1.0)
            return decimalToScaled(p, n, 2, out);
        bool ok = false;
        const double v = number(p, n, &ok);
        const double s = std::trunc(v * 100.0 * m_k);
        // The range is tested before the cast, as casting a double that does not fit to qint32 is
        // undefined. Written as a negated range, the test refuses NaN too.
        if (!ok || !(s >= -2147483648.0 && s <= 2147483647.0))
            return false;
        *out = qint32(s);
        return true;
    }
    // fromRawData wraps the characters without copying them; the view ends with the call, before
    // the line buffer can change.
    static double number(const QChar* p, int n, bool* ok) { return QString::fromRawData(p, n).toDouble(ok); }
    static double number(const char* p, int n, bool* ok) { return QByteArray::fromRawData(p, n).toDouble(ok); }
    bool coord(const QString& text, bool, qint32* out) const
    {
        return coord(text.constData(), text.size(), out);
    }

    // x and y: the first two words of the line (one word: both).
    template <typename Ch>
    bool pointLine(const Ch* p, int n, QVector<qint32>* pts) const
    {
        int a, b, c, d;
        wordAt(p, n, 0, &a, &b);
        wordAt(p, n, b, &c, &d);
        if (a == b)
            return false;
        qint32 vx, vy;
        // Both numbers are read before either is stored, so a failed line adds nothing and the
        // array stays made of whole x, y pairs.
        if (!coord(p + a, b - a, &vx) || !(c < d ? coord(p + c, d - c, &vy) : coord(p + a, b - a, &vy)))
            return false;
        *pts << vx << vy;
        return true;
    }

    // Runs for each line inside a clause, so it looks at the first letter before searching the
    // keyword table. Point lines normally begin with a digit or a sign and stop at that test.
    template <typename Ch>
    static bool startsClause(const Ch* p, int n)
    {
        int i = 0;
        while (i < n && isBlank(p[i]))
            ++i;
        const ushort c = i < n ? asciiUpper(p[i]) : 0;
        return c >= 'A' && c <= 'Z' && wordOf(p, n) != Word::Other;
    }

    // The next line of the clause being read, into m_raw; false at the file's end or at a line
    // that starts a clause. That line is left for the next clause, so a count past the clause's
    // own lines ends the clause there and no later object loses its keyword or its MID row.
    bool clauseLine()
    {
        if (!m_in.nextRaw(&m_raw))
            return false;
        const bool starts = isAscii(m_raw) ? startsClause(m_raw.constData(), m_raw.size()) : [this] {
            const QString l = m_in.decode(m_raw);
            return startsClause(l.constData(), l.size());
        }();
        if (starts) {
            // The bytes go back to the reader, which holds one line at most, so the caller must
            // leave the clause at once and not read on. After a false result m_raw is not a line
            // of this clause.
            m_in.unread(m_raw);
            return false;
        }
        return true;
    }
    // The text of the line clauseLine has just read; it must be taken before the next read, which
    // reuses m_raw.
    QString clauseText() { return m_in.decode(m_raw); }

    // The next line as a point line; false at the file's end or a clause's start. A plain ASCII
    // line is read from its bytes (the common case, no text made), any other one decoded first.
    bool takePoint(bool* good, QVector<qint32>* pts)
    {
        if (!clauseLine())
            return false;
        // Once a point has failed, later lines are still consumed but no longer parsed. That
        // leaves the reader at the clause's end, where the next keyword is looked for, and keeps
        // the array from growing on a clause that will be refused.
        if (!*good)
            return true;
        if (isAscii(m_raw)) {
            *good = pointLine(m_raw.constData(), m_raw.size(), pts);
        } else {
            const QString l = m_in.decode(m_raw);
            *good = pointLine(l.constData(), l.size(), pts);
        }
        return true;
    }

    // A new object of one part with a generated Graph_Id and no points yet. The caller owns the
    // plain pointer until it passes it to *out. read_mifs may later replace the Graph_Id with one
    // from the MID row.
    MGraphObject* make(int type) const
    {
        auto* o = new MGraphObject;
        o->type = quint8(type);
        o->parts = 1;
        o->Graph_Id = GenerateNO();
        if (m_scaleOne)
            o->scale = 1;
        return o;
    }

    // Sections: a count line and that many point lines each. Counts past the 16-bit fields or
    // the file's end make the clause bad, its lines still consumed.
    Clause sections(const QString& countText, int type, std::unique_ptr<MGraphObject>* out)
    {
        // For example, "Region 2" followed by "4", four points, "3" and three points collects
        // seven points in one array and the sizes {4, 3}. The section borders exist only in the
        // sizes.
        bool ok = false;
        const qint64 n = countText.toLongLong(&ok);
        if (!ok || n < 0)
            return Clause::Bad;
        QVector<qint32> pts;
        QVector<quint16> sizes;
        // A section count that is too large only clears `good` and does not return: the loop still
        // has to walk over the clause's lines.
        bool good = n <= 32766;
        for (qint64 s = 0; s < n; ++s) {
            if (!clauseLine())
                return Clause::Bad;
            bool okc = false;
            const qint64 c = clauseText().trimmed().toLongLong(&okc);
            if (!okc || c < 0)
                return Clause::Bad;
            // Both a section and the running total must fit in 16 bits. Sections of 40000 and
            // 30000 points each pass alone, but the second brings the total to 70000 and the
            // clause is refused.
            if (c > 65535 || pts.size() / 2 + c > 65535)
                good = false;
            for (qint64 i = 0; i < c; ++i)
                if (!takePoint(&good, &pts))
                    return Clause::Bad;
            if (good)
                sizes << quint16(c);
        }
        if (!good)
            return Clause::Bad;
        MGraphObject* o = make(type);
        o->parts = quint16(n);
        o->setPoints(pts.constData(), pts.size() / 2);
        // With one section the object's point count says it all. Otherwise the properties hold the
        // number of sections and then each size, two bytes each in the machine's byte order: sizes
        // 4 and 3 give the values 2, 4, 3 in six bytes. Zero sections give a block with just the
        // zero.
        if (n != 1) {
            QByteArray block;
            const quint16 k = quint16(n);
            block.append(reinterpret_cast<const char*>(&k), 2);
            for (quint16 c : sizes)
                block.append(reinterpret_cast<const char*>(&c), 2);
            // The flag marks the section block in the properties; a text object keeps its string
            // there under 0x10 instead.
            o->flags |= 0x08;
            o->setProps(block.constData(), block.size());
        }
        out->reset(o);
        return Clause::Object;
    }

    Clause pline(const QString& countText, std::unique_ptr<MGraphObject>* out)
    {
        bool ok = false;
        qint64 c = countText.toLongLong(&ok);
        // The count may stand on the keyword line or alone on the next one. A zero on the keyword
        // line also sends the reader to the next line, and there a zero is accepted and gives an
        // object without points.
        if (!ok || c == 0) {
            if (!clauseLine())
                return Clause::Bad;
            c = clauseText().trimmed().toLongLong(&ok);
            if (!ok)
                return Clause::Bad;
        }
        if (c < 0)
            return Clause::Bad;
        QVector<qint32> pts;
        bool good = c <= 65535;
        for (qint64 i = 0; i < c; ++i)
            if (!takePoint(&good, &pts))
                return Clause::Bad;
        if (!good)
            return Clause::Bad;
        MGraphObject* o = make(4);
        o->setPoints(pts.constData(), pts.size() / 2);
        out->reset(o);
        return Clause::Object;
    }

    // Reads `count` coordinates starting at word `first`: 1 skips a keyword, 0 is for a bare
    // rectangle line. Missing words fail, further words are ignored. On failure `v` may be partly
    // filled, so callers drop it.
    bool numbers(const QStringList& t, int first, int count, QVector<qint32>* v) const
    {
        for (int i = 0; i < count; ++i) {
            qint32 c;
            if (first + i >= t.size() || !coord(t[first + i], i % 2 == 0, &c))
                return false;
            *v << c;
        }
        return true;
    }

    // LINE x1 y1 x2 y2, POINT x y, RECT x1 y1 x2 y2 (four corners).
    Clause shape(const QStringList& t, int type, int points, std::unique_ptr<MGraphObject>* out)
    {
        QVector<qint32> v;
        const int want = points == 1 ? 2 : 4;
        if (!numbers(t, 1, want, &v))
            return Clause::Bad;
        // Two opposite corners become the outline: 0 0 4 3 gives (0,0), (0,3), (4,3), (4,0), with
        // the first corner not repeated. The list is complete before it is assigned, so reading v
        // inside it is sound.
        if (points == 4)
            v = {v[0], v[1], v[0], v[3], v[2], v[3], v[2], v[1]};
        MGraphObject* o = make(type);
        o->setPoints(v.constData(), v.size() / 2);
        out->reset(o);
        return Clause::Object;
    }

    // The ellipse becomes a region of 50 points around the centre of its box. In degrees, a box of
    // 0 0 100 60 units gives radii 50 and 30 and a centre at (50, 30), so the first point is (100,
    // 30).
    Clause ellipse(const QStringList& t, std::unique_ptr<MGraphObject>* out)
    {
        QVector<qint32> v;
        if (!numbers(t, 1, 4, &v))
            return Clause::Bad;
        // The differences are taken as doubles because two 32-bit coordinates can lie further
        // apart than 32 bits hold. In planar files the width is cut to 0.8 of the box: 100 units
        // give 80 and a radius of 40.
        const double w = m_earth ? double(v[2]) - v[0] : std::trunc(0.8 * (double(v[2]) - v[0]));
        const double rx = std::trunc(w * 0.5), ry = std::trunc((double(v[3]) - v[1]) * 0.5);
        const double cx = std::trunc((double(v[0]) + v[2]) / 2), cy = std::trunc((double(v[1]) + v[3]) / 2);
        QVector<qint32> pts;
        for (int i = 0; i < 50; ++i) {
            const double a = 2 * kPi * i / 50;
            pts << qint32(cx + std::trunc(rx * std::cos(a))) << qint32(cy + std::trunc(ry * std::sin(a)));
        }
        MGraphObject* o = make(2);
        o->setPoints(pts.constData(), 50);
        out->reset(o);
        return Clause::Object;
    }

    // The text of a quoted MIF string ("" is one quote); *rest gets what follows it.
    static QString quoted(const QString& s, QString* rest)
    {
        const QString t = s.trimmed();
        // Without an opening quote the whole line is the value and nothing is left over, so the
        // caller looks for the rectangle on the next line.
        if (!t.startsWith(QLatin1Char('"'))) {
            *rest = QString();
            return t;
        }
        QString v;
        int i = 1;
        for (; i < t.size(); ++i) {
            if (t[i] == QLatin1Char('"')) {
                // A doubled quote adds one quote and the scan goes on; a single one ends the
                // string. From "a ""b""" 1 2 3 4 the value is a "b" and the rest is 1 2 3 4. When
                // no closing quote comes, the value runs to the line's end and the rest is empty.
                if (i + 1 < t.size() && t[i + 1] == QLatin1Char('"')) {
                    v += QLatin1Char('"');
                    ++i;
                    continue;
                }
                break;
            }
            v += t[i];
        }
        *rest = t.mid(i + 1).trimmed();
        return v;
    }

    // The string may follow the keyword or stand on the next line, and the rectangle comes after
    // it. The order of the reads matters, as each one moves the device on by a line.
    Clause text(const QString& afterKeyword, std::unique_ptr<MGraphObject>* out)
    {
        QString textLine = afterKeyword.trimmed();
        if (textLine.isEmpty()) {
            if (!clauseLine())
                return Clause::Bad;
            textLine = clauseText();
        }
        QString rest;
        const QString value = quoted(textLine, &rest);
        QString rect = rest;
        // What follows the string counts as the rectangle only in inline mode; otherwise it is
        // ignored and the next line is read.
        if (!m_textInline || rect.isEmpty()) {
            if (!clauseLine())
                return Clause::Bad;
            rect = clauseText();
        }
        QVector<qint32> v;
        if (!numbers(tokens(rect), 0, 4, &v))
            return Clause::Bad;
        // In degrees the object's two points are simply the corners of the box as read.
        QVector<qint32> pts = {v[0], v[1], v[2], v[3]};
        if (!m_earth) {
            // The base line of a planar text from its box and angle.
            double theta = 0;
            // Reads on through the style lines to find the angle. An empty line, the angle itself
            // or the start of another clause ends the search, and without an angle the text is
            // horizontal. In degrees this is skipped, and next passes over the style lines.
            while (clauseLine()) {
                const QString l = clauseText();
                const QString tl = l.trimmed();
                if (l.isEmpty())
                    break;
                if (tl.startsWith(QLatin1String("Angle"), Qt::CaseInsensitive)) {
                    theta = tokens(tl).value(1).toDouble() / 180.0 * kPi;
                    break;
                }
            }
            // With an angle of 0, a box of 0 0 100 20 units has h = 20 and w = 80. The base line
            // then starts at (0, 30), half a height above the box's top value, and ends at (80,
            // 30).
            const double h = double(v[3]) - v[1];
            const double w = std::trunc(0.8 * (double(v[2]) - v[0]));
            const double p0x = std::trunc(v[0] - 0.5 * h * std::sin(theta));
            const double p0y = std::trunc(v[3] + 0.5 * h * std::cos(theta));
            pts = {qint32(p0x), qint32(p0y), qint32(std::trunc(p0x + w * std::cos(theta))), qint32(std::trunc(p0y + w * std::sin(theta)))};
        }
        MGraphObject* o = make(12);
        o->setPoints(pts.constData(), 2);
        // The properties are one length byte and then the Windows-1251 bytes: "abc" takes four
        // bytes, the first being 3. The cut to 255 makes the length fit its byte and has to come
        // before the length is put in front.
        QByteArray bytes = to1251(value).left(255);
        bytes.prepend(char(quint8(bytes.size())));
        o->flags |= 0x10;
        o->setProps(bytes.constData(), bytes.size());
        out->reset(o);
        return Clause::Object;
    }

    // A count of a clause that has at least `bytesEach` bytes per counted item; false when it is
    // more than the bytes left could hold.
    // A count that is no number stands for none, as it always has.
    bool boundedCount(const QString& text, qint64 bytesEach, qint64* count) const
    {
        *count = qMax<qint64>(0, text.toLongLong());
        // With 10 bytes left and 2 per item, a count of 6 is accepted and 7 refused. This bounds
        // the loops that trust the count and the doubling in skipNumbers.
        return *count <= m_in.bytesLeft() / bytesEach + 1;
    }

    // Consumes the points of a MULTIPOINT, two numbers each: those already on the keyword line,
    // then whole lines.
    bool skipNumbers(const QString& countText, const QStringList& already)
    {
        qint64 points = 0;
        if (!boundedCount(countText, 2, &points))
            return false;
        const qint64 count = 2 * points; // at most twice the bytes left: no overflow
        qint64 have = already.size();
        // Words are only counted, not read as numbers. A count of 3 needs six words, on one line
        // or spread over several; words beyond the sixth on the last line read are dropped with
        // it.
        while (have < count) {
            if (!clauseLine())
                return false;
            have += tokens(clauseText()).size();
        }
        return true;
    }

    Clause collection(const QString& countText)
    {
        qint64 parts = 0;
        if (!boundedCount(countText, 6, &parts))
            return Clause::Bad;
        // `p` counts parts, not lines: a style line takes its step back at the end of the body, so
        // the loop ends when all parts are read, at the file's end or at a foreign clause.
        for (qint64 p = 0; p < parts; ++p) {
            // nextRaw is used here and not clauseLine, because a part begins with a keyword that
            // clauseLine would give back as the start of a new clause.
            if (!m_in.nextRaw(&m_raw))
                return Clause::Bad;
            const QString line = clauseText();
            const Word word = wordOf(line.constData(), line.size());
            if (word != Word::Other && word != Word::Region && word != Word::Pline && word != Word::Multipoint) {
                m_in.unread(m_raw); // the next object: the count was past the parts
                return Clause::Bad;
            }
            const QStringList t = tokens(line);
            const QString w = t.value(0).toUpper();
            // Parts are read by the ordinary clause methods just to move past their lines. The
            // objects they build are freed here and a failed part does not stop the collection,
            // which yields one result for its one MID row.
            std::unique_ptr<MGraphObject> dropped;
            if (w == QLatin1String("REGION"))
                sections(t.value(1), 2, &dropped);
            else if (w == QLatin1String("PLINE"))
                t.value(1).toUpper() == QLatin1String("MULTIPLE") ? sections(t.value(2), 4, &dropped) : pline(t.value(1), &dropped);
            else if (w == QLatin1String("MULTIPOINT"))
                skipNumbers(t.value(1), t.mid(2));
            else
                --p; // style lines between the parts
        }
        return Clause::Unbuilt;
    }

    bool m_scaleOne;
    bool m_textInline;
    double m_k;
    QByteArray m_raw; // the line being read, reused
};

// Objects skipped by a reader, with where the first one was: the log names its clause's last
// line and its MID row.
struct Skipped
{
    int count = 0;
    qint64 line = 0, row = 0;
    void note(qint64 atLine, qint64 atRow)
    {
        // The old count is tested while it is raised, so only the first skipped object leaves its
        // place in the log.
        if (!count++) {
            line = atLine;
            row = atRow;
        }
    }
    void log(const char* reader, const QIODevice* mif) const
    {
        if (!count)
            return;
        make_log_record(QStringLiteral("%1: %2 object(s) of %3 skipped with their MID rows (the first ending at line %4, MID row %5): "
                                       "counts past the clause's lines, the file's end or the 16-bit limits, or coordinates that "
                                       "are not numbers or out of range.\n")
                            .arg(QLatin1String(reader))
                            .arg(count)
                            .arg(deviceName(mif))
                            .arg(line)
                            .arg(row));
    }
};

// Column name: the line before its last blank, leading blanks dropped.
QString columnName(const QString& line)
{
    // The type is the last word, so "Road name Char(50)" gives "Road name". A line of one word is
    // taken whole.
    const QString t = line.trimmed();
    const int b = t.lastIndexOf(QLatin1Char(' '));
    return b < 0 ? t : t.left(b).trimmed();
}

} // namespace

// The caller owns the result. The type text picks both the type code and the byte layout: text as
// Windows-1251 bytes, numbers as their raw bytes in the machine's order. The type text is compared
// trimmed and in lower case.
MSem* get_sem(QString value, QString type)
{
    if (value.isEmpty())
        return nullptr;
    const QString t = type.trimmed().toLower();
    auto* s = new MSem;
    if (t == QLatin1String("text")) {
        s->type = 1;
        s->setData(to1251(value));
        return s;
    }
    // A number may still be in quotes: "12" loses its first quote, and then its last one if that
    // is the only quote left.
    if (value.startsWith(QLatin1Char('"')))
        value.remove(0, 1);
    const int q = value.indexOf(QLatin1Char('"'));
    if (q >= 0 && q == value.size() - 1)
        value.chop(1);
    value = value.trimmed();
    if (t == QLatin1String("int") || t == QLatin1String("integer")) {
        // toInt gives 0 for text that is no number, and that 0 is stored as a value.
        const qint32 v = value.toInt();
        s->type = 3;
        s->setData(QByteArray(reinterpret_cast<const char*>(&v), 4));
    } else if (t == QLatin1String("double precision")) {
        const double v = value.toDouble();
        s->type = 12;
        s->setData(QByteArray(reinterpret_cast<const char*>(&v), 8));
    } else if (t == QLatin1String("smallint")) {
        const qint16 v = qint16(value.toInt());
        s->type = 4;
        s->setData(QByteArray(reinterpret_cast<const char*>(&v), 2));
    } else if (t == QLatin1String("boolean")) {
        s->type = 14;
        // Just the lower-case word true is stored as 1; any other text is stored as 0xFF.
        s->setData(QByteArray(1, value == QLatin1String("true") ? char(1) : char(0xFF)));
    } else {
        delete s;
        return nullptr;
    }
    return s;
}

int count_occurence(QString text, QString pattern)
{
    if (pattern.isEmpty())
        return 0;
    int n = 0;
    int from = 0;
    while (true) {
        const int i = text.indexOf(pattern, from);
        if (i < 0)
            return n;
        ++n;
        // Moving on by one character, not by the pattern's length, is what counts overlaps: "aa"
        // is found twice in "aaa".
        from = i + 1;
    }
}

MGraphObjects* read_mifs(QIODevice* mif, QIODevice* mid, MTemplate* tmplt, QProgressBar* bar)
{
    // Stands before the argument checks so that the tally is emptied at the start and logged on
    // every way out.
    const LostLettersReport lostLetters("read_mifs");
    if (!mif || !mid || !tmplt)
        return nullptr;
    // Held until the function returns, so the reloaded fields of the template are used under the
    // same lock.
    QMutexLocker lock(&mapstore_lock());
    reloadFields(tmplt);
    mif->seek(0);
    // Lines are counted only for a bar, which saves a pass over the file without one. The seek
    // comes first because counting starts at the current position, and the 64-bit count is capped
    // to the bar's int.
    Progress progress(bar, bar ? int(qMin<qint64>(countLines(mif), INT_MAX)) : 0);
    MifData data(mif, false, false, 1.0);
    data.readHeader();
    if (!data.m_data)
        return nullptr;
    struct Column
    {
        QString name;
        // The field number in the template, or -1 for a graph id column and -2 for a semantic id
        // column, neither of which is looked up in the template.
        int field;
        QString type;
    };
    QVector<Column> columns;
    for (const QString& line : data.m_columns) {
        const QString name = columnName(line);
        // Any name containing Sem_Id passes as an id column, but only the exact name sets the
        // object's id below; the value of a "Sem_Id_From" column is read and left unused.
        if (name.contains(QLatin1String("Sem_Id")))
            columns.append({name, -2, QStringLiteral("bigint")});
        else if (name.contains(QLatin1String("Graph_Id")))
            columns.append({name, -1, QStringLiteral("bigint")});
        else if (MTemplateField* f = tmplt->FindTmpltFldByName(name))
            columns.append({name, f->fieldNo, f->typeText});
        else {
            make_log_record(QStringLiteral("read_mifs(QFile *mif,QFile *mid,MTemplate*tmplt,QProgressBar *pb) has failed  with error :")
                            + QCoreApplication::translate("QObject", "Field is not found in template!") + QStringLiteral("Template ")
                            + tmplt->name + QStringLiteral(" field in mif - ") + name + QStringLiteral(". Check it!"));
            return nullptr;
        }
    }
    LineReader mids(mid, data.m_in.codec());
    MGraphObjects* result = nullptr;
    std::unique_ptr<MGraphObject> o;
    Skipped skipped;
    for (Clause c; (c = data.next(&o)) != Clause::End;) {
        progress.step(int(qMin<qint64>(data.m_in.lines(), INT_MAX)));
        mids.setCodec(data.m_in.codec());
        QString row;
        // One row is read for each clause, before it is known whether an object came of it. MIF
        // and MID are matched by order alone, so skipping this for a refused clause would give
        // every later object its neighbour's values.
        const bool hasRow = mids.next(&row);
        if (c != Clause::Object) {
            if (c == Clause::Bad)
                skipped.note(data.m_in.lines(), mids.lines());
            continue;
        }
        if (hasRow) {
            const QStringList fields = splitMidRow(row, data.m_delimiter);
            auto so = std::make_unique<MSemObject>();
            so->templateNo = tmplt->number;
            so->Sem_Id = GenerateNO();
            for (int i = 0; i < columns.size() && i < fields.size(); ++i) {
                const Column& col = columns[i];
                bool ok = false;
                if (col.field == -1) {
                    const qint64 v = unquoted(fields[i]).toLongLong(&ok);
                    // An empty object keeps its own Graph_Id even when the row names one.
                    if (ok && col.name == QLatin1String("Graph_Id") && o->tag != -1)
                        o->Graph_Id = v;
                } else if (col.field == -2) {
                    const qint64 v = unquoted(fields[i]).toLongLong(&ok);
                    if (ok && col.name == QLatin1String("Sem_Id"))
                        so->Sem_Id = v;
                } else if (MSem* s = get_sem(fields[i], col.type)) {
                    s->field = quint16(col.field);
                    if (!so->sems) {
                        so->sems = new QList<MSem*>;
                        so->sems->reserve(columns.size());
                    }
                    so->sems->append(s);
                }
            }
            // Without a single field value the semantic object is freed, and the graph object
            // stays without one even if the row had a Sem_Id.
            if (so->sems) {
                o->sem = so.release();
                o->ownsSem = true;
            }
        }
        // The list is made with the first object, so null means that nothing was read.
        if (!result)
            result = new MGraphObjects;
        result->append(o.release());
    }
    skipped.log("read_mifs", mif);
    return result;
}

QList<QList<qint64>> read_semsem_links_mif(QIODevice* mid, QProgressBar* bar)
{
    QList<QList<qint64>> out;
    if (!mid)
        return out;
    mid->seek(0);
    Progress progress(bar, bar ? int(qMin<qint64>(countLines(mid), INT_MAX)) : 0);
    LineReader in(mid);
    QString line;
    int bad = 0;
    while (in.next(&line)) {
        const QStringList f = splitMidRow(line, QLatin1Char(','));
        bool a = false, b = false;
        const qint64 from = unquoted(f.value(0)).toLongLong(&a);
        const qint64 to = unquoted(f.value(1)).toLongLong(&b);
        // "12,34" gives the pair {12, 34}. A row with a third field is refused even if the first
        // two are numbers, while blank lines are passed over without being counted as bad.
        if (f.size() == 2 && a && b)
            out.append({from, to});
        else if (!line.trimmed().isEmpty())
            ++bad;
        progress.step(int(qMin<qint64>(in.lines(), INT_MAX)));
    }
    if (bad)
        make_log_record(QStringLiteral("read_semsem_links_mif: %1 line(s) without two numbers skipped.\n").arg(bad));
    return out;
}

// Moves the semantic objects out of the graph objects into a new list, null when there are none.
// The template goes with them, and only if at least one object is moved.
MSemObjs* MGraphObjects::take_mif_sobjs()
{
    MSemObjs* out = nullptr;
    if (!list)
        return nullptr;
    for (MGraphObject* o : *list) {
        if (!o->sem)
            continue;
        if (!out) {
            out = new MSemObjs;
            out->tmplt = tmplt;
            tmplt = nullptr;
        }
        out->append(o->sem);
        // The pointer and the ownership flag are cleared together, so that the graph object no
        // longer refers to what the new list now holds.
        o->sem = nullptr;
        o->ownsSem = false;
    }
    return out;
}

MGraphObjects* read_gobjs_from_unspecified_mifs(QIODevice* mif, QIODevice* mid, bool textInline, QProgressBar* bar, double k)
{
    const LostLettersReport lostLetters("read_gobjs_from_unspecified_mifs");
    if (!mif)
        return nullptr;
    mif->seek(0);
    Progress progress(bar, bar ? int(qMin<qint64>(countLines(mif), INT_MAX)) : 0);
    MifData data(mif, true, textInline, k);
    data.readHeader();
    const int n = data.m_columns.size();
    std::unique_ptr<MTemplate> tmplt;
    // Builds a text field for each column, numbered from 1, and a link field after them: three
    // columns give fields 1 to 3 and the link as 4. The unique_ptr frees the template on the
    // returns that yield no objects.
    if (data.m_data && data.m_columnsSeen) {
        tmplt.reset(new MTemplate);
        for (int i = 0; i < n; ++i) {
            auto* f = new MTemplateField;
            f->fieldNo = quint16(i + 1);
            f->name = columnName(data.m_columns[i]);
            f->typeText = QStringLiteral("text");
            f->valueType = 1;
            tmplt->addField(f);
        }
        auto* link = new MTemplateField;
        link->fieldNo = quint16(n + 1);
        link->name = QString::fromUtf8("Графические_ссылки");
        link->typeText = QStringLiteral("longint");
        link->valueType = 13;
        link->listFlag = 1;
        tmplt->addField(link);
    }
    if (!data.m_data)
        return nullptr;
    LineReader mids(mid, data.m_in.codec());
    MGraphObjects* result = nullptr;
    std::unique_ptr<MGraphObject> o;
    Skipped skipped;
    for (Clause c; (c = data.next(&o)) != Clause::End;) {
        progress.step(int(qMin<qint64>(data.m_in.lines(), INT_MAX)));
        mids.setCodec(data.m_in.codec());
        QString row;
        // `mid` may be null here, unlike in read_mifs: the test comes first, so the reader on a
        // null device is never read and objects get geometry only.
        const bool hasRow = mid && mids.next(&row);
        if (c != Clause::Object) {
            if (c == Clause::Bad)
                skipped.note(data.m_in.lines(), mids.lines());
            continue;
        }
        // The scale of 1 is set in make, which empty objects do not pass through, so theirs is set
        // here.
        if (o->tag == -1) // an empty object
            o->scale = 0;
        if (hasRow && n > 0) {
            const QStringList fields = splitMidRow(row, data.m_delimiter);
            auto so = std::make_unique<MSemObject>();
            so->Sem_Id = GenerateNO();
            for (int i = 0; i < n && i < fields.size(); ++i)
                if (MSem* s = get_sem(fields[i], QStringLiteral("text"))) {
                    s->field = quint16(i + 1);
                    if (!so->sems) {
                        so->sems = new QList<MSem*>;
                        so->sems->reserve(n + 1); // the values and the link
                    }
                    so->sems->append(s);
                }
            if (so->sems) {
                // The link value is the eight bytes of the object's own Graph_Id, tying the values
                // back to their geometry. It is added only when the row gave a value, so no
                // semantic object holds just a link.
                so->addSem(quint16(n + 1), 13, QByteArray(reinterpret_cast<const char*>(&o->Graph_Id), 8));
                o->sem = so.release();
                o->ownsSem = true;
            }
        }
        if (!result)
            result = new MGraphObjects;
        result->append(o.release());
    }
    skipped.log("read_gobjs_from_unspecified_mifs", mif);
    if (result)
        result->tmplt = tmplt.release();
    return result;
}

// ---- the minimal polyline reader ----

MGisObject::~MGisObject()
{
    // The object owns both the lists and what they point to; the elements go first, as the lists
    // are needed to reach them.
    if (gos)
        qDeleteAll(*gos);
    delete gos;
    if (sems)
        qDeleteAll(*sems);
    delete sems;
}

MMapInfo::~MMapInfo()
{
    delete_objs();
}

void MMapInfo::delete_objs()
{
    if (objs)
        qDeleteAll(*objs);
    delete objs;
    // Clearing the pointer lets this be called by hand and again by the destructor, and lets
    // readFiles start a new list.
    objs = nullptr;
}

// Makes a line ready for whole-line comparison: upper case, and cut at the CR, so a "Data" line
// ending in CR LF becomes "DATA".
QString prune_mif_string(char* line)
{
    QString s = QString::fromLatin1(line).toUpper();
    const int cr = s.indexOf(QLatin1Char('\r'));
    if (cr >= 0)
        s.truncate(cr);
    return s;
}

// Rewinds both devices but takes data only from the MIF. Objects are added to `objs`, so a second
// call without delete_objs extends the list. The result is 1 in every case.
int MMapInfo::readFiles(QIODevice* mif, QIODevice* mid)
{
    if (mid)
        mid->seek(0);
    if (!mif)
        return 1;
    mif->seek(0);
    char buf[1000];
    auto readOne = [&](QString* out) {
        // readLine keeps one byte of the buffer for the closing zero, so a line of more than 999
        // bytes arrives in several pieces, each treated as a line.
        const qint64 n = mif->readLine(buf, sizeof buf);
        if (n <= 0)
            return false;
        *out = prune_mif_string(buf);
        return true;
    };
    QString line;
    while (readOne(&line)) {
        if (line == QLatin1String("DATA"))
            break;
        if (line == QLatin1String("COORDSYS NONEARTH"))
            earth = false;
        else if (line == QLatin1String("COORDSYS EARTH"))
            earth = true;
    }
    while (readOne(&line)) {
        // The keyword must be alone on its line; the point count is expected on the next one.
        if (line != QLatin1String("PLINE"))
            continue;
        QString countLine;
        if (!readOne(&countLine))
            break;
        countLine = countLine.trimmed();
        const int b = countLine.indexOf(QLatin1Char(' '));
        // The count is what follows the first blank, or the whole line without one: "1 5" and "5"
        // both give 5. Text that is no number gives 0, and the object is then left out for having
        // no points.
        const int c = qBound(0, (b < 0 ? countLine : countLine.mid(b + 1)).trimmed().toInt(), 65535);
        QVector<qint32> pts;
        for (int i = 0; i < c; ++i) {
            QString p;
            // When the file ends inside an object, the points read so far are kept and still form
            // a polyline.
            if (!readOne(&p))
                break;
            p = p.trimmed();
            const int sp = p.indexOf(QLatin1Char(' '));
            const double x = (sp < 0 ? p : p.left(sp)).toDouble();
            const double y = (sp < 0 ? p : p.mid(sp + 1)).trimmed().toDouble();
            // Coordinates are cut to whole numbers, 12.9 to 12, and held to the 32-bit range
            // before the cast, which would be undefined outside it.
            auto clamp = [](double v) { return qint32(qBound(-2147483648.0, std::trunc(v), 2147483647.0)); };
            pts << clamp(x) << clamp(y);
        }
        if (pts.isEmpty())
            continue;
        auto* o = new MGraphObject;
        o->type = 4;
        o->parts = 1;
        o->Graph_Id = GenerateNO();
        o->setPoints(pts.constData(), pts.size() / 2);
        auto* g = new MGisObject;
        g->gos = new QList<MGraphObject*>{o};
        if (!objs)
            objs = new QList<MGisObject*>;
        objs->append(g);
    }
    return 1;
}

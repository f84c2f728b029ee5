#include "mapstore/formats/formatio.h"

#include <QIODevice>
#include <QTextCodec>

namespace mapformats {

QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

LineReader::LineReader(QIODevice* device, QTextCodec* codec)
    : m_device(device)
    , m_codec(codec)
{
}

bool LineReader::atEnd() const
{
    return !m_device || !m_device->isOpen() || m_device->atEnd();
}

bool LineReader::nextRaw(QByteArray* raw)
{
    raw->clear();
    if (atEnd())
        return false;
    // Into a reused buffer, in pieces up to the line end; past the limit the rest is skipped.
    char buf[8192];
    bool ended = false;
    while (!ended) {
        const qint64 n = m_device->readLine(buf, sizeof buf);
        if (n <= 0)
            break;
        ended = buf[n - 1] == '\n';
        if (raw->size() < kMaxLine)
            raw->append(buf, int(qMin<qint64>(n, kMaxLine - raw->size())));
    }
    if (raw->endsWith('\n'))
        raw->chop(1);
    if (raw->endsWith('\r'))
        raw->chop(1);
    ++m_lines;
    return true;
}

bool LineReader::next(QString* line)
{
    QByteArray raw;
    if (!nextRaw(&raw)) {
        line->clear();
        return false;
    }
    *line = m_codec ? m_codec->toUnicode(raw) : QString::fromLatin1(raw);
    return true;
}

QString LineReader::take()
{
    QString s;
    next(&s);
    return s;
}

qint64 countLines(QIODevice* device)
{
    if (!device || !device->isOpen())
        return 0;
    const qint64 start = device->pos();
    qint64 n = 0;
    bool open = false; // a last line without a line end
    QByteArray buf;
    while (true) {
        buf = device->read(1 << 20);
        if (buf.isEmpty())
            break;
        n += buf.count('\n');
        open = !buf.endsWith('\n');
    }
    if (open)
        ++n;
    device->seek(start);
    return n;
}

namespace {

bool scaled(const QChar* p, int n, int decimals, qint32* out)
{
    int i = 0;
    while (i < n && p[i].isSpace())
        ++i;
    while (n > i && p[n - 1].isSpace())
        --n;
    bool negative = false;
    if (i < n && (p[i] == QLatin1Char('-') || p[i] == QLatin1Char('+'))) {
        negative = p[i] == QLatin1Char('-');
        ++i;
    }
    QByteArray digits;
    int fraction = 0;
    bool any = false;
    bool point = false;
    for (; i < n; ++i) {
        const ushort c = p[i].unicode();
        if (c >= '0' && c <= '9') {
            any = true;
            if (!(digits.isEmpty() && c == '0'))
                digits.append(char(c));
            if (point)
                ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    long exponent = 0;
    if (i < n && (p[i] == QLatin1Char('e') || p[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (p[i] == QLatin1Char('-') || p[i] == QLatin1Char('+'))) {
            expNegative = p[i] == QLatin1Char('-');
            ++i;
        }
        bool expAny = false;
        for (; i < n && p[i].unicode() >= '0' && p[i].unicode() <= '9'; ++i) {
            expAny = true;
            if (exponent < 100000)
                exponent = exponent * 10 + (p[i].unicode() - '0');
        }
        if (!expAny)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    // digits (leading zeros dropped) times 10^shift.
    const long shift = exponent - fraction + decimals;
    qint64 v = 0;
    if (!digits.isEmpty()) {
        int keep = digits.size();
        if (shift < 0)
            keep = int(qMax<long>(0, digits.size() + shift));
        else if (digits.size() + shift > 11)
            return false;
        for (int k = 0; k < keep; ++k)
            v = v * 10 + (digits[k] - '0');
        for (long k = 0; shift > 0 && k < shift; ++k)
            v *= 10;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return false;
    *out = qint32(v);
    return true;
}

} // namespace

bool decimalToScaled(const QString& text, int decimals, qint32* out)
{
    return scaled(text.constData(), text.size(), decimals, out);
}

bool decimalToScaled(const QStringRef& text, int decimals, qint32* out)
{
    return scaled(text.constData(), text.size(), decimals, out);
}

QString unitsToFixed7(qint64 units)
{
    const bool negative = units < 0;
    const quint64 a = quint64(negative ? -units : units);
    QString s = QString::number(a / 10000000ULL) + QLatin1Char('.') + QStringLiteral("%1").arg(a % 10000000ULL, 7, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + s : s;
}

QString oneLine(QString text, bool tabs)
{
    for (QChar& c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || (tabs && c == QLatin1Char('\t')))
            c = QLatin1Char(' ');
    return text;
}

QString midQuoted(const QString& text)
{
    QString s = oneLine(text);
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QStringList splitMidRow(const QString& row, QChar delimiter)
{
    QStringList fields;
    const int n = row.size();
    int i = 0;
    while (true) {
        if (i < n && row[i] == QLatin1Char('"')) {
            QString v;
            int j = i + 1;
            while (j < n) {
                const QChar c = row[j];
                if (c == QLatin1Char('"')) {
                    if (j + 1 < n && row[j + 1] == QLatin1Char('"')) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    if (j + 1 == n || row[j + 1] == delimiter) {
                        ++j;
                        break;
                    }
                }
                v += c;
                ++j;
            }
            fields << v;
            i = j;
            if (i < n && row[i] == delimiter) {
                ++i;
                continue;
            }
            break;
        }
        const int k = row.indexOf(delimiter, i);
        if (k < 0) {
            fields << row.mid(i);
            break;
        }
        fields << row.mid(i, k - i);
        i = k + 1;
    }
    return fields;
}

QString unquoted(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        return t.mid(1, t.size() - 2);
    return t;
}

} // namespace mapformats

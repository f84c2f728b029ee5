/*
 * Converts text between map files and the program: Windows-1251 bytes to and from QString, device
 * lines to strings, decimal text to scaled 32-bit integers, and delimited rows with quoted fields.
 * LineReader strips line ends from raw bytes first and decodes afterwards, so a raw line can be
 * handed back or decoded separately. Letters that to1251 cannot store are tallied per thread. A
 * LostLettersReport clears that tally when it is created and logs it when destroyed, so it must
 * live on the thread that does the encoding and span the whole import.
 */
#include "mapstore/formats/formatio.h"

#include "mapstore/mapdb.h"
#include "mapstore/mvcore.h"

#include <QFileDevice>
#include <QIODevice>
#include <QTextCodec>

#include <cstring>

namespace mapformats {

// One shared pointer for the program; LineReader::decode compares against it to choose the table
// path.
QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

namespace {

// Windows-1251 is one byte a character, so both directions go by table: the codec's converter
// costs more per call than a short value takes. The tables are read from the codec itself, so
// they give exactly what it gives; a character it would not give back goes through it.
struct Table1251
{
    ushort up[128];    // bytes 0x80..0xFF
    // Indexed by any UTF-16 unit without a bounds check. Zero can mean "absent" because only bytes
    // from 0x80 up are stored.
    uchar down[65536]; // 0: not a character that one byte gives back
};

const Table1251& table1251()
{
    // Built once, on first use; initialization of a local static is thread-safe in C++11.
    static const std::unique_ptr<Table1251> t = [] {
        std::unique_ptr<Table1251> table(new Table1251);
        std::memset(table->down, 0, sizeof table->down);
        std::unique_ptr<QTextDecoder> d(cp1251()->makeDecoder());
        std::unique_ptr<QTextEncoder> e(cp1251()->makeEncoder());
        for (int b = 0x80; b < 0x100; ++b) {
            const QString u = d->toUnicode(QByteArray(1, char(b)));
            // A byte that does not decode to exactly one character becomes U+FFFD, the replacement
            // character.
            table->up[b - 0x80] = u.size() == 1 ? u[0].unicode() : 0xFFFD;
            // Only pairs that survive the round trip are entered: byte 0xC0 decodes to U+0410 and
            // encodes back, so down[0x410] is 0xC0.
            if (u.size() == 1 && u[0].unicode() >= 0x80 && e->fromUnicode(u) == QByteArray(1, char(b)))
                table->down[u[0].unicode()] = uchar(b);
        }
        return table;
    }();
    return *t;
}

LostLetters& lostTally()
{
    // One tally per thread, so imports running side by side do not mix their counts.
    thread_local LostLetters tally;
    return tally;
}

} // namespace

// Writes one byte per UTF-16 unit. At the first character the table lacks, the partial output is
// dropped and the codec encodes the whole text again.
QByteArray to1251(const QString& text)
{
    const Table1251& t = table1251();
    const int n = text.size();
    QByteArray out(n, Qt::Uninitialized);
    const QChar* p = text.constData();
    char* o = out.data();
    for (int i = 0; i < n; ++i) {
        const ushort c = p[i].unicode();
        if (c < 0x80) {
            o[i] = char(c);
        } else if (t.down[c]) {
            o[i] = char(t.down[c]);
        } else {
            thread_local std::unique_ptr<QTextEncoder> e(cp1251()->makeEncoder());
            const QByteArray encoded = e->fromUnicode(text);
            // A letter the charset lacks comes back as '?': counted for the import's report.
            bool lost = false;
            // Starts at i because everything before it went through the table. Input and output
            // are compared at equal positions, and the test for 0x80 keeps a genuine '?' from
            // counting as a loss.
            for (int k = i; k < n && k < encoded.size(); ++k) {
                const QChar ch = p[k];
                if (ch.unicode() >= 0x80 && encoded.at(k) == '?') {
                    lost = true;
                    if (!lostTally().letters.contains(ch))
                        lostTally().letters.append(ch);
                }
            }
            // Counted once per text, while each distinct letter is listed once: two texts that
            // both lack the same letter give texts 2 and one letter.
            if (lost)
                ++lostTally().texts;
            return encoded;
        }
    }
    return out;
}

LostLetters takeLostLetters()
{
    LostLetters taken = lostTally();
    lostTally() = LostLetters();
    return taken;
}

LostLettersReport::LostLettersReport(const char* import)
    : name(import)
{
    // Discards what earlier work on this thread left behind. A report created inside another one's
    // lifetime therefore also wipes the outer one's counts.
    takeLostLetters();
}

LostLettersReport::~LostLettersReport()
{
    const LostLetters lost = takeLostLetters();
    if (lost.texts > 0)
        make_log_record(QStringLiteral("%1: %2 text(s) held letters the map's charset lacks, stored as '?': %3")
                            .arg(QString::fromLatin1(name))
                            .arg(lost.texts)
                            .arg(lost.letters));
}

QString from1251(const QByteArray& bytes)
{
    const Table1251& t = table1251();
    const int n = bytes.size();
    QString out(n, Qt::Uninitialized);
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
    QChar* o = out.data();
    for (int i = 0; i < n; ++i)
        o[i] = QChar(p[i] < 0x80 ? ushort(p[i]) : t.up[p[i] - 0x80]);
    return out;
}

LineReader::LineReader(QIODevice* device, QTextCodec* codec)
    : m_device(device)
{
    setCodec(codec);
}

void LineReader::setCodec(QTextCodec* codec)
{
    // Setting the same codec again keeps the decoder and any state it holds between calls.
    if (codec == m_codec && m_decoder)
        return;
    m_codec = codec;
    m_decoder.reset(codec ? codec->makeDecoder() : nullptr);
}

// A line handed back still counts as input, even when the device is closed or exhausted.
bool LineReader::atEnd() const
{
    return !m_hasBack && (!m_device || !m_device->isOpen() || m_device->atEnd());
}

qint64 LineReader::bytesLeft() const
{
    const qint64 device = m_device && m_device->isOpen() ? m_device->bytesAvailable() : 0;
    // The extra byte stands for the line end that nextRaw removed, so a returned "abc" counts as
    // 4.
    return device + (m_hasBack ? m_back.size() + 1 : 0);
}

// There is one slot: a second call before the next read replaces the first line. The line count
// steps back because nextRaw counts the line again.
void LineReader::unread(const QByteArray& raw)
{
    m_back = raw;
    m_hasBack = true;
    --m_lines;
}

// Gives the line without its end, as bytes. The reserved capacity survives resize(0), so a caller
// reusing one buffer avoids an allocation per line.
bool LineReader::nextRaw(QByteArray* raw)
{
    if (raw->capacity() < 256)
        raw->reserve(256);
    raw->resize(0);
    if (m_hasBack) {
        m_hasBack = false;
        // Swapping avoids a copy and leaves the caller's old buffer in m_back.
        raw->swap(m_back);
        ++m_lines;
        return true;
    }
    if (atEnd())
        return false;
    // Into a reused buffer, in pieces up to the line end; past the limit the rest is skipped.
    char buf[8192];
    bool ended = false;
    while (!ended) {
        const qint64 n = m_device->readLine(buf, sizeof buf);
        if (n <= 0)
            break;
        // readLine stops at a line end or a full buffer, so a piece without '\n' is either part of
        // a longer line or the last line of the device.
        ended = buf[n - 1] == '\n';
        if (raw->size() < kMaxLine)
            raw->append(buf, int(qMin<qint64>(n, kMaxLine - raw->size())));
    }
    // One '\n' and then one '\r' are removed, so "abc\r\n" and "abc\n" both give "abc".
    if (raw->endsWith('\n'))
        raw->chop(1);
    if (raw->endsWith('\r'))
        raw->chop(1);
    ++m_lines;
    return true;
}

bool LineReader::next(QString* line)
{
    if (!nextRaw(&m_raw)) {
        line->clear();
        return false;
    }
    *line = decode(m_raw);
    return true;
}

QString LineReader::decode(const QByteArray& raw)
{
    // The table needs no decoder state, so it replaces the decoder for this codec. With no codec
    // set, bytes are read as Latin-1.
    if (m_codec == cp1251())
        return from1251(raw);
    return m_decoder ? m_decoder->toUnicode(raw) : QString::fromLatin1(raw);
}

// Gives an empty string at the end of input as well as for a blank line; atEnd tells them apart.
QString LineReader::take()
{
    QString s;
    next(&s);
    return s;
}

QString deviceName(const QIODevice* device)
{
    const auto* file = qobject_cast<const QFileDevice*>(device);
    return file ? file->fileName() : QStringLiteral("(buffer)");
}

// Counts from the current position and seeks back there, so the device must be seekable. "a\nb"
// and "a\nb\n" both give 2.
qint64 countLines(QIODevice* device)
{
    if (!device || !device->isOpen())
        return 0;
    const qint64 start = device->pos();
    qint64 n = 0;
    bool open = false; // a last line without a line end
    QByteArray buf(1 << 16, Qt::Uninitialized);
    while (true) {
        const qint64 got = device->read(buf.data(), buf.size());
        if (got <= 0)
            break;
        const char* p = buf.constData();
        for (const char* at = p; (at = static_cast<const char*>(std::memchr(at, '\n', size_t(p + got - at)))); ++at)
            ++n;
        // Overwritten by each block, so after the loop it describes the last byte read.
        open = p[got - 1] != '\n';
    }
    if (open)
        ++n;
    device->seek(start);
    return n;
}

namespace {

inline ushort code(QChar c)
{
    return c.unicode();
}
inline ushort code(char c)
{
    // Through uchar, so bytes from 0x80 up do not turn into negative values.
    return uchar(c);
}
inline bool blank(ushort c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Exact: the significant digits (the first 18 kept; past them the value is either out of range or
// they fall below the cut) times a power of ten, truncated toward zero.
template <typename Ch>
bool scaled(const Ch* p, int n, int decimals, qint32* out)
{
    int i = 0;
    while (i < n && blank(code(p[i])))
        ++i;
    while (n > i && blank(code(p[n - 1])))
        --n;
    bool negative = false;
    if (i < n && (code(p[i]) == '-' || code(p[i]) == '+')) {
        negative = code(p[i]) == '-';
        ++i;
    }
    qint64 mant = 0;
    int kept = 0, significant = 0, fraction = 0;
    bool any = false, point = false;
    for (; i < n; ++i) {
        const ushort c = code(p[i]);
        if (c >= '0' && c <= '9') {
            any = true;
            // Counted before leading zeros are skipped: "0.05" has fraction 2 although only the 5
            // enters the mantissa.
            if (point)
                ++fraction;
            if (significant == 0 && c == '0')
                continue;
            ++significant;
            // Eighteen digits fit in a qint64. Later ones are only counted, and the shift makes up
            // for them.
            if (kept < 18) {
                mant = mant * 10 + (c - '0');
                ++kept;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Rejects empty text, a lone sign and a lone point.
    if (!any)
        return false;
    long exponent = 0;
    if (i < n && (code(p[i]) == 'e' || code(p[i]) == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (code(p[i]) == '-' || code(p[i]) == '+')) {
            expNegative = code(p[i]) == '-';
            ++i;
        }
        bool expAny = false;
        for (; i < n && code(p[i]) >= '0' && code(p[i]) <= '9'; ++i) {
            expAny = true;
            // Stops the exponent growing past six digits, so it cannot overflow, while the
            // remaining digits are still consumed.
            if (exponent < 100000)
                exponent = exponent * 10 + (code(p[i]) - '0');
        }
        if (!expAny)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    // Anything left over, such as a second point or a unit after the number, makes the text
    // invalid.
    if (i != n)
        return false;
    // "12.345" with 2 decimals has mantissa 12345 and shift 0 - 3 + 2 = -1, giving 1234. "1.5e3"
    // has mantissa 15 and shift 3 - 1 + 2 = 4, giving 150000.
    long shift = exponent - fraction + decimals + (significant - kept);
    qint64 v = mant;
    // Zero skips the scaling, so "0e999" is 0 and not out of range.
    if (v != 0) {
        if (shift > 0) {
            // A result of more than 11 digits cannot fit a qint32; refusing it here also keeps the
            // multiplication within qint64.
            if (kept + shift > 11)
                return false;
            while (shift-- > 0)
                v *= 10;
        } else {
            // Stops once the value reaches 0, so a huge negative exponent costs few steps.
            while (shift < 0 && v != 0) {
                v /= 10;
                ++shift;
            }
        }
    }
    // The sign is applied after the cut, which makes it truncate toward zero: "-1.29" with 1
    // decimal gives -12.
    if (negative)
        v = -v;
    // On every failure the caller's output value is left untouched.
    if (v > 2147483647LL || v < -2147483648LL)
        return false;
    *out = qint32(v);
    return true;
}

} // namespace

bool decimalToScaled(const char* text, int size, int decimals, qint32* out)
{
    return scaled(text, size, decimals, out);
}

bool decimalToScaled(const QChar* text, int size, int decimals, qint32* out)
{
    return scaled(text, size, decimals, out);
}

bool decimalToScaled(const QString& text, int decimals, qint32* out)
{
    return scaled(text.constData(), text.size(), decimals, out);
}

bool decimalToScaled(const QStringRef& text, int decimals, qint32* out)
{
    return scaled(text.constData(), text.size(), decimals, out);
}

// Writes units / 10^7 from the last digit backwards: 12345 gives "0.0012345" and -5 gives
// "-0.0000005". The longest result takes 21 characters of the buffer.
QString unitsToFixed7(qint64 units)
{
    char buf[32];
    char* e = buf + sizeof buf;
    char* p = e;
    const bool negative = units < 0;
    // Adding 1 before negating avoids overflow for the smallest qint64, whose magnitude has no
    // signed form.
    quint64 a = negative ? quint64(-(units + 1)) + 1 : quint64(units);
    for (int i = 0; i < 7; ++i, a /= 10)
        *--p = char('0' + a % 10);
    *--p = '.';
    do {
        *--p = char('0' + a % 10);
        a /= 10;
    } while (a);
    if (negative)
        *--p = '-';
    return QString::fromLatin1(p, int(e - p));
}

// Replaces character by character, so the length stays the same and "\r\n" becomes two spaces.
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
    // Quotes inside are doubled, which splitMidRow undoes: a"b is written as "a""b".
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Delimiters inside a quoted field do not split it: "a,b",c gives a,b and c. An empty row gives
// one empty field, and a trailing delimiter adds an empty last field.
QStringList splitMidRow(const QString& row, QChar delimiter)
{
    QStringList fields;
    const int n = row.size();
    const QChar quote = QLatin1Char('"');
    int i = 0;
    while (true) {
        if (i < n && row[i] == quote) {
            QString v;
            int j = i + 1;
            while (true) {
                const int q = row.indexOf(quote, j);
                if (q < 0) { // unclosed: to the row's end
                    v += row.midRef(j);
                    j = n;
                    break;
                }
                v += row.midRef(j, q - j);
                // Must be tested before the closing quote, since a doubled quote stands for one
                // character of the value.
                if (q + 1 < n && row[q + 1] == quote) {
                    v += quote;
                    j = q + 2;
                    continue;
                }
                // A quote closes the field only before a delimiter or the row's end. In "5"
                // pipe",x the quote after 5 is therefore kept, giving 5" pipe and x.
                if (q + 1 == n || row[q + 1] == delimiter) {
                    j = q + 1;
                    break;
                }
                v += quote; // a lone quote inside the value
                j = q + 1;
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
    // The size test keeps a lone quote from serving as both ends. One outer pair is removed, and
    // doubled quotes inside stay doubled.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        return t.mid(1, t.size() - 2);
    return t;
}

void reloadFields(MTemplate* t)
{
    // Without an active, open database the template keeps the fields it has.
    if (!activeDb.isEmpty() && currentDatabase().isOpen())
        read_template_fields_postgres(t);
}

} // namespace mapformats

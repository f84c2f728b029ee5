// Line reading, exact decimal coordinates and delimited rows shared by the exchange file readers
// and writers.

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class QTextCodec;
class QTextDecoder;
class MTemplate;

namespace mapformats {

QTextCodec* cp1251();
// Windows-1251 bytes of a text and back, through converters kept per thread (a codec's own
// toUnicode/fromUnicode opens a converter on every call).
QByteArray to1251(const QString& text);
QString from1251(const QByteArray& bytes);

// The map store's text form is Windows-1251: a letter it lacks (a, o with umlauts in real
// extracts) is stored as '?'. to1251 keeps a tally per thread of the texts that lost letters
// and which letters; an import holds a LostLettersReport over its run, which empties the tally
// at its start and logs it once at its end.
struct LostLetters
{
    qint64 texts = 0;
    QString letters; // each once, in the order met
};
LostLetters takeLostLetters();

class LostLettersReport
{
public:
    explicit LostLettersReport(const char* import);
    ~LostLettersReport();
    LostLettersReport(const LostLettersReport&) = delete;
    LostLettersReport& operator=(const LostLettersReport&) = delete;

private:
    const char* name;
};

// Lines of a device from its current position, one at a time (LF or CR LF ends a line). A line
// longer than the limit is cut there and its rest skipped, so no input makes it hold more.
class LineReader
{
public:
    explicit LineReader(QIODevice* device, QTextCodec* codec = cp1251());
    bool atEnd() const;
    // The next line; false (and an empty text) at the end.
    bool next(QString* line);
    bool nextRaw(QByteArray* raw);
    // The text of bytes read with nextRaw, in the reader's charset.
    QString decode(const QByteArray& raw);
    // The next line, empty at the end.
    QString take();
    // The bytes of a line just read are given again by the next read (one line back at most).
    void unread(const QByteArray& raw);
    // Bytes not yet read (a line given back included).
    qint64 bytesLeft() const;
    qint64 lines() const { return m_lines; }
    void setCodec(QTextCodec* codec);
    QTextCodec* codec() const { return m_codec; }
    static constexpr int kMaxLine = 1 << 20;

private:
    QIODevice* m_device;
    QTextCodec* m_codec = nullptr;
    qint64 m_lines = 0;
    QByteArray m_raw;
    QByteArray m_back; // the line given back by unread
    bool m_hasBack = false;
    std::shared_ptr<QTextDecoder> m_decoder; // keeps the codec's converter between lines
};

// A device's file name, or "(buffer)" for a device that is no file, for log lines.
QString deviceName(const QIODevice* device);

// Lines from the current position to the end; the position is kept.
qint64 countLines(QIODevice* device);

// Decimal text (blanks around, sign, fraction, exponent; "." only) as an integer count of
// 10^-decimals units, truncated toward zero, without going through a double. False when the text
// is not a number or the value does not fit in 32 bits.
bool decimalToScaled(const QString& text, int decimals, qint32* out);
bool decimalToScaled(const QStringRef& text, int decimals, qint32* out);
bool decimalToScaled(const char* text, int size, int decimals, qint32* out);
bool decimalToScaled(const QChar* text, int size, int decimals, qint32* out);
// Earth coordinate text (degrees) in 1e-7 degree units.
inline bool degreesToUnits(const QString& text, qint32* out) { return decimalToScaled(text, 7, out); }

// 1e-7 degree units as degrees with exactly seven decimals ("37.6859812", "-0.0000001").
QString unitsToFixed7(qint64 units);

// The text with CR and LF (and, with tabs, tab characters) replaced by blanks.
QString oneLine(QString text, bool tabs = false);
// A MID text value: between double quotes, inner quotes doubled, line breaks as blanks.
QString midQuoted(const QString& text);
// The fields of a MID row: a quoted field ends at a quote followed by the delimiter or the row's
// end, "" inside it is one quote; an unquoted field ends at the delimiter.
QStringList splitMidRow(const QString& row, QChar delimiter);
// A field's text with one pair of surrounding quotes removed.
QString unquoted(const QString& text);

// Fields come from the base when there is one; without a connection the template stands as given.
void reloadFields(MTemplate* t);

} // namespace mapformats

/*
 * Turns a QVariant into settings text and back, in the "@" notation of QSettings. toText picks the
 * form by type: plain text for strings, string lists, numbers and booleans, an "@Kind(...)" form
 * for the rest. fromText goes by the leading "@" and undoes that form; text without it stays a
 * QString, so the number 42 comes back as "42". The two byte helpers serve both "@ByteArray" and
 * "@Variant" and have to stay mirror images of each other.
 */
#include "common/inivalue.h"

#include <QDataStream>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <QtEndian>

#include <cctype>

namespace {

// The numbers inside "@Rect(...)", "@Size(...)", "@Point(...)": exactly `count` integers.
bool iniReadNumbers(const QString& inner, int count, QList<int>& out)
{
    // Empty parts are skipped, so extra spaces between the numbers do not change the count.
    const QStringList parts = inner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        // The number is appended before ok is tested, so after false the list may hold leftovers
        // and must not be used.
        out.append(part.toInt(&ok));
        if (!ok)
            return false;
    }
    return true;
}

// Bytes inside "@ByteArray(...)" and "@Variant(...)" as printable text: a settings list carries
// each value as text up to its first NUL, so every byte outside 20..7e becomes "\xhh" and a
// backslash "\\".
QString iniEscapeBytes(const QByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed; without this step byte e9 would be negative and the shift below
        // would give a wrong index. As uchar it yields 14 and 9, written as "e9".
        const uchar b = uchar(c);
        if (b == '\\') {
            out += QLatin1String("\\\\");
        } else if (b >= 0x20 && b < 0x7f) {
            out += QLatin1Char(c);
        } else {
            out += QLatin1String("\\x");
            out += QLatin1Char(digits[b >> 4]);
            out += QLatin1Char(digits[b & 15]);
        }
    }
    return out;
}

// Accepts just the two escapes iniEscapeBytes writes, with hex digits in either case; another one,
// such as "\n", fails. After false, out may hold the bytes read so far.
bool iniUnescapeBytes(const QString& text, QByteArray* out)
{
    out->clear();
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() > 0xff)
            return false;
        if (c != QLatin1Char('\\')) {
            out->append(char(c.unicode()));
            continue;
        }
        // Tested before the hex form, so that "\\x41" gives a backslash and the text x41, not the
        // byte 41.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\\')) {
            out->append('\\');
            ++i;
            continue;
        }
        // The length test comes first and keeps the at() calls inside the text: "\x41" at the very
        // end still passes, "\x4" does not.
        if (i + 3 >= text.size() || text.at(i + 1) != QLatin1Char('x') || !isxdigit(text.at(i + 2).toLatin1())
            || !isxdigit(text.at(i + 3).toLatin1()))
            return false;
        out->append(char(text.mid(i + 2, 2).toUInt(nullptr, 16)));
        // With the loop's own step this passes the four characters of "\x41".
        i += 3;
    }
    return true;
}

// Types "@Variant(...)" may carry here: those the settings editor can show and edit.
bool iniEditableVariantType(quint32 type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QRect:
    case QMetaType::QSize:
    case QMetaType::QPoint:
    case QMetaType::QColor:
        return true;
    default:
        return false;
    }
}

// Sets *ok to true on success and otherwise leaves it alone, so the caller has to hand it in as
// false.
QVariant iniDecodeVariant(const QString& inner, bool* ok)
{
    QByteArray bytes;
    // A streamed QVariant begins with its type number, four bytes, high byte first. Checking it
    // here turns other types away before the stream builds a value of them.
    if (!iniUnescapeBytes(inner, &bytes) || bytes.size() < 4 || !iniEditableVariantType(qFromBigEndian<quint32>(bytes.constData())))
        return QVariant();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_0); // the version QSettings writes "@Variant" in
    QVariant value;
    in >> value;
    // Bytes left over after the value count as damage, just like a stream that ends too early.
    if (in.status() != QDataStream::Ok || !in.atEnd() || !value.isValid())
        return QVariant();
    *ok = true;
    return value;
}

QString iniEncodeVariant(const QVariant& value)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Must match the version set in iniDecodeVariant, or the bytes would be read back
        // differently.
        out.setVersion(QDataStream::Qt_4_0);
        out << value;
    }
    return QStringLiteral("@Variant(") + iniEscapeBytes(bytes) + QLatin1Char(')');
}

} // namespace

QString IniValue::toText(const QVariant& value)
{
    switch (int(value.type())) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QString: {
        const QString text = value.toString();
        // A leading "@" is doubled so that fromText does not take the text for a typed form:
        // "@home" is written "@@home" and read back as "@home".
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    case QMetaType::QStringList:
        // The items "a" and "b" become "a,b", which fromText returns as one QString.
        return value.toStringList().join(QLatin1Char(','));
    case QMetaType::QByteArray: {
        return QStringLiteral("@ByteArray(") + iniEscapeBytes(value.toByteArray()) + QLatin1Char(')');
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        // Dates, times and colours, among others, end up here. fromText reads back just the types
        // iniEditableVariantType lists.
        return iniEncodeVariant(value);
    }
}

QVariant IniValue::fromText(const QString& text, bool* ok)
{
    bool good = true;
    QVariant value = text;
    // Has to be tested before the single "@", which would match such text as well.
    if (text.startsWith(QLatin1String("@@"))) {
        value = text.mid(1);
    } else if (text.startsWith(QLatin1Char('@'))) {
        // From here on the text counts as bad until one of the forms below has been read in full.
        good = false;
        const int open = text.indexOf(QLatin1Char('('));
        if (open > 0 && text.endsWith(QLatin1Char(')'))) {
            const QString kind = text.mid(1, open - 1);
            // For "@Size(10 20)", 12 characters with the bracket at 5, kind is the 4 characters
            // "Size" and inner the 12 - 5 - 2 = 5 characters "10 20".
            const QString inner = text.mid(open + 1, text.size() - open - 2);
            QList<int> n;
            if (kind == QLatin1String("Invalid") && inner.isEmpty()) {
                value = QVariant();
                good = true;
            } else if (kind == QLatin1String("ByteArray")) {
                QByteArray bytes;
                good = iniUnescapeBytes(inner, &bytes);
                value = bytes;
            } else if (kind == QLatin1String("Rect") && iniReadNumbers(inner, 4, n)) {
                value = QRect(n.at(0), n.at(1), n.at(2), n.at(3));
                good = true;
            } else if (kind == QLatin1String("Size") && iniReadNumbers(inner, 2, n)) {
                value = QSize(n.at(0), n.at(1));
                good = true;
            } else if (kind == QLatin1String("Point") && iniReadNumbers(inner, 2, n)) {
                value = QPoint(n.at(0), n.at(1));
                good = true;
            } else if (kind == QLatin1String("Variant")) {
                const QVariant decoded = iniDecodeVariant(inner, &good);
                if (good)
                    value = decoded;
            }
        }
        // An unknown kind or a half-read value is dropped and the whole text returned, so
        // "@Foo(1)" stays "@Foo(1)" with *ok false.
        if (!good)
            value = text;
    }
    if (ok)
        *ok = good;
    return value;
}

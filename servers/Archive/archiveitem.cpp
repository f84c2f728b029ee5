/*
 * Converts archive items to and from journal entries, and holds the rules that fit incoming
 * records and text to the archive's columns. encode and decode mirror each other field by field;
 * optional tail fields are recognised only by bytes being left over, so a change to one needs the
 * same change in the other.
 */
#include "servers/Archive/archiveitem.h"

#include <QDataStream>
#include <QString>

QByteArray ArchiveItem::encode() const
{
    QByteArray out;
    out.reserve(int(memSize()) + 32);
    QDataStream s(&out, QIODevice::WriteOnly);
    // Pins the stream format, so entries stay readable under another Qt release; decode must set
    // the same version.
    s.setVersion(QDataStream::Qt_4_5);
    s << quint8(kind);
    switch (kind) {
    case Record:
        s << rec << packet << qint8(type);
        if (check == CheckHeld)
            s << quint8(check);
        break;
    case LastState:
        s << rec;
        break;
    case Log:
    case UserLog:
        s << qint32(rec.id) << qint32(rec.time_unix) << level << text;
        if (kind == UserLog)
            s << quint8(check) << userId;
        else if (rule != 0)
            s << quint8(held ? 1 : 0) << rule;
        else if (held)
            s << quint8(1);
        break;
    }
    return out;
}

// Resets out first and sets its kind last, so after false it may hold a partly read item that must
// not be used.
bool ArchiveItem::decode(const QByteArray& bytes, ArchiveItem& out)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    out = ArchiveItem();
    quint8 kind = 0;
    s >> kind;
    switch (kind) {
    case Record: {
        qint8 type = 0;
        s >> out.rec >> out.packet >> type;
        out.type = type == 'a' ? 'a' : 'r';
        if (s.status() == QDataStream::Ok && !s.atEnd()) {
            quint8 check = 0;
            s >> check;
            if (check != CheckHeld)
                return false;
            out.check = CheckHeld;
        }
        break;
    }
    case LastState:
        s >> out.rec;
        break;
    case Log:
    case UserLog: {
        qint32 id = 0;
        qint32 time = 0;
        s >> id >> time >> out.level >> out.text;
        out.rec.id = id;
        out.rec.time_unix = time;
        if (kind == UserLog) {
            quint8 check = 0;
            s >> check >> out.userId;
            // A UserLog takes checks 0 to 2; CheckHeld belongs to records and is refused here.
            if (check > CheckEventAccepted)
                return false;
            out.check = Check(check);
        } else if (s.status() == QDataStream::Ok && !s.atEnd()) {
            quint8 held = 0;
            s >> held;
            // Bytes after the held byte mean a rule: 00 then 00 00 00 07 is rule 7, not held.
            // Alone, the byte must be 1, since encode leaves it out for an item neither held nor
            // with a rule.
            if (!s.atEnd()) {
                s >> out.rule;
                if (held > 1 || out.rule == 0)
                    return false;
            } else if (held != 1) {
                return false;
            }
            out.held = held == 1;
        }
        break;
    }
    default:
        return false;
    }
    out.kind = Kind(kind);
    // A read past the end at any earlier step leaves its mark in the status, so truncated entries
    // fail here.
    return s.status() == QDataStream::Ok;
}

namespace ArchiveRules {

// The 0 for 'z' is the NUL character, not the digit.
char storedType(qint8 kind)
{
    switch (kind) {
    case 'a':
        return 'a';
    case 'z':
        return 0;
    default:
        return 'r';
    }
}

QList<Sensor> columnSensors(const QList<Sensor>& sensors, QVector<qint16>* refused)
{
    QList<Sensor> out;
    out.reserve(sensors.size());
    // Numbers seen so far; 0 to kMaxArchiveSensor by index, the rest only for the refusal list.
    bool seen[kMaxArchiveSensor + 1] = {};
    for (const Sensor& s : sensors) {
        const int n = s.type;
        // Must precede the seen lookup, which a negative number would index out of bounds.
        if (n < 0 || (n >= 1 && n <= 4))
            continue;
        // refused is added to, not cleared, so one list can gather numbers over several calls.
        if (n > kMaxArchiveSensor) {
            if (refused && !refused->contains(s.type))
                refused->append(s.type);
            continue;
        }
        if (seen[n])
            continue;
        seen[n] = true;
        out.append(s);
    }
    return out;
}

QByteArray cleanText(const QByteArray& utf8)
{
    bool plain = true;
    for (const char c : utf8) {
        if (c == 0 || (uchar(c) & 0x80)) {
            plain = false;
            break;
        }
    }
    // ASCII without NUL is already valid UTF-8, so the common case skips the conversion.
    if (plain)
        return utf8;
    // Passing the size carries the conversion past embedded NULs: bytes 41 00 42 come out as 41
    // 42.
    QString text = QString::fromUtf8(utf8.constData(), utf8.size());
    text.remove(QChar(0));
    return text.toUtf8();
}

} // namespace ArchiveRules

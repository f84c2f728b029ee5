/*
 * Cuts a byte stream into answers with a small state machine: status, count, then rows. feed()
 * appends the new bytes and repeats the step for the current stage until one lacks bytes or finds
 * them malformed. A step moves pos only after its part is complete, so a waiting step can simply
 * run again from the same place on the next read.
 */
#include "plugins/Keyroster/keyrosterparser.h"

#include <QDataStream>
#include <QtEndian>

namespace {

QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

} // namespace

void KeyrosterParser::reset()
{
    buffer.clear();
    pos = 0;
    stage = Stage::Status;
    expected = 0;
    current = KeyrosterAnswer();
}

// The result includes the prefix, so a complete field is at least 4 and 0 can mean "wait". The
// null marker is tested before the cap, which it would exceed. Texts are UTF-16, so an odd byte
// count is malformed.
qint64 KeyrosterParser::fieldLength(int at, quint32 cap, bool text) const
{
    if (buffer.size() - at < 4)
        return 0;
    const quint32 n = qFromBigEndian<quint32>(buffer.constData() + at);
    if (n == 0xFFFFFFFFu) // a null field: the prefix alone
        return 4;
    if (n > cap || (text && n % 2))
        return -1;
    return 4 + qint64(n);
}

bool KeyrosterParser::feed(const QByteArray& bytes, QList<KeyrosterAnswer>* done, QString* error)
{
    buffer.append(bytes);
    for (;;) {
        Step step = Step::Wait;
        switch (stage) {
        case Stage::Status:
            step = takeStatus(done, error);
            break;
        case Stage::Count:
            step = takeCount(done);
            break;
        case Stage::Rows:
            step = takeRow(done, error);
            break;
        }
        // Without framing there is no place to resume from, so everything buffered goes. Answers
        // already appended to the caller's list remain.
        if (step == Step::Bad) {
            reset();
            return false;
        }
        if (step == Step::Wait)
            break;
    }
    // Only the incomplete part stays; it is shorter than one row.
    buffer.remove(0, pos);
    pos = 0;
    return true;
}

KeyrosterParser::Step KeyrosterParser::takeStatus(QList<KeyrosterAnswer>* done, QString* error)
{
    const qint64 len = fieldLength(pos, kMaxStatusBytes, false);
    if (len < 0) {
        if (error)
            *error = QStringLiteral("status longer than %1 bytes").arg(kMaxStatusBytes);
        return Step::Bad;
    }
    if (len == 0 || buffer.size() - pos < len)
        return Step::Wait;
    current = KeyrosterAnswer();
    current.status = buffer.mid(pos + 4, int(len - 4));
    pos += int(len);
    if (!current.isOpen()) {
        // An error answer carries nothing more.
        finish(done);
        return Step::Taken;
    }
    stage = Stage::Count;
    return Step::Taken;
}

KeyrosterParser::Step KeyrosterParser::takeCount(QList<KeyrosterAnswer>* done)
{
    if (buffer.size() - pos < 4)
        return Step::Wait;
    expected = qFromBigEndian<qint32>(buffer.constData() + pos);
    pos += 4;
    if (expected <= 0)
        finish(done);
    else
        stage = Stage::Rows;
    return Step::Taken;
}

// The row is measured before anything is decoded. A two-character text and a null one make 4 + 8 +
// 4 + 4 = 20 bytes; with 19 buffered, pos stays put.
KeyrosterParser::Step KeyrosterParser::takeRow(QList<KeyrosterAnswer>* done, QString* error)
{
    int at = pos + 4; // past the integer
    qint64 total = 4;
    for (int text = 0; text < 2; ++text) {
        const qint64 len = fieldLength(at, kMaxTextBytes, true);
        if (len < 0) {
            if (error)
                *error = QStringLiteral("row %1: a text longer than %2 bytes or of odd length")
                             .arg(current.rows.size() + 1)
                             .arg(kMaxTextBytes);
            return Step::Bad;
        }
        if (len == 0 || buffer.size() - at < len)
            return Step::Wait;
        at += int(len);
        total += len;
    }
    // In this stream version a QDate takes four bytes; from Qt 5.0 on it takes eight.
    total += 4; // the date's day number
    if (buffer.size() - pos < total)
        return Step::Wait;
    // The row is whole: Qt's own reader decodes it, as the server's writer made it.
    QDataStream in(QByteArray::fromRawData(buffer.constData() + pos, int(total)));
    v11(in);
    KeyrosterRow row;
    in >> row.value >> row.first >> row.second >> row.date;
    current.rows.append(row);
    pos += int(total);
    if (current.rows.size() >= expected)
        finish(done);
    return Step::Taken;
}

// pos is left alone, so the next answer is read from the bytes right behind this one.
void KeyrosterParser::finish(QList<KeyrosterAnswer>* done)
{
    if (done)
        done->append(current);
    current = KeyrosterAnswer();
    stage = Stage::Status;
    expected = 0;
}

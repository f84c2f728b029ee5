#pragma once

// The touch-key server's answers, read as they come over TCP: QByteArray status, and for "Open" a
// qint32 count and that many rows (qint32, QString, QString, QDate; a version 11 data stream, no
// framing). Bytes are buffered across reads; an answer is handed out only when whole, and the bytes
// after it are kept for the next one. Each row is decoded once, so an answer split into many reads
// costs what one read does. A count never reserves anything: rows are kept as their bytes arrive.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

struct KeyrosterRow
{
    qint32 value = 0;
    QString first;
    QString second;
    QDate date;
};

struct KeyrosterAnswer
{
    QByteArray status;
    // Only for "Open"; a negative count gives none.
    QList<KeyrosterRow> rows;
    bool isOpen() const { return status == "Open"; }
};

class KeyrosterParser
{
public:
    // Longest status and text field taken; longer ones cannot come from the server and drop the buffer.
    static constexpr quint32 kMaxStatusBytes = 1024;
    static constexpr quint32 kMaxTextBytes = 1 << 20;

    // Adds the bytes of one read; every answer they complete is appended to `done`. False when the
    // bytes cannot be an answer (a field longer than its cap, a text of odd length): the buffer and
    // the answer begun are dropped and *error says why.
    bool feed(const QByteArray& bytes, QList<KeyrosterAnswer>* done, QString* error = nullptr);
    // Forgets everything buffered (a new connection).
    void reset();
    // Bytes kept for the answer not yet whole.
    int pendingBytes() const { return buffer.size() - pos; }

private:
    enum class Stage { Status, Count, Rows };
    // The length of the whole field (prefix included) at `at`, 0 while its prefix is incomplete, -1
    // when it is malformed.
    qint64 fieldLength(int at, quint32 cap, bool text) const;
    // Step results: a part was taken, more bytes are needed, or the bytes are malformed.
    enum class Step { Taken, Wait, Bad };
    Step takeStatus(QList<KeyrosterAnswer>* done, QString* error);
    Step takeCount(QList<KeyrosterAnswer>* done);
    Step takeRow(QList<KeyrosterAnswer>* done, QString* error);
    void finish(QList<KeyrosterAnswer>* done);

    QByteArray buffer;
    int pos = 0;
    Stage stage = Stage::Status;
    qint32 expected = 0;
    KeyrosterAnswer current;
};

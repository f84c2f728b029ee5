#pragma once

// Reads one report answer into its typed form. Every count is checked against the bytes left
// before anything is read or reserved for it (a count whose smallest items cannot fit is
// malformed), a text length of 0xFFFFFFFF is the null text and an odd one malformed. The first
// failure is sticky: later reads do nothing, so a decoder runs to its end and the verdict names
// the first object whose block did not read whole.

#include "servers/reckonengine/motionrecords.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QVector>

// The outcome of decoding one answer.
struct AnswerVerdict
{
    bool complete = false;
    int brokenAt = -1; // first object whose block is cut or malformed; -1 when complete
    QString reason;    // what failed, for the log line
};

// The smallest stream size of one item: what a count of them must at least find left.
template <typename T>
struct StreamSize;
template <> struct StreamSize<bool> { static constexpr qint64 bytes = 1; };
template <> struct StreamSize<qint16> { static constexpr qint64 bytes = 2; };
template <> struct StreamSize<qint32> { static constexpr qint64 bytes = 4; };
template <> struct StreamSize<quint32> { static constexpr qint64 bytes = 4; };
template <> struct StreamSize<qint64> { static constexpr qint64 bytes = 8; };
template <> struct StreamSize<double> { static constexpr qint64 bytes = 8; };
template <> struct StreamSize<QString> { static constexpr qint64 bytes = 4; };
template <> struct StreamSize<QPoint> { static constexpr qint64 bytes = 8; };
template <typename T> struct StreamSize<QList<T>> { static constexpr qint64 bytes = 4; };
template <typename T> struct StreamSize<QVector<T>> { static constexpr qint64 bytes = 4; };
template <typename K, typename V>
struct StreamSize<QPair<K, V>> { static constexpr qint64 bytes = StreamSize<K>::bytes + StreamSize<V>::bytes; };

class AnswerReader
{
public:
    static constexpr bool reading = true;

    // versioned: stream version 11; the route history answers are read without one.
    explicit AnswerReader(const QByteArray& bytes, bool versioned = true);

    bool ok() const { return failure.isEmpty(); }
    // Marks the answer malformed (first call wins).
    void fail(const QString& reason);

    void value(bool& v);
    void value(qint16& v);
    void value(qint32& v);
    void value(quint32& v);
    void value(qint64& v);
    void value(double& v);
    void value(QString& v);
    void value(QPoint& v);
    template <typename T> void value(QList<T>& v) { list(v); }
    template <typename T> void value(QVector<T>& v) { list(v); }
    template <typename K, typename V> void value(QPair<K, V>& v)
    {
        value(v.first);
        value(v.second);
    }

    // A list or vector: qint32 count, then the items.
    template <typename L> void list(L& out)
    {
        using T = typename L::value_type;
        out.clear();
        const int n = count(StreamSize<T>::bytes);
        if (n <= 0)
            return;
        out.reserve(n);
        for (int i = 0; i < n && ok(); ++i) {
            T item{};
            value(item);
            if (ok())
                out.append(item);
        }
    }
    // A QMap in its stream form (quint32 count, then the pairs as they stand: largest key first,
    // repeated keys kept) as a list of pairs in stream order.
    template <typename K, typename V> void map(QList<QPair<K, V>>& out) { list(out); }

    // The engine's own stream forms, with their counts checked first.
    void segments(QList<Segment>& out);
    void speedings(QList<speeding>& out);

    // Reads one object's block with read(block); the block is appended only when it read whole.
    template <typename B, typename F> void blocks(QList<B>& out, int n, F read)
    {
        out.clear();
        for (int i = 0; i < n && ok(); ++i) {
            B b{};
            read(b);
            if (!ok())
                return;
            out.append(b);
            ++done;
        }
    }
    // Fields a server writes for each object after the last one, where older readers stop:
    // read(block) for each block when bytes are left, nothing otherwise.
    template <typename B, typename F> void trailing(QList<B>& out, F read)
    {
        if (!ok() || in.atEnd())
            return;
        for (B& b : out) {
            read(b);
            if (!ok())
                return;
        }
    }
    // Objects read whole so far; blocks() counts them, a decoder with its own loop calls
    // objectDone().
    int completeObjects() const { return done; }
    void objectDone() { ++done; }

    // The verdict once the decoder has run: complete when nothing failed and no byte is left.
    AnswerVerdict verdict() const;

private:
    // Reads a qint32 or quint32 count; -1 (and the stream marked malformed) when its items
    // could not fit in the bytes left.
    int count(qint64 minItemBytes);
    qint64 left() const;
    template <typename L> void engineList(L& out, qint64 itemBytes, const char* what);

    QByteArray data;
    QDataStream in;
    QString failure;
    int done = 0;
};

#pragma once

// Small database and request helpers of the objects server.
//
// Every value that comes from a request goes to the database as a bound value; id lists go as
// one bound integer array. Text columns are bound as QString, bytea columns as QByteArray.

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "common/records.h"

namespace Okdb {

// Prepares and runs sql with positional binds; logs what failed and returns false on any error.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& binds, const QString& what);

// A PostgreSQL integer array literal ("{1,2,3}") made from integers only, bound as one value
// and cast with CAST(? AS integer[]).
QString intArray(const QList<int>& list);
// "5,7,9": ids as the log lines show them.
QString joinIds(const QList<int>& list);

// One transaction of single statements. Nothing is kept unless commit() succeeds; the destructor
// rolls back a transaction that is still open. The statements live until the transaction ends:
// a prepared statement cannot be released while a failed transaction is still open.
class Transaction
{
public:
    Transaction(const QSqlDatabase& db, const QString& what);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isOpen() const { return m_open; }
    // The connection it runs on: queries on it see the transaction's rows.
    const QSqlDatabase& db() const { return m_db; }
    // Runs one statement; the query stays valid (rows can be read) until the transaction ends.
    QSqlQuery* exec(const QString& sql, const QVariantList& binds);
    bool commit();
    void rollback();

private:
    QSqlDatabase m_db;
    QString m_what;
    bool m_open = false;
    QList<QSqlQuery*> m_queries;
};

// The character code columns ("Visible", "Vid"): the first character of the text as a signed
// 8-bit code, 0 for an empty text, a null value or a character above 255.
qint16 codeFromText(const QVariant& value);
// The one-character text of the code's low 8 bits; code 0 (NUL, which a text column cannot hold)
// gives an empty text. Never a null value.
QString textFromCode(qint16 code);
// "Enum" split at ';' keeping empty parts (an empty or missing text gives one empty text).
QStringList splitEnum(const QVariant& value);
// A text never bound as NULL.
inline QString nonNull(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Locks the "Objects" rows of ids to the end of the transaction, in id order, as every writer of
// an object's rows does before it deletes or changes them (a retranslator storing a peer's card
// too): a writer that came second then sees the rows the first one committed. False when the
// statement failed. missing, when given, gets the ids that name no object (deleted meanwhile):
// rows stored for them would bring them back.
bool lockObjects(Transaction& t, const QList<int>& ids, QList<int>* missing = nullptr);

// Device numbers. A receiver knows a device by its object's "modem" value, so within one device
// type (the object's "hard_type" value; an object without one has the empty type) no two objects
// may share a device number. Objects without a device number (no or an empty "modem") are none.
//
// The identity (device number and type) of each of ids that has a device number, as one byte
// array each, for telling whether a command changed it.
bool deviceIdentities(Transaction& t, const QList<int>& ids, QHash<int, QByteArray>& out);
// The first object of ids whose device number another object of the same type has too: its id,
// and the other's in *other; 0 when there is none, -1 when the statement failed.
int deviceNumberClash(Transaction& t, const QList<int>& ids, int* other);

// Rows of an object, inside a transaction; false when the statement failed.
bool insertCard(Transaction& t, int objectId, const CardsProperty& p);
bool insertSensor(Transaction& t, int objectId, const SensorInfoX& s);
// The "Commands" row; its new "Id", or 0 when the insert failed.
int insertCommandRow(Transaction& t, int objectId, const CmdDesc& d);
bool insertParam(Transaction& t, int commandId, const ParamDesc& p);

} // namespace Okdb

namespace Okreq {

// Smallest stream forms, to bound loops on counts that come from outside.
constexpr int kMinCardBytes = 4 + 4 + 4 + 4 + 2 + 4;
constexpr int kMinSensorBytes = 4 + 4 + 4 + 4 + 2 + 2 + 4 + 4;
constexpr int kMinCmdBytes = 4 + 4 + 4 + 4 + 4 + 4;
constexpr int kMinParamBytes = 4 + 4 + 4 + 4 + 4;

inline bool ok(const QDataStream& in) { return in.status() == QDataStream::Ok; }

// Reads n items with readItem (none for n <= 0), false as soon as one is not read whole. Never
// reserves more than the remaining bytes can hold, at minItemBytes an item.
template <typename T, typename ReadItem>
bool readEach(QDataStream& in, qint32 n, int minItemBytes, QList<T>& out, ReadItem readItem)
{
    out.clear();
    if (!ok(in))
        return false;
    if (n <= 0)
        return true;
    out.reserve(streamReserveLimit(in, n, minItemBytes));
    for (qint32 i = 0; i < n; ++i) {
        T item;
        if (!readItem(item))
            return false;
        out.append(item);
    }
    return true;
}

// Reads n records (none for n <= 0). Stops at the stream's end: false when the bytes do not hold
// n whole records. Never reserves more than the remaining bytes can hold.
template <typename T>
bool readRecords(QDataStream& in, qint32 n, int minItemBytes, QList<T>& out)
{
    return readEach(in, n, minItemBytes, out, [&in](T& item) {
        if (in.atEnd())
            return false;
        in >> item;
        return ok(in);
    });
}

// A QList<int> in Qt's stream form, count checked against the bytes left.
bool readIdList(QDataStream& in, QList<int>& out);

// One device command of a request with the parameters that follow it.
struct Command
{
    CmdDesc desc;
    QList<ParamDesc> params;
};

// A CmdDesc followed by its NumParams ParamDesc (none when NumParams <= 0).
bool readCommand(QDataStream& in, Command& out);
bool readCommands(QDataStream& in, qint32 n, QList<Command>& out);

} // namespace Okreq

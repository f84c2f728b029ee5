#pragma once

// The rows of archive.master_table as COPY text: the data travels outside the statement text,
// so nothing a device sends can change a statement. Column names come from int16 sensor
// numbers only.

#include "servers/Archive/archiveitem.h"

#include <QByteArray>
#include <QVector>

#include <vector>

class ArchiveCopyBatch
{
public:
    // Sensor numbers with columns in rows (ascending, each once), from the records of items.
    static QVector<qint16> sensorNumbers(const std::vector<const ArchiveItem*>& records);

    // "COPY archive.master_table (time_unix, type, id_object, source_packet, sens_1, sens_2,
    // sens_3, sens_4, sens_N, status_N...) FROM STDIN", with " (FORMAT binary)" when binary.
    static QByteArray statement(const QVector<qint16>& numbers, bool binary = false,
                                const QByteArray& table = QByteArrayLiteral("archive.master_table"));
    // The column list of statement(), without the parentheses.
    static QByteArray columns(const QVector<qint16>& numbers);

    explicit ArchiveCopyBatch(const QVector<qint16>& numbers);
    // Appends one row (tab-separated, \N for a sensor the record lacks, newline at the end).
    void appendRow(QByteArray& out, const ArchiveItem& record);

    // The binary form, for columns of the types the writer creates (integer, character(1),
    // bytea, real, smallint): cheaper for the server to read than text.
    static void appendBinaryHeader(QByteArray& out);
    static void appendBinaryTrailer(QByteArray& out);
    void appendBinaryRow(QByteArray& out, const ArchiveItem& record);

    // Text forms used in rows.
    static void appendInt(QByteArray& out, qint64 v);
    static void appendFloat(QByteArray& out, float v);
    static void appendByteaHex(QByteArray& out, const QByteArray& bytes); // \\x then hex, COPY-escaped

private:
    QVector<qint16> numbers;
    std::vector<int> slotOf; // sensor number -> column pair index, -1 when not in this batch
    std::vector<const Sensor*> row;
};

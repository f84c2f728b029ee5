#pragma once

// The meter configuration file: the meter records the metering tree editor writes for an RDCC
// and the registry editor loads back. Qt's list form at stream version 11, big-endian: quint32
// count N, then N ZRDCCCard records (qint32 global_id, qint8 Type, then UIN, Number, Model,
// Description, KI_Number as byte arrays: quint32 length and the bytes, 0xFFFFFFFF for a null
// array). No header or trailer; a record takes at least 25 bytes.

#include <QList>
#include <QString>

#include "common/records.h"

class QIODevice;

class MeterFile
{
public:
    // global_id, Type and five null byte arrays.
    static constexpr int kMinRecordBytes = 4 + 1 + 5 * 4;

    // The record of one metering object: id and type as given; Description, UIN, Model and Number
    // from the card properties "description", "modem", "counter_type", "counter_number" (exact
    // names, the later property of a name wins); the fields no property fills and KI_Number stay null.
    static ZRDCCCard cardFromObject(int id, qint8 type, const EnergoObject& object);

    // The file's bytes for these records.
    static QByteArray encode(const QList<ZRDCCCard>& cards);
    // Writes the file through QSaveFile: on failure the old file is left whole and *error says why.
    static bool save(const QString& path, const QList<ZRDCCCard>& cards, QString* error);

    // Reads the records from device as it streams; *cards gets them only when all N are whole
    // (else false, *cards untouched, *error says why). Room is reserved only for what the bytes
    // left can hold; bytes after the last record are ignored.
    static bool read(QIODevice* device, QList<ZRDCCCard>* cards, QString* error);
    static bool decode(const QByteArray& bytes, QList<ZRDCCCard>* cards, QString* error);
    static bool load(const QString& path, QList<ZRDCCCard>* cards, QString* error);
};

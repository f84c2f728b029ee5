/*
 * Turns lists of meter records into a counted byte stream and back, and keeps that stream on disk.
 * Saving encodes the whole list in memory before anything is written, while loading a file and
 * decoding a byte array end in the same streaming reader, so both accept and refuse the same
 * input. Failures leave through one helper that logs the reason, hands it to the caller and yields
 * false. Nothing is kept between calls.
 */
#include "admin/Counterdesk/meterfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>

namespace {

QString trMeter(const char* text)
{
    return QCoreApplication::translate("MeterFile", text);
}

bool fail(QString* error, const QString& why)
{
    qWarning().noquote() << "Meter records:" << why;
    // A null error pointer is allowed: the caller then gets just false, and the reason is in the
    // log.
    if (error)
        *error = why;
    return false;
}

} // namespace

ZRDCCCard MeterFile::cardFromObject(int id, qint8 type, const EnergoObject& object)
{
    ZRDCCCard card;
    card.global_id = id;
    card.Type = type;
    for (const CardsProperty& p : object.card) {
        if (p.Name == QLatin1String("description"))
            card.Description = p.Value;
        else if (p.Name == QLatin1String("modem"))
            card.UIN = p.Value;
        else if (p.Name == QLatin1String("counter_type"))
            card.Model = p.Value;
        else if (p.Name == QLatin1String("counter_number"))
            card.Number = p.Value;
    }
    return card;
}

QByteArray MeterFile::encode(const QList<ZRDCCCard>& cards)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The reader sets the same version. Changing one side alone could change how fields are laid
    // out and make stored files unreadable.
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(cards.size());
    for (const ZRDCCCard& card : cards)
        out << card;
    return bytes;
}

bool MeterFile::save(const QString& path, const QList<ZRDCCCard>& cards, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, trMeter("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = encode(cards);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is taken before cancelWriting(), so no later call on the file can alter the
        // message.
        const QString why = trMeter("Cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return fail(error, why);
    }
    return true;
}

bool MeterFile::read(QIODevice* device, QList<ZRDCCCard>* cards, QString* error)
{
    QDataStream in(device);
    in.setVersion(QDataStream::Qt_4_5);
    // Records gather here first, so a stream that breaks at the third of five leaves *cards as it
    // was.
    QList<ZRDCCCard> read;
    // Written as qint32 and read as quint32, the same four bytes: FFFFFFFF becomes a huge count
    // that runs out of data, not a negative one.
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return fail(error, trMeter("The data hold no meter count."));
    // A count never drives an allocation past what the bytes left can hold.
    read.reserve(streamReserveLimit(in, count, kMinRecordBytes));
    for (quint32 i = 0; i < count; ++i) {
        ZRDCCCard card;
        in >> card;
        if (in.status() != QDataStream::Ok)
            return fail(error, trMeter("%1 meters announced, only %2 whole records present.")
                                   .arg(count)
                                   .arg(i));
        read.append(card);
    }
    *cards = read;
    return true;
}

bool MeterFile::decode(const QByteArray& bytes, QList<ZRDCCCard>* cards, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, cards, error);
}

bool MeterFile::load(const QString& path, QList<ZRDCCCard>* cards, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, trMeter("Cannot read %1: %2").arg(path, file.errorString()));
    return read(&file, cards, error);
}

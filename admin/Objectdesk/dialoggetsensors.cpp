/*
 * Turns each example sensor into one row of eight text cells, in list order, with the calibration
 * bytes unpacked into readable number pairs.
 */
#include "admin/Objectdesk/dialoggetsensors.h"

#include "admin/Objectdesk/cardvalue.h"

#include <QStandardItem>

DialogGetSensors::DialogGetSensors(QWidget* parent) : ExamplePicker(parent)
{
    setWindowTitle(tr("Example of sensors"));
}

QString DialogGetSensors::rateText(const QByteArray& rate)
{
    QStringList entries;
    // An entry is four bytes: two 16-bit numbers, low byte first. E8 03 0A 00 gives "1000:10"; one
    // to three bytes left over at the end are ignored.
    for (int i = 0; i + 4 <= rate.size(); i += 4) {
        // The cast to quint8 comes first because char may be signed: a byte from 0x80 up would
        // otherwise set all the higher bits.
        const auto byte = [&rate](int at) { return uint(quint8(rate.at(at))); };
        entries.append(QStringLiteral("%1:%2").arg(byte(i) | (byte(i + 1) << 8)).arg(byte(i + 2) | (byte(i + 3) << 8)));
    }
    return entries.join(QStringLiteral(" "));
}

void DialogGetSensors::prepare(const QList<SensExample>& examples)
{
    startTable({QObject::tr("Name"), QObject::tr("Measure"), QObject::tr("N sensor"), QObject::tr("Calculate"),
                QObject::tr("Type"), QObject::tr("Quality"), QObject::tr("Enum"), QObject::tr("Rate")});
    for (const SensExample& e : examples) {
        appendExample({new QStandardItem(e.Name), new QStandardItem(e.Measure),
                       new QStandardItem(QString::number(e.Type)), new QStandardItem(e.Calculate),
                       new QStandardItem(CardValue::visibleText(e.Vid)),
                       new QStandardItem(QString::number(e.Quality)), new QStandardItem(e.Enum.join(QLatin1Char(';'))),
                       new QStandardItem(rateText(e.Rate))});
    }
    finishTable();
}

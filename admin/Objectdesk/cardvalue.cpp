#include "admin/Objectdesk/cardvalue.h"

#include <QColor>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QStandardItem>

namespace {

template <typename T>
QVariant readCardStreamed(const QByteArray& value)
{
    QDataStream in(value);
    in.setVersion(QDataStream::Qt_4_5);
    T v{};
    in >> v;
    if (in.status() != QDataStream::Ok)
        return QVariant::fromValue(T{});
    return QVariant::fromValue(v);
}

template <typename T>
QByteArray writeCardStreamed(const T& v)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << v;
    return bytes;
}

} // namespace

bool CardValue::isKnown(int type)
{
    switch (type) {
    case Bool:
    case Int:
    case Real:
    case Text:
    case Date:
    case DateTime:
    case Colour:
    case Picture:
        return true;
    default:
        return false;
    }
}

QVariant CardValue::decode(int type, const QByteArray& value)
{
    switch (type) {
    case Bool:
        return readCardStreamed<bool>(value);
    case Int: {
        bool ok = false;
        const int v = QString::fromLatin1(value).trimmed().toInt(&ok, 10);
        return ok ? v : 0;
    }
    case Real: {
        bool ok = false;
        const double v = QLocale::c().toDouble(QString::fromLatin1(value).trimmed(), &ok);
        return ok ? v : 0.0;
    }
    case Text:
        return QString::fromUtf8(value);
    case Date:
        return readCardStreamed<QDate>(value);
    case DateTime:
        return readCardStreamed<QDateTime>(value);
    case Colour:
        return readCardStreamed<QColor>(value);
    case Picture:
        return readCardStreamed<QImage>(value);
    default:
        return QVariant();
    }
}

QByteArray CardValue::encode(int type, const QVariant& content)
{
    switch (type) {
    case Bool:
        return writeCardStreamed(content.toBool());
    case Int:
        return QByteArray::number(content.toLongLong());
    case Real:
        return QByteArray::number(content.toDouble(), 'g', 15);
    case Text:
        return content.toString().toUtf8();
    case Date:
        return writeCardStreamed(content.toDate());
    case DateTime:
        return writeCardStreamed(content.toDateTime());
    case Colour:
        return writeCardStreamed(content.value<QColor>());
    case Picture:
        return writeCardStreamed(content.value<QImage>());
    default:
        // A type the editor cannot show: what was typed, in UTF-8 (Latin-1 would lose letters).
        return content.toString().toUtf8();
    }
}

void CardValue::fillCell(QStandardItem* cell, int type, const QByteArray& value)
{
    const QVariant content = decode(type, value);
    if (isDecoration(type)) {
        cell->setData(content, Qt::DecorationRole);
        cell->setEditable(false);
    } else if (content.isValid()) {
        cell->setData(content, Qt::EditRole);
    }
    cell->setData(value, StoredRole);
}

QVariant CardValue::cellContent(const QStandardItem* cell, int type)
{
    return cell->data(isDecoration(type) ? Qt::DecorationRole : Qt::EditRole);
}

QByteArray CardValue::cellBytes(const QStandardItem* cell, int type)
{
    const QVariant content = cellContent(cell, type);
    const QVariant stored = cell->data(StoredRole);
    if (stored.isValid()) {
        const QByteArray bytes = stored.toByteArray();
        const QVariant shown = decode(type, bytes);
        // An unknown type shows nothing: an untouched cell is empty.
        const bool untouched = isKnown(type) ? content == shown
                                             : (!content.isValid() || content.toString().isEmpty());
        if (untouched)
            return bytes;
    }
    return encode(type, content);
}

qint16 CardValue::visibleCode(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const ushort code = text.at(0).unicode();
    if (code > 255)
        return 0;
    return qint16(qint8(quint8(code)));
}

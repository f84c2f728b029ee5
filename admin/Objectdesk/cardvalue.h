#pragma once

// The value of a card property as the card editors show it: Value bytes decoded by the property's
// Type into what a table cell holds, and back. Types 1, 14, 16, 67 and 70 travel in their
// QDataStream form (version 11) over the Value bytes alone, 2 and 6 as decimal text, 10 as UTF-8.
// A save writes the stored bytes back unless the cell now holds something else, so a value the
// editor cannot show, or shows rounded, is never rewritten by a save that did not touch it.

#include <QByteArray>
#include <QVariant>

class QStandardItem;

class CardValue
{
public:
    enum Kind { Bool = 1, Int = 2, Real = 6, Text = 10, Date = 14, DateTime = 16, Colour = 67, Picture = 70 };

    // Role of a Value cell holding the bytes it was built from.
    static constexpr int StoredRole = Qt::UserRole;

    // The cell content for Value under Type: an edit value (EditRole), a decoration (colour,
    // picture) or nothing (unknown types).
    static QVariant decode(int type, const QByteArray& value);
    static bool isDecoration(int type) { return type == Colour || type == Picture; }
    static bool isKnown(int type);

    // The bytes for a cell's content under Type (what a fresh save writes).
    static QByteArray encode(int type, const QVariant& content);

    // Fills a Value cell from stored bytes: content, stored bytes, editability.
    static void fillCell(QStandardItem* cell, int type, const QByteArray& value);
    // The bytes a save sends for a Value cell: the stored ones while the cell still shows what they
    // decode to under type, else the cell's content encoded.
    static QByteArray cellBytes(const QStandardItem* cell, int type);
    // The cell's content (edit value or decoration, by type).
    static QVariant cellContent(const QStandardItem* cell, int type);

    // The Visible code of a cell text: its first character's code when below 256, sign-extended
    // from 8 bits; 0 for an empty text or a wider character.
    static qint16 visibleCode(const QString& text);
    static QChar visibleChar(qint16 code) { return QChar(ushort(quint8(code & 0xff))); }
    // The character as a cell shows it: code 0 (none) as an empty text.
    static QString visibleText(qint16 code) { return (code & 0xff) == 0 ? QString() : QString(visibleChar(code)); }
};

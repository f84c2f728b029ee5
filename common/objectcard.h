#pragma once

// Rules of an object's card that the objects server and the admin panel's card editor both apply:
// what may name an object (its "name" row), and the version a card save carries so that a save
// made on a card changed meanwhile is refused.

#include <QByteArray>
#include <QList>
#include <QString>

struct CardsProperty;

namespace ObjectCard {

// The longest object name, in characters.
constexpr int kMaxName = 255;

// Why a "name" row's value (UTF-8) cannot name an object: blank (zero-width characters count as
// blank), holding NUL, a line break or another control character, not UTF-8 or too long; empty
// when it can.
QString nameProblem(const QByteArray& value);

// Why these card rows cannot be an object's card: not exactly one "name" row, or its value cannot
// name an object (nameProblem); empty when they can.
QString cardNamesProblem(const QList<CardsProperty>& rows);

// The version of a card: a digest of its "Get_object_card_v2" answer bytes.
QByteArray version(const QByteArray& cardAnswer);
// The version of a metering object's card rows, as its tree and "Get_card" answers carry them:
// a digest of their list in a version 11 stream.
QByteArray rowsVersion(const QList<CardsProperty>& rows);

} // namespace ObjectCard

#pragma once

// The catalogue of event codes: the codes that end operator texts in braces, the rights on an
// object (201 to 204) and the map display choices (211, 212), as a two-level tree.

#include <QDataStream>
#include <QList>

// int32 5 top-level nodes; a node is int32 id (0 for a group heading, else the code), a UTF-8
// byte array text and int32 child count, followed by its children.
void writeEventCatalogue(QDataStream& out);
// Every code of the catalogue in wire order.
QList<qint32> eventCatalogueCodes();

#pragma once

// The outside data provider's SOAP 1.1 documents: one measurement per record
// ("ws:add-measurement-request") and the reference tables of the exported objects
// ("ws:synchronize-table-request").

#include "common/records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace provider {
// The provider's namespace, bound to the prefix ws in every document.
extern const char* const Namespace;
}

class Monitoring : public QObject
{
    Q_OBJECT
public:
    static QByteArray Measurement(const MobData& record, const QHash<quint16, QString>& texts);
};

class Tables : public QObject
{
    Q_OBJECT
public:
    // Empty when a statement failed (logged).
    static QByteArray SaveItem(QSqlDatabase database, uint objectId);
    // restricted: the export names objects, so an empty idToTranslate exports none.
    static QByteArray SynchronizeTable(QSqlDatabase database, const QList<uint>& idToTranslate,
                                       const QList<uint>& idToNotTranslate, bool restricted = false);
    // The five statements of the full document.
    static QStringList fullStatements(const QList<uint>& idToTranslate, const QList<uint>& idToNotTranslate,
                                      bool restricted = false);
};

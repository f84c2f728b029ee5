#pragma once

// PulselogWire: the byte forms of the medical check book ("Pulselog_Server1"): the new row and
// the row request, the "GetRows" answer and the "NewRow" notice. Static, no widgets.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class PulselogWire
{
public:
    struct Check
    {
        QDateTime time;
        QString driver;
        qint32 objectId = 0;
        double temperature = 0;
        qint32 pulse = 0, upper = 0, lower = 0;
        bool alcohol = false, drugs = false, permit = false;
    };

    struct Row
    {
        qint32 time = 0;
        QString driver, vehicle;
        double temperature = 0;
        qint32 pulse = 0, upper = 0, lower = 0;
        bool alcohol = false, drugs = false, permit = false;
        QString recordedBy;
    };

    struct Query
    {
        QDate from, to;
        QString driver, vehicle;
        bool permittedOnly = false, refusedOnly = false;
    };

    static QByteArray newRow(const Check& c);
    // The period runs from `from` 00:00:00 to `to` 23:59:59 local time.
    static QByteArray rowsRequest(const Query& q);
    static QDateTime periodStart(const QDate& d);
    static QDateTime periodEnd(const QDate& d);
    // Rows read only while whole rows remain; a count of -1 (failed query) or 0 gives none.
    // false when the answer stopped short of its count.
    static bool readRows(const QByteArray& data, QList<Row>* rows);
    // Whether a bus message's data is the "NewRow" notice.
    static bool isNewRow(const QByteArray& data);
    static QByteArray splitterProfile(const QByteArray& state);
};

#pragma once

// Request bodies of the interception-plan editor and the section records it reads, in the
// operative protocol's form (QDataStream version 11, big-endian). Readers stop at the body's end.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>

class InterceptplanProtocol
{
public:
    // Plan texts travel as section numbers below 0.
    enum TextSection { FabulaSection = -1, ResultSection = -2 };

    struct SectionRecord
    {
        qint32 planId = 0;
        qint32 section = 0;
        QString patrol;
        qint32 closed = 0; // unix seconds, 0 = open
        qint32 late = 0;   // seconds
    };

    // "Set_perehvat_onoff": mode, the plan's id as a list of one, the plan's id again.
    static QByteArray onOffRequest(quint32 mode, int planId);
    // "Update_sects_perehvat": plan id, section number (or text), text, close time (0: close now).
    static QByteArray sectionRequest(int planId, int section, const QString& text, qint32 closed);
    // The same for a closing or patrol change, trailed by the patrol it starts from (empty for a
    // closing), so that one made meanwhile by another operator is refused, not overwritten.
    static QByteArray closingRequest(int planId, int section, const QString& patrol, qint32 closed, const QString& from);
    // The same for a plan's text (its reason or result), trailed by the text as loaded: a text
    // another operator stored meanwhile is not overwritten, and the answer says why.
    static QByteArray textRequest(int planId, int section, const QString& text, const QString& from);
    // "Update_sects_perehvat" answer: records while a true marker precedes them, then for a
    // closing request why it was not stored (empty when it was; none from an older server). False
    // when the body ends inside a record or the reason, or before the closing false.
    static bool readSectionRecords(QDataStream& in, QList<SectionRecord>* records, QString* refused = nullptr);
    // Whole minutes late, counting a started minute: 0..59 s show 1, 60 s show 2; nothing when early.
    static QString lateText(qint32 lateSeconds);
};

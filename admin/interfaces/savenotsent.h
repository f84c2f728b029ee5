#pragma once

// What an admin editor says when a change it sent will get no answer: the request never left
// (no link to the supervisor), the supervisor could not hand it to its server (not running), or
// the link went before the answer came (it may or may not have been stored: save again).
// The editor keeps what it shows. Each plug-in's translation carries the context "SaveNotSent".

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

inline QString saveNotSentText()
{
    return QCoreApplication::translate("SaveNotSent", "Not sent: there is no link to the server. The changes are kept.");
}

inline QString saveNotDeliveredText(const QByteArray& server)
{
    return QCoreApplication::translate("SaveNotSent", "Not saved: the server %1 is not running. The changes are kept.")
        .arg(QString::fromUtf8(server));
}

inline QString saveUnansweredText(const QByteArray& server)
{
    return QCoreApplication::translate("SaveNotSent", "No answer from the server %1: the link to the supervisor was lost "
                                                      "before the save was answered. The changes are kept: save them again.")
        .arg(QString::fromUtf8(server));
}

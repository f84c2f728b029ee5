#pragma once

// What an admin editor says when a change it sent will get no answer: the request never left
// (no link to the supervisor), or the supervisor could not hand it to its server (not running).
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

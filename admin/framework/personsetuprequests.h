#pragma once

// One personal-setup request out at a time, for the permission editors: a setup answer names no
// user, so an answer counts only when it answers the request for the user chosen now; one for
// another user is dropped and the chosen user's setup asked for again. Also the payloads of the
// two setup commands both editors send.

#include "common/clientprompter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QList>
#include <QString>

class QWidget;

class PersonSetupRequests
{
public:
    // "Fix_personal_setup_changes": kind, user, the objects the boxes were counted on, ids to
    // remove, ids to add.
    static QByteArray changes(int kind, int user, const QList<int>& objects, const QList<int>& del, const QList<int>& add)
    {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << qint32(kind) << qint32(user) << objects << del << add;
        return data;
    }
    // "Copy_personal_setup": kind, the user copied from, the users copied to.
    static QByteArray copy(int kind, int user, const QList<int>& targets)
    {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << qint32(kind) << qint32(user) << targets;
        return data;
    }

    // With no object ticked, rights ticked would go nowhere: when edited, says what is missing
    // (the ticks stay) and gives false, the save not done; true when there is nothing to save.
    static bool saveWithoutObjects(QWidget* parent, bool edited)
    {
        if (edited)
            ClientPrompter::active()->warning(parent, QCoreApplication::translate("PersonSetupRequests", "Save"),
                                              QCoreApplication::translate("PersonSetupRequests",
                                                                          "No object is ticked: tick the objects the "
                                                                          "rights are for, then save. The ticked rights "
                                                                          "stay."));
        return !edited;
    }

    enum class Answer { Unasked, Current, Stale };

    // True when the request for user is to leave now; false while one is out (its answer then
    // asks again for whoever is current).
    bool ask(int user)
    {
        if (out)
            return false;
        out = true;
        askedFor = user;
        return true;
    }
    // A setup answer came: not asked for, for the current user, or for one chosen before.
    Answer take(int current)
    {
        if (!out)
            return Answer::Unasked;
        out = false;
        return askedFor == current ? Answer::Current : Answer::Stale;
    }
    bool pending() const { return out; }
    int askedUser() const { return askedFor; }
    void reset(int none)
    {
        out = false;
        askedFor = none;
    }

private:
    bool out = false;
    int askedFor = 0;
};

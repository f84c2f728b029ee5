#pragma once

// Personal access to objects: per user and object, the events of the objects server the user
// receives (and which of them also go to his e-mail or phone), his rights on the object
// (201 observation, 202 control, 203 mode change, 204 setup) and its showing on his map (211,
// 212). The objects-server variant of PersonalConfigBase: it asks for the users, the permission
// catalogue, the objects tree and one user's stored setup, and reads their answers.
//
// The objects tree it shows and marks is its own, read from its own server's answer: the tree the
// plug-in's editors share is refilled by whichever editor asked last, maybe of another server, and
// rights granted on objects ticked there would land on the wrong objects.

#include "admin/framework/personalconfigbase.h"

class PersConf4Objects : public PersonalConfigBase
{
    Q_OBJECT
public:
    PersConf4Objects(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& serverName) override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void reload() override;
    void reloadPersonSetup(int userId) override;

    TreeObjCheckable* objects() const { return objectTree; }
    QStandardItemModel* permissions() const { return modelProperties; }
    QStandardItemModel* objectsTree() const { return ownTree; }
    // Per object, the ids of one section of the last setup read (1 rights, 3 e-mail, 4 phone).
    QList<int> setupOf(int kind, int objectId) const;

private:
    void readSetup(QDataStream& in);
    // One section: entries of an object id and its ids; the used objects collect the ids of
    // objects with a non-empty list, each once.
    static void readSection(QDataStream& in, QMap<int, QList<int>*>& map, QList<int>& used);

    QStandardItemModel* ownTree = nullptr;
};

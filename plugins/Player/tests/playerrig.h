#pragma once

// Pieces the Player's host tests share: the objects of the dialog's tree, a Player on the host
// with a settings folder of its own, and the stand-in connection's database parameters naming
// the test database as the clients' read-only account.

#include <QDialog>
#include <QStandardItemModel>
#include <QStringList>
#include <memory>

#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Player/player.h"
#include "shell/mainwindow.h"
#include "testsupport/clientaccount.h"
#include "testsupport/testdb.h"

namespace playerrig {

// Rows of the host's objects model as the connection fills it: one leaf per id.
inline void addObjects(MainWindow* host, const QList<int>& ids)
{
    for (int id : ids) {
        auto* item = new QStandardItem(QStringLiteral("car %1").arg(id));
        item->setData(id, kTreeIdRole);
        host->GetObjectsModel()->appendRow(item);
    }
}

// A Player on the host (map index 0). A Player plug-in the host loaded listens to the same dialog:
// the tests call the slots and never accept() it.
inline std::unique_ptr<Player> hostedPlayer(MainWindow* host, const QString& appDir)
{
    auto player = std::make_unique<Player>(appDir);
    player->SetKernelInterface(host);
    player->SetMapModel(nullptr, 0);
    QObject::disconnect(host->GetDialogObjsFromTo(), &QDialog::accepted, nullptr, nullptr);
    return player;
}

// The parameters a server hands (database, host, user, password, port) given to the stand-in
// connection plug-in; an empty list stands for "not received yet".
inline bool setArchiveAccount(QObject* connection, const TestDatabase* tdb, const ClientAccount* account)
{
    QStringList params;
    if (tdb && account)
        params = QStringList({tdb->name(), TestDatabase::host(), account->loginName(), account->password(),
                              QString::number(TestDatabase::port())});
    return QMetaObject::invokeMethod(connection, "setConnectionString", Q_ARG(QStringList, params));
}

} // namespace playerrig

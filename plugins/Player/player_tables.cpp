// Player: the sensors of a point, the packets and logs views.
#include "plugins/Player/player.h"

#include <QCheckBox>
#include <QDebug>
#include <QSqlQuery>
#include <QStandardItemModel>

#include "common/dialogs.h"
#include "plugins/Player/formcursor.h"
#include "plugins/Player/playertables.h"
#include "plugins/track/playroute.h"

void Player::querySensors(PlayData* point)
{
    QString error;
    if (!PlayerTables::querySensors(currentDBase(), queryModel, point, &error))
        qDebug() << "Player: sensors of object" << point->objectId << "at" << point->time << "not read:" << error;
}

bool Player::queryPackets()
{
    return cursorPackets->open(currentDBase(), QStringLiteral("cursA"),
                               PlayerTables::packetsFromWhere(requestFrom, requestTo, selectedObjects),
                               PlayerTables::packetsOrder());
}

bool Player::queryLogs()
{
    // The user of this connection's client login, named by his login rather than his id (the
    // clients may not read the other users' logins). Other logins have no such user.
    logins.clear();
    ConnectionInterface* link = pIKernel ? pIKernel->GetConnectionInterface() : nullptr;
    QSqlQuery me(currentDBase());
    // The schema always has the function; the client role may execute only what is listed for it,
    // and catalogue look-ups are not.
    if (link && !link->GetLogin().isEmpty() && me.exec(QStringLiteral("SELECT api.client_user()")) && me.next()
        && !me.value(0).isNull())
        logins.insert(me.value(0).toLongLong(), link->GetLogin());
    return cursorLogs->open(currentDBase(), QStringLiteral("cursL"),
                            PlayerTables::logsFromWhere(requestFrom, requestTo, selectedObjects),
                            PlayerTables::logsOrder());
}

int Player::searchPackets(uint time, PlayRoute* route)
{
    if (!route || !paramsDialog || !paramsDialog->checkViewPackets->isChecked())
        return -1;
    // The scroll of the search must not move the play position again.
    seekingView = cursorPackets;
    const int row = cursorPackets->searchPosByTime(time, route->id, 1, 3);
    seekingView = nullptr;
    return row;
}

int Player::searchLogs(uint time, PlayRoute* route)
{
    if (!route || !paramsDialog || !paramsDialog->checkViewLogs->isChecked())
        return -1;
    seekingView = cursorLogs;
    const int row = cursorLogs->searchPosByTime(time, route->id, 1, 2);
    seekingView = nullptr;
    return row;
}

QString Player::bytea2hexstr(QByteArray& bytes)
{
    return PlayerTables::hexText(bytes);
}

// A pick in a packets or logs page: the time of its row, or false for no row.
static bool rowTime(QStandardItemModel* model, const QModelIndex& index, uint* time)
{
    const QStandardItem* item = index.isValid() ? model->item(index.row(), 0) : nullptr;
    if (!item)
        return false;
    *time = item->data(PlayerTables::TimeRole).toUInt();
    return true;
}

static bool rowObject(QStandardItemModel* model, const QModelIndex& index, int* id)
{
    const QStandardItem* item = index.isValid() ? model->item(index.row(), 1) : nullptr;
    if (!item)
        return false;
    *id = item->data(PlayerTables::ObjectRole).toInt();
    return true;
}

void Player::activatedLogs(const QModelIndex& index)
{
    int id = 0;
    if (rowObject(modelLogs, index, &id))
        setCheckStateObj(id);
}

void Player::selectedLogs(const QModelIndex& index)
{
    uint t = 0;
    if (seekingView != cursorLogs && rowTime(modelLogs, index, &t))
        setPos(t, cursorLogs);
}

void Player::readpageLogs(QSqlQuery* page)
{
    PlayerTables::fillLogs(modelLogs, page, &Player::createObjItem, logins);
}

void Player::activatedPackets(const QModelIndex& index)
{
    int id = 0;
    if (rowObject(modelPackets, index, &id))
        setCheckStateObj(id);
}

void Player::selectedPackets(const QModelIndex& index)
{
    uint t = 0;
    if (seekingView != cursorPackets && rowTime(modelPackets, index, &t))
        setPos(t, cursorPackets);
}

void Player::readpagePackets(QSqlQuery* page)
{
    PlayerTables::fillPackets(modelPackets, page, &Player::createObjItem);
}

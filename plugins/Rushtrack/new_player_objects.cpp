// new_player: the object list of the selection panel: selecting, centring and following objects,
// and the track of each object of an answer.
#include "plugins/Rushtrack/new_player.h"

#include "plugins/track/playroute.h"

PlayRoute* new_player::createRoute(int objectId)
{
    PlayRoute*& track = routes[objectId];
    if (!track)
        track = new PlayRoute(objectId, QString::number(objectId));
    return track;
}

void new_player::RemoveCenteredObject(QStandardItem* parent, int window)
{
    Q_UNUSED(parent);
    Q_UNUSED(window);
}

void new_player::ObjsClicked(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void new_player::tableObjsPressed(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void new_player::doubleClicked(const QModelIndex& index)
{
    Q_UNUSED(index);
}

void new_player::reviewObjChecked() {}

void new_player::objectItemChanged(QStandardItem* item)
{
    Q_UNUSED(item);
}

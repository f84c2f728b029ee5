#include "admin/Morvane/serverplugin.h"

ServerPlugin::ServerPlugin(QObject* parent)
    : QObject(parent)
{
}

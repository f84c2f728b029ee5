/*
 * Holds the process's one map-store mutex, built on first call.
 */
#include "servers/ReckonServer/mapstorelock.h"

QMutex& mapStoreLock()
{
    static QMutex lock;
    return lock;
}

#pragma once

// The map-store library keeps process-wide state without a guard: every report thread that calls
// into it takes this one lock for the whole call.

#include <QMutex>

QMutex& mapStoreLock();

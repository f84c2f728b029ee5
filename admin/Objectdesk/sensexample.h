#pragma once

// The example sensors of the sensor editors: the records of "Get_example_sensors_v2" with the two
// flags that protect required sensors, the fix level a sensor number gets from them, and the
// sensor numbers that take a fuel calibration table.

#include "common/records.h"

#include <QList>

class QDataStream;

struct SensExample : SensorInfoX
{
    // n, then n times a sensor and its MayEdit and MayDelete flags; stops at the stream's end.
    static QList<SensExample> readExamples(QDataStream& in);

    // MayEdit + 2 x MayDelete of the first example numbered like the sensor; 3 (free) when no
    // example has that number.
    static int fixLevel(const QList<SensExample>& examples, int number);

    // Whether a sensor number takes a calibration table. The whole number counts: 406 is not 150.
    static bool calibratable(int number);
    // The numbers that take one, in the order the editor lists them.
    static const QList<int>& calibrationNumbers();
};

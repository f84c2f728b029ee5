#include "admin/Objectdesk/sensexample.h"

#include <QDataStream>

QList<SensExample> SensExample::readExamples(QDataStream& in)
{
    QList<SensExample> list;
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        SensExample e;
        in >> static_cast<SensorInfoX&>(e) >> e.MayEdit >> e.MayDelete;
        if (in.status() != QDataStream::Ok)
            break;
        list.append(e);
    }
    return list;
}

int SensExample::fixLevel(const QList<SensExample>& examples, int number)
{
    for (const SensExample& e : examples) {
        if (e.Type == number)
            return (e.MayEdit ? 1 : 0) + (e.MayDelete ? 2 : 0);
    }
    return 3;
}

const QList<int>& SensExample::calibrationNumbers()
{
    static const QList<int> numbers{150, 151, 117, 118, 119, 120, 121, 162, 163, 164, 165, 166, 172, 173, 174};
    return numbers;
}

bool SensExample::calibratable(int number)
{
    return calibrationNumbers().contains(number);
}

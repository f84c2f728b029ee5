/*
 * Packs all steps, current step and percent into one frame and emits it when setCurProgress finds
 * a change; the other setters only store, so a new step goes out with the next percent.
 */
#include "servers/reckonengine/progress.h"

#include <QDataStream>
#include <QIODevice>

Progress::Progress(QObject* parent)
    : QObject(parent)
{
}

QByteArray Progress::encode(int all, int step, int percent)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(all) << qint32(step) << qint32(percent);
    return bytes;
}

void Progress::setCurProgress(int percent)
{
    curProgress = percent;
    // Without sentOnce a first report of 0, 0, 0 would match the initial sent values and be
    // swallowed.
    if (sentOnce && sentAll == allSteps && sentStep == curStep && sentPercent == curProgress)
        return;
    send();
}

void Progress::send()
{
    // Recorded before the emit, so a directly connected slot that calls back in finds these values
    // already sent.
    sentOnce = true;
    sentAll = allSteps;
    sentStep = curStep;
    sentPercent = curProgress;
    emit sendData(QByteArrayLiteral("Progress"), encode(allSteps, curStep, curProgress), QColor(Qt::blue), idConnect);
}

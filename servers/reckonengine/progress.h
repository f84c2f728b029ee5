#pragma once

// How far a report has got, told to the requesting client as "Progress" answers: qint32 all
// steps, qint32 current step, qint32 percent (stream version 11), in blue, to the request id.
//
// An answer goes out on setCurProgress only when the three values differ from the last answer
// sent: row walks post per row, and a client needs one frame per change, not millions.

#include <QByteArray>
#include <QColor>
#include <QObject>

// In a namespace of its own: the map store library, linked into the same programs, has a class
// of the same name, and one definition of the shared symbols would serve both.
inline namespace reckon {

class Progress : public QObject
{
    Q_OBJECT
public:
    explicit Progress(QObject* parent = nullptr);

    void setAllSteps(int steps) { allSteps = steps; }
    void setCurStep(int step) { curStep = step; }
    void setIdConnect(int id) { idConnect = id; }
    void setCurProgress(int percent);

    int getAllSteps() const { return allSteps; }
    int getCurStep() const { return curStep; }
    int getCurProgress() const { return curProgress; }
    int getIdConnect() const { return idConnect; }

    static QByteArray encode(int allSteps, int curStep, int percent);

signals:
    void sendData(QByteArray command, QByteArray data, QColor colour, int id);

private:
    void send();

    int allSteps = 0;
    int curStep = 0;
    int curProgress = 0;
    int idConnect = 0;
    bool sentOnce = false;
    int sentAll = 0;
    int sentStep = 0;
    int sentPercent = 0;
};

} // namespace reckon

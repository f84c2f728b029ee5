#pragma once

// The fast track player's time scale: a QtQuick 2 view (QQuickWidget, "qrc:/qml/ComplexTimeScale.qml")
// of the loaded period with a ruler, one band per kind of state, event marks and two flags, the
// start flag and the current flag. This object holds the period, the flag times and the bands and
// is the QML's context property "backend". GUI thread only.
//
// setSubscales lets the event loop run so that the Loading overlay is painted; a call made from
// inside it is refused (the caller keeps its bands). The scale only refers to the bands: the
// owner clears them here (clearSubscales) before freeing them, and freed ones are skipped anyway.

#include "plugins/Rushtrack/subscale.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QQuickWidget>

class ComplexTimeScale : public QQuickWidget
{
    Q_OBJECT
    Q_PROPERTY(quint64 timeFrom READ timeFrom NOTIFY timeBoundChanged)
    Q_PROPERTY(quint64 timeTo READ timeTo NOTIFY timeBoundChanged)
    Q_PROPERTY(quint64 time READ time WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(quint64 timeStart READ timeStart WRITE setTimeStart NOTIFY timeStartChanged)
    Q_PROPERTY(QList<QObject*> subscales READ subscales NOTIFY subscalesChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)

public:
    // The statuses of a QML component, kept as the player's busy marks.
    enum Status { Null = 0, Ready = 1, Loading = 2, Error = 3 };
    Q_ENUM(Status)

    ComplexTimeScale(quint64 timeFrom, quint64 timeTo, QWidget* parent = nullptr);

    quint64 timeFrom() const { return from; }
    quint64 timeTo() const { return to; }
    quint64 time() const { return current; }
    quint64 timeStart() const { return start; }
    QList<QObject*> subscales() const;
    int status() const { return state; }
    void setStatus(int status);

    void setTimeBound(quint64 from, quint64 to);
    // False when refused: called again while the previous call still runs the event loop.
    bool setSubscales(const QList<Subscale*>& bands);
    bool isSettingSubscales() const { return settingSubscales; }

    Q_INVOKABLE void setTime(quint64 t);
    Q_INVOKABLE void setTimeStart(quint64 t);
    Q_INVOKABLE void setMinHeight(int h);
    // Geometry of a content of the given width: seconds per pixel, a time's flag position, and
    // the time at a position (clamped to the period).
    Q_INVOKABLE double secondsPerPixel(double contentWidth) const;
    Q_INVOKABLE int timeToX(quint64 t, double contentWidth) const;
    Q_INVOKABLE quint64 xToTime(double x, double contentWidth) const;
    Q_INVOKABLE QString clockText(quint64 t) const;

public slots:
    void clearSubscales();
    void test() { clearSubscales(); }

signals:
    void timeBoundChanged();
    void timeChanged(QDateTime time);
    void timeStartChanged(QDateTime time);
    void subscalesChanged();
    void statusChanged();

    // To the view.
    void zoomReset();
    void zoomIn();
    void zoomOut();
    void focusOnTimeUnix(quint64 timeunix);
    void focusOnLeftTimeSlider();
    void focusOnRightTimeSlider();
    void positionViewAtBeginning();
    void positionViewAtEnd();

    // Playback requests, for the player to connect.
    void clickStop();
    void clickPlay(int speed);
    void clickNext();
    void clickPrevious();

private:
    void flagsToStart();

    quint64 from = 0;
    quint64 to = 0;
    quint64 current = 0;
    quint64 start = 0;
    int state = Null;
    bool settingSubscales = false;
    QList<QPointer<Subscale>> bands;
};

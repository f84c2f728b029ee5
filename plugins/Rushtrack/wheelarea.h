#pragma once

// A QML item that turns mouse-wheel turns into signals (QML type "WheelArea" 1.0 of "Tools"):
// the time scale zooms on the vertical wheel.

#include <QQuickItem>

class WheelArea : public QQuickItem
{
    Q_OBJECT
public:
    explicit WheelArea(QQuickItem* parent = nullptr);

signals:
    void verticalWheel(int delta);
    void horizontalWheel(int delta);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

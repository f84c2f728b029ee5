#pragma once

// The Player's tool bar: a QToolBar that reports every resize, so the owner can fit the slider.

#include <QToolBar>

class QResizeEvent;

class mToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit mToolBar(QWidget* parent = nullptr);

signals:
    void OnResizeEvent(QResizeEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

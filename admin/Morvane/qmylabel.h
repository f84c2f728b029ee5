#pragma once

// QMyLabel: a label that reports a left-button double click (the colour swatch of the new-kind
// dialog).

#include <QLabel>

class QMyLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QMyLabel(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

signals:
    void pressDblKlick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

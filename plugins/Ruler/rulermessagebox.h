#pragma once

// The ruler's distance box: the total length of the line (red) and its last segment (blue), with
// "Cancel" taking the last point back. A tool window on top, hidden until the second point.

#include <QWidget>

class QLabel;
class QPushButton;

class RulerMessageBox : public QWidget
{
    Q_OBJECT
public:
    RulerMessageBox();

    QLabel* totalValue = nullptr;
    QLabel* segmentValue = nullptr;
    QLabel* totalCaption = nullptr;
    QLabel* segmentCaption = nullptr;
    QPushButton* cancelButton = nullptr;
};

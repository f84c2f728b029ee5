#pragma once

// Coordpeek's coordinate window: latitude (red) above longitude (blue), a fixed 200 x 50 tool
// window on top; closing it emits closed() so the plug-in unchecks its action.

#include <QWidget>

class QLabel;

class CoordpeekMessageBox : public QWidget
{
    Q_OBJECT
public:
    explicit CoordpeekMessageBox(QWidget* parent = nullptr);

    QLabel* longitudeValue = nullptr;
    QLabel* latitudeValue = nullptr;
    QLabel* longitudeCaption = nullptr;
    QLabel* latitudeCaption = nullptr;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};

#pragma once

// Coordpeek's coordinate window: latitude (red) above longitude (blue), a fixed 200 x 50 tool
// window on top, widened once when its texts need more; closing it emits closed() so the
// plug-in unchecks its action.

#include <QWidget>

class QLabel;

class CoordpeekMessageBox : public QWidget
{
    Q_OBJECT
public:
    explicit CoordpeekMessageBox(QWidget* parent = nullptr);
    // Widens the window to the width its captions and values take (never narrower than 200).
    void fitContents();

    QLabel* longitudeValue = nullptr;
    QLabel* latitudeValue = nullptr;
    QLabel* longitudeCaption = nullptr;
    QLabel* latitudeCaption = nullptr;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};

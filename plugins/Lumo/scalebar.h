#pragma once

// The scale bar drawn in the lower left corner of the active map view.

#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QString>

class QPainter;

class MapScaleFloatItem : public QObject
{
    Q_OBJECT
public:
    explicit MapScaleFloatItem(QObject* parent = nullptr);

    // The bar for a view radius in pixels and a maximum width; the stored picture when nothing
    // changed.
    QPixmap* drawScaleBarPixmap(int radius, int width);
    void paintScaleBar(QPainter* painter, int radius, int width);
    void calcScaleBar();

    QPixmap pixmap;
    qint32 lastRadius = 0;
    qint32 barLength = 250;
    qint32 barHeight = 5;
    double distance = 0.0;
    QFont font;
    qint32 leftPad = 0;
    qint32 rightPad = 0;
    qint32 ascent = 0;
    qint32 intervals = 0;
    qint32 intervalPixels = 0;
    qint32 intervalValue = 0;
    QString unit;
    qint32 frameAlpha = 192;
};

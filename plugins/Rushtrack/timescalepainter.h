#pragma once

// Paints the time scale's ruler and bands for the visible window only (QML type "ScalePainter"
// 1.0 of "Tools"): one item, however long the period and however many 3 px strips it has.
// It lies over the scrolling content's viewport and follows its position and width.

#include <QPointer>
#include <QQuickPaintedItem>

class ComplexTimeScale;

class TimeScalePainter : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QObject* timeScale READ backend WRITE setBackend NOTIFY backendChanged)
    Q_PROPERTY(qreal contentX READ contentX WRITE setContentX NOTIFY viewChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth WRITE setContentWidth NOTIFY viewChanged)

public:
    // Rows below the top of the viewport (pixels, design constants of the scale).
    static constexpr int kTickStep = 10;
    static constexpr int kStripWidth = 3;
    static constexpr int kStripHeight = 7;
    static constexpr int kBandTop = 32;
    static constexpr int kBandStep = 22;

    explicit TimeScalePainter(QQuickItem* parent = nullptr);

    QObject* backend() const;
    void setBackend(QObject* scale);
    qreal contentX() const { return viewX; }
    void setContentX(qreal x);
    qreal contentWidth() const { return viewWidth; }
    void setContentWidth(qreal w);

    void paint(QPainter* painter) override;

signals:
    void backendChanged();
    void viewChanged();

private:
    void paintRuler(QPainter* p) const;
    void paintBands(QPainter* p) const;

    QPointer<ComplexTimeScale> scale;
    qreal viewX = 0;
    qreal viewWidth = 1;
};

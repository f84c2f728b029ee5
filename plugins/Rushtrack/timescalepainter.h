#pragma once

// Paints the time scale's ruler and bands for the visible window only (QML type "ScalePainter"
// 1.0 of "Tools"): one item, however long the period and however many 3 px strips it has.
// It lies over the scrolling content's viewport and follows its position and width.

#include <QPointer>
#include <QQuickPaintedItem>
#include <QVector>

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

    // The ruler's ticks at round local times: a labelled tick every labelStep seconds (1, 2, 5,
    // 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, then whole days), the least that
    // leaves kLabelSpacing pixels between labels; short ticks every minorStep, the least step of
    // the same list that divides it and leaves kTickStep pixels.
    static constexpr int kLabelSpacing = 70;
    static qint64 labelStep(double secondsPerPixel);
    static qint64 minorStep(qint64 labelStep, double secondsPerPixel);
    // The times in [from, to] whose local clock time is a multiple of step (days from local
    // midnight), in order.
    static QVector<quint64> ticks(quint64 from, quint64 to, qint64 step);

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

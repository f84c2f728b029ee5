#pragma once

// The About picture window: the installation's splash picture ("SplashImage" of group "Interface"
// in Settings/Kalmo.ini, the picture file's bytes) drawn at its own size; 0 x 0 without one.

#include <QDialog>
#include <QPixmap>

class aboutWidget : public QDialog
{
    Q_OBJECT
public:
    // appDir: the client's application directory.
    explicit aboutWidget(const QString& appDir, QWidget* parent = nullptr);

    const QPixmap& picture() const { return pixmap; }

public slots:
    void closeSlot() { close(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap;
};

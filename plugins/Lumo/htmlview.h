#pragma once

// The web view of the web-map mode: a QWebView that hands its input to the map view and never
// lets the page handle the wheel itself.

#include <QWebPage>
#include <QWebView>

class html_view : public QWebView
{
    Q_OBJECT
public:
    explicit html_view(QWidget* parent = nullptr);

signals:
    void wheelEvent_s(QWheelEvent* event);
    void paintEvent_s(QPaintEvent* event);
    void mousePressEvent_s(QMouseEvent* event);
    void mouseMoveEvent_s(QMouseEvent* event);
    void mouseReleaseEvent_s(QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

namespace NSMap {

class myWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit myWebPage(QObject* parent = nullptr) : QWebPage(parent) {}
    ~myWebPage() override = default;

protected:
    QString userAgentForUrl(const QUrl& url) const override;
};

} // namespace NSMap

/*
 * Passes a web view's mouse, wheel and paint events on as signals, and lets a map control talk to
 * the OpenLayers map inside the page by running scripts in its main frame. Coordinates are
 * integers in units of 1e-7 degree on the C++ side and plain degrees in the script. The two
 * conversions overwrite their arguments in place and leave them alone when there is no page or no
 * usable answer.
 */
#include "plugins/Lumo/htmlview.h"

#include <QVariantMap>
#include <QWebFrame>
#include <cmath>

#include "plugins/Lumo/mapview.h"

html_view::html_view(QWidget* parent) : QWebView(parent) {}

void html_view::mousePressEvent(QMouseEvent* event)
{
    QWebView::mousePressEvent(event);
    // The pointer is good only while this handler runs, so receivers need direct connections; the
    // page has already handled the press.
    emit mousePressEvent_s(event);
}

void html_view::mouseReleaseEvent(QMouseEvent* event)
{
    QWebView::mouseReleaseEvent(event);
    emit mouseReleaseEvent_s(event);
}

void html_view::mouseMoveEvent(QMouseEvent* event)
{
    QWebView::mouseMoveEvent(event);
    emit mouseMoveEvent_s(event);
}

void html_view::wheelEvent(QWheelEvent* event)
{
    emit wheelEvent_s(event);
}

void html_view::paintEvent(QPaintEvent* event)
{
    QWebView::paintEvent(event);
    // Sent after the page has painted, so a receiver that paints here draws on top of it.
    emit paintEvent_s(event);
}

namespace NSMap {

QString myWebPage::userAgentForUrl(const QUrl& url) const
{
    Q_UNUSED(url);
    return QStringLiteral("Chrome/1.0");
}

void TMapControl::runScript(const QString& script)
{
    if (webView && webView->page())
        webView->page()->mainFrame()->evaluateJavaScript(script);
}

void TMapControl::GoogleCoordinateToPixel(int& lon, int& lat)
{
    if (!webView || !webView->page())
        return;
    // The fixed format keeps seven decimals: 376173000 enters the script as 37.6173000.
    const QVariant r = webView->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("map.getPixelFromLonLat(new OpenLayers.LonLat(%0, %1).transform(new "
                       "OpenLayers.Projection(\"EPSG:4326\"), new OpenLayers.Projection(\"EPSG:900913\")) ); ")
            .arg(lon / 1e7, 10, 'f', 7, QLatin1Char(' '))
            .arg(lat / 1e7, 10, 'f', 7, QLatin1Char(' ')));
    if (r.type() != QVariant::Map)
        return;
    const QVariantMap m = r.toMap();
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        bool ok = false;
        // NaN, infinity and values beyond 2e9 are skipped because int(v) could not hold them.
        const double v = it.value().toDouble(&ok);
        if (!ok || !std::isfinite(v) || std::fabs(v) > 2e9)
            continue;
        if (it.key() == QLatin1String("x"))
            lon = int(v);
        else if (it.key() == QLatin1String("y"))
            lat = int(v);
    }
}

void TMapControl::GoogleCoordinateToLatLng(int& x, int& y)
{
    if (!webView || !webView->page())
        return;
    const QVariant r = webView->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral(" map.getLonLatFromPixel(new  OpenLayers.Pixel(%0,%1)).transform(new "
                       "OpenLayers.Projection(\"EPSG:900913\"), new OpenLayers.Projection(\"EPSG:4326\")); ")
            .arg(x)
            .arg(y));
    if (r.type() != QVariant::Map)
        return;
    const QVariantMap m = r.toMap();
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        bool ok = false;
        // Degrees up to 200 times 1e7 give at most 2e9, which still fits an int.
        const double v = it.value().toDouble(&ok);
        if (!ok || !std::isfinite(v) || std::fabs(v) > 200)
            continue;
        if (it.key() == QLatin1String("lat"))
            y = int(v * 1e7);
        else if (it.key() == QLatin1String("lon"))
            x = int(v * 1e7);
    }
}

void TMapControl::setWebMode(bool on)
{
    bWebMap = on;
    if (webView) {
        webView->setVisible(on);
        if (on)
            webView->resize(size());
    }
}

} // namespace NSMap

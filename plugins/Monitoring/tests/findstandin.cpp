// A find service for the map tests of Monitoring in the client host: ComputeScale answers as the
// map store's search does (a quarter of the great-circle diagonal of the points' box, in metres);
// every other search finds nothing.
#include <QObject>
#include <QtMath>
#include <cmath>

#include "common/interfaces.h"
#include "shell/testing/emptyfind.h"

class FindStandIn : public QObject, public PluginInterface, public EmptyFind
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid)
    Q_INTERFACES(PluginInterface FindInterface)
public:
    QString Name() override { return QStringLiteral("Find"); }
    QString Hint() override { return QStringLiteral("Find"); }
    void SessionEnded(SessionEnd) override {}

    int ComputeScale(QList<QPoint> points) override
    {
        if (points.isEmpty())
            return -1;
        int minX = points.first().x(), maxX = minX, minY = points.first().y(), maxY = minY;
        for (const QPoint& p : qAsConst(points)) {
            minX = qMin(minX, p.x());
            maxX = qMax(maxX, p.x());
            minY = qMin(minY, p.y());
            maxY = qMax(maxY, p.y());
        }
        const double lon1 = qDegreesToRadians(minX * 1e-7), lat1 = qDegreesToRadians(minY * 1e-7);
        const double lon2 = qDegreesToRadians(maxX * 1e-7), lat2 = qDegreesToRadians(maxY * 1e-7);
        const double a = std::pow(std::sin((lat2 - lat1) / 2), 2)
            + std::cos(lat1) * std::cos(lat2) * std::pow(std::sin((lon2 - lon1) / 2), 2);
        const double metres = 2 * 6378140.0 * std::asin(qMin(1.0, std::sqrt(a)));
        return qMax(1, int(metres / 4));
    }
};

#include "findstandin.moc"

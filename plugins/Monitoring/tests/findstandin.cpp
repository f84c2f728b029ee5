// A find service for the map tests of Monitoring in the client host: ComputeScale answers as the
// map store's search does (a quarter of the great-circle diagonal of the points' box, in metres);
// every other search finds nothing.
#include <QObject>
#include <QtMath>
#include <cmath>

#include "common/interfaces.h"

class FindStandIn : public QObject, public PluginInterface, public FindInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PluginInterface_iid)
    Q_INTERFACES(PluginInterface FindInterface)
public:
    QString Name() override { return QStringLiteral("Find"); }
    QString Hint() override { return QStringLiteral("Find"); }

    QStringList GetWhereAbouts(int, int, int, int) override { return {}; }
    QString GetWhereAbouts(int, int, int) override { return {}; }
    int get_polygons_by_graph_id(qint64, QList<int>*, QList<int>*) override { return 0; }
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
    int getAddressPoint(char*, int, char*, int, char*, int, int*, int*, bool) override { return 0; }
    int getAddressPoint(char*, char*, int, char*, int, char*, int, int*, int*, bool, bool) override { return 0; }
    QList<qint64>* get_all_objects_hit_by_point(int, int, QList<int>*, int) override { return nullptr; }
    bool get_Objs_Info_From_Polygon(int*, int, int, QStringList*) override { return false; }
    bool get_Objs_Info_From_Polygon2(int*, int, int, QStringList*) override { return false; }
    QList<qint64>* get_objects_by_coords(int, int, int, QList<int>*) override { return nullptr; }
    QMap<long long, QList<int>> get_objs_coords_by_coords(int, int, int, QList<int>*) override { return {}; }
};

#include "findstandin.moc"

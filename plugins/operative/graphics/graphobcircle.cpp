#include "plugins/operative/graphics/graphobcircle.h"

#include "common/operative/geocalctools.h"
#include "plugins/operative/graphics/colordialogdelegate.h"
#include "plugins/operative/graphics/graphobprops.h"

#include <QCoreApplication>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QtMath>

using namespace graphobprops;

ColorDialogDelegate* GraphObCircle::colorDialog4Delegate = nullptr;
ColorDialogDelegate* GraphObCircle::rgbaDialog4Delegate = nullptr;

namespace {
constexpr int kOutlinePoints = 17;
constexpr double kR = GeoCalcTools::kEarthRadius;
constexpr double kK = GeoCalcTools::kRadPerUnit;
} // namespace

GraphObCircle::GraphObCircle(GraphObData* data, QObject* parent) : GraphObject(data, parent)
{
    type = Circle;
    nameIfEmpty();
    diameter = number(props, QStringLiteral("Diameter"), GeoCalcTools::kDefaultWidth);
    color = colour(props, QStringLiteral("Color"));
    brushColor = colour(props, QStringLiteral("Brush"));
    viewPolygon.points = new QPoint[kOutlinePoints];
    viewPolygon.pen = new QPen(color, 3);
    viewPolygon.brush = new QBrush(brushColor, Qt::SolidPattern);
    outlineTrace.points = new QPoint[kOutlinePoints];
    outlineTrace.pen = new QPen(Qt::blue, 3);
    outlineTrace.style = 0;
    if (!colorDialog4Delegate) {
        colorDialog4Delegate = new ColorDialogDelegate(false);
        rgbaDialog4Delegate = new ColorDialogDelegate(true);
    }
}

GraphObCircle::~GraphObCircle()
{
    takeOffMaps();
}

QList<MapQt::MapPrimitive*> GraphObCircle::ownPrimitives()
{
    return GraphObject::ownPrimitives() << &viewPolygon << &outlineTrace;
}

int GraphObCircle::prepareOutline(int x, int y, int diameter, MapQt::MapTrace* trace)
{
    if (!trace || !trace->points)
        return 0;
    const double r = double(diameter / 2);
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double phi = (r * std::sin(a) + y * kK * kR) / kR;
        trace->points[i] = QPoint(x + int(std::trunc(r * std::cos(a) / kR / std::cos(phi) / kK)),
                                  int(std::trunc(phi / kK)));
    }
    trace->points[16] = trace->points[0];
    trace->count = kOutlinePoints;
    return kOutlinePoints;
}

void GraphObCircle::review()
{
    rebuildNodes();
    outlineTrace.count = 0;
    if (!points.isEmpty())
        prepareOutline(points[0].x(), points[0].y(), diameter, &outlineTrace);
}

void GraphObCircle::returnEditPrimitivies(MapQt::MapObject* mo)
{
    if (!mo)
        return;
    GraphObject::returnEditPrimitivies(mo);
    attach(mo, &outlineTrace, true);
    review();
}

void GraphObCircle::showhideViewPrimitivies(MapQt::MapObject* mo, GraphObject::ShowMode mode)
{
    if (!mo)
        return;
    detach(mo, &viewPolygon);
    if (mode == ShowHidden || points.isEmpty())
        return;
    delete viewPolygon.pen;
    viewPolygon.pen = new QPen(color, 3);
    delete viewPolygon.brush;
    viewPolygon.brush = new QBrush(tinted(brushColor, mode), Qt::SolidPattern);
    prepareOutline(points[0].x(), points[0].y(), diameter, &viewPolygon);
    attach(mo, &viewPolygon);
}

void GraphObCircle::getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY)
{
    if (points.isEmpty())
        return;
    const int x = points[0].x();
    const int y = points[0].y();
    const double h = double(diameter / 2);
    const double c = y * kK * kR;
    const double d = std::cos(y * kK);
    minX = qMin(minX, x + int(std::trunc(-h / kR / d / kK)));
    maxX = qMax(maxX, x + int(std::trunc(h / kR / d / kK)));
    minY = qMin(minY, int(std::trunc((c - h) / kR / kK)));
    maxY = qMax(maxY, int(std::trunc((c + h) / kR / kK)));
}

void GraphObCircle::buildPropsModel(QStandardItemModel* model)
{
    if (!model)
        return;
    buildNameRow(model);
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Diameter, m")),
                      new QStandardItem(QString::number(diameter))});
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Color")), colourCell(color)});
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Brush")), colourCell(brushColor)});
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Comment")),
                      new QStandardItem(props.value(QStringLiteral("Comment")).toString())});
}

void GraphObCircle::preparePropsTable(QTableView* view)
{
    if (!view)
        return;
    view->setItemDelegateForRow(2, colorDialog4Delegate);
    view->setItemDelegateForRow(3, rgbaDialog4Delegate);
    buildPropsModel(qobject_cast<QStandardItemModel*>(view->model()));
}

void GraphObCircle::changeProperty(const QModelIndex& index, const QVariant& value)
{
    switch (index.row()) {
    case 0: desc = value.toString(); break;
    case 1:
        diameter = value.toInt();
        props.insert(QStringLiteral("Diameter"), value);
        if (!points.isEmpty())
            prepareOutline(points[0].x(), points[0].y(), diameter, &outlineTrace);
        break;
    case 2:
        color = value.value<QColor>();
        props.insert(QStringLiteral("Color"), value);
        break;
    case 3:
        brushColor = value.value<QColor>();
        props.insert(QStringLiteral("Brush"), value);
        break;
    case 4: props.insert(QStringLiteral("Comment"), value); break;
    default: break;
    }
}

#include "plugins/operative/graphics/graphobicontext.h"

#include "plugins/operative/graphics/cmbboxdelegateonmapicon.h"
#include "plugins/operative/graphics/graphobprops.h"

#include <QCoreApplication>
#include <QIcon>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>

using namespace graphobprops;

QMap<QString, QPixmap> GraphObIconText::mapIcons;
CmbBoxDelegateOnMapIcon* GraphObIconText::comboboxIcons4Delegate = nullptr;

namespace {
struct IconEntry
{
    const char* name;
    const char* path;
};

const IconEntry kIcons[] = {
    {QT_TRANSLATE_NOOP("GraphObIconText", "Event"), ":/icon/resource/Events.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "HotSituation"), ":/icon/resource/Hot Situation.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "Hijacking"), ":/icon/resource/Hijacking.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "Kill"), ":/icon/resource/Kill.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "PostMOB"), ":/icon/resource/Post-MOB.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "PostDPS"), ":/icon/resource/Post-DPS.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "PostPPS"), ":/icon/resource/Post-PPS.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "PostOMON"), ":/icon/resource/Post-OMON.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "Center"), ":/icon/resource/Centr.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "House"), ":/icon/resource/House.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "SubUnit"), ":/icon/resource/Sub-unit.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "PoliceStation"), ":/icon/resource/Glass.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "ScreetCamera"), ":/icon/resource/street-video.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "Pharmacy"), ":/icon/resource/pharmacy.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "Hospital"), ":/icon/resource/hospital.png"},
    {QT_TRANSLATE_NOOP("GraphObIconText", "TK"), ":/icon/resource/tk.png"},
};

int keyPosition(const QString& name)
{
    return GraphObIconText::mapIcons.keys().indexOf(name);
}
} // namespace

// The pictures live in a static library: their registration must be asked for.
static void initResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(operativegraphics);
        return true;
    }();
    Q_UNUSED(done);
}

void GraphObIconText::init()
{
    initResources();
    mapIcons.clear();
    for (const IconEntry& e : kIcons)
        mapIcons.insert(QCoreApplication::translate("GraphObIconText", e.name), QPixmap(QString::fromLatin1(e.path)));
    if (!comboboxIcons4Delegate)
        comboboxIcons4Delegate = new CmbBoxDelegateOnMapIcon(&mapIcons);
}

GraphObIconText::GraphObIconText(GraphObData* data, QObject* parent) : GraphObject(data, parent)
{
    type = IconText;
    nameIfEmpty();
    iconPrimitive = new MapQt::MapCar;
    iconPrimitive->visible = true;
    iconIndex = keyPosition(props.value(QStringLiteral("IconName")).toString());
    review();
}

GraphObIconText::~GraphObIconText()
{
    takeOffMaps();
    delete iconPrimitive;
}

QList<MapQt::MapPrimitive*> GraphObIconText::ownPrimitives()
{
    return GraphObject::ownPrimitives() << iconPrimitive;
}

void GraphObIconText::review()
{
    rebuildNodes();
    iconPrimitive->text = desc;
    if (points.size() == 1) {
        iconPrimitive->x = points[0].x();
        iconPrimitive->y = points[0].y();
        iconPrimitive->visible = true;
    } else {
        iconPrimitive->visible = false;
    }
    iconPrimitive->pixmap = mapIcons.value(props.value(QStringLiteral("IconName")).toString());
}

void GraphObIconText::returnEditPrimitivies(MapQt::MapObject* mo)
{
    if (!mo)
        return;
    GraphObject::returnEditPrimitivies(mo);
    attach(mo, iconPrimitive, true);
    review();
}

void GraphObIconText::showhideViewPrimitivies(MapQt::MapObject* mo, GraphObject::ShowMode mode)
{
    if (!mo)
        return;
    detach(mo, iconPrimitive);
    if (mode != ShowHidden)
        attach(mo, iconPrimitive);
}

void GraphObIconText::prepareMainItem(QStandardItem* item)
{
    if (!item)
        return;
    item->setText(desc);
    item->setIcon(QIcon(iconPrimitive->pixmap));
}

void GraphObIconText::getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY)
{
    if (points.isEmpty())
        return;
    const QPoint p = points[0];
    minX = qMin(minX, p.x());
    minY = qMin(minY, p.y());
    maxX = qMax(maxX, p.x());
    maxY = qMax(maxY, p.y());
}

void GraphObIconText::buildPropsModel(QStandardItemModel* model)
{
    if (!model)
        return;
    buildNameRow(model);
    auto* iconCell = new QStandardItem;
    const QStringList names = mapIcons.keys();
    if (iconIndex >= 0 && iconIndex < names.size()) {
        iconCell->setText(names[iconIndex]);
        iconCell->setData(mapIcons.value(names[iconIndex]), Qt::DecorationRole);
    }
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Icon")), iconCell});
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Comment")),
                      new QStandardItem(props.value(QStringLiteral("Comment")).toString())});
}

void GraphObIconText::preparePropsTable(QTableView* view)
{
    if (!view)
        return;
    view->setItemDelegateForRow(1, comboboxIcons4Delegate);
    buildPropsModel(qobject_cast<QStandardItemModel*>(view->model()));
}

void GraphObIconText::changeProperty(const QModelIndex& index, const QVariant& value)
{
    switch (index.row()) {
    case 0:
        desc = value.toString();
        iconPrimitive->text = desc;
        iconPrimitive->visible = true;
        break;
    case 1: {
        const QString name = value.toString();
        iconPrimitive->pixmap = mapIcons.value(name);
        iconIndex = keyPosition(name);
        props.insert(QStringLiteral("IconName"), iconIndex >= 0 ? value : QVariant(QString()));
        break;
    }
    case 2: props.insert(QStringLiteral("Comment"), value); break;
    default: break;
    }
}

#include "admin/Morvane/diagramscene.h"

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/serverplugin.h"
#include "admin/Morvane/undocommands.h"

#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QTransform>
#include <QUndoStack>

namespace {
bool differs(const QPointF& a, const QPointF& b)
{
    return qAbs(a.x() - b.x()) > 1e-12 || qAbs(a.y() - b.y()) > 1e-12;
}

bool differs(const QRectF& a, const QRectF& b)
{
    return !qFuzzyCompare(a.x(), b.x()) || !qFuzzyCompare(a.y(), b.y()) || !qFuzzyCompare(a.width(), b.width())
        || !qFuzzyCompare(a.height(), b.height());
}
} // namespace

DiagramScene::DiagramScene(QMenu* arrowMenu, QObject* parent)
    : QGraphicsScene(parent)
    , arrowMenu(arrowMenu)
    , stack(new QUndoStack(this))
{
}

DiagramScene::~DiagramScene()
{
    stack->clear();
    qDeleteAll(arrows);
    qDeleteAll(servers);
}

void DiagramScene::setMode(DiagramScene::Mode m)
{
    currentMode = m;
}

bool DiagramScene::isItemChange(int type) const
{
    const QList<QGraphicsItem*> selected = selectedItems();
    for (const QGraphicsItem* item : selected) {
        if (item->type() == type)
            return true;
    }
    return false;
}

void DiagramScene::setLineColor(const QColor& colour)
{
    lineColor = colour;
    if (isItemChange(Arrow::Type)) {
        const QList<QGraphicsItem*> selected = selectedItems();
        if (selected.first()->type() == Arrow::Type) {
            static_cast<Arrow*>(selected.first())->color = colour;
            update();
        }
    }
}

void DiagramScene::keep(DiagramItem* item)
{
    servers.insert(item);
}

void DiagramScene::keep(Arrow* arrow)
{
    arrows.insert(arrow);
}

void DiagramScene::addServer(DiagramItem* item)
{
    keep(item);
    addItem(item);
}

void DiagramScene::addArrow(Arrow* arrow)
{
    keep(arrow);
    addItem(arrow);
}

void DiagramScene::dropInsertKind()
{
    currentMode = SelectMove;
    insertPlugin = nullptr;
}

void DiagramScene::clearDiagram()
{
    // The commands go first: they point at the items freed below.
    stack->clear();
    delete rubberLine;
    rubberLine = nullptr;
    moveStarts.clear();
    for (Arrow* arrow : qAsConst(arrows))
        delete arrow;
    arrows.clear();
    for (DiagramItem* item : qAsConst(servers)) {
        // Its menu may be running a nested loop (a frame read there rebuilt the diagram).
        if (item->QGraphicsItem::scene() == this)
            removeItem(item);
        item->deleteLater();
    }
    servers.clear();
    dropInsertKind();
}

DiagramItem* DiagramScene::firstSelectedServer() const
{
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.isEmpty() || selected.first()->type() != DiagramItem::Type)
        return nullptr;
    return static_cast<DiagramItem*>(selected.first());
}

void DiagramScene::noteMoveStarts()
{
    moveStarts.clear();
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* item : selected) {
        if (item->type() == DiagramItem::Type)
            moveStarts.insert(static_cast<DiagramItem*>(item), item->pos());
    }
}

QString DiagramScene::nextFreeName(ServerPlugin* kind) const
{
    QSet<QString> taken;
    for (const DiagramItem* server : servers) {
        if (server->QGraphicsItem::scene() == this)
            taken.insert(server->name);
    }
    // From the kind's counter on, past every name already on the scheme (the counter of a kind
    // may lag behind servers added another way).
    QString name;
    for (int tries = 0; tries <= 0xffff; ++tries) {
        ++kind->instanceCounter;
        name = QStringLiteral("%1%2").arg(kind->name).arg(kind->instanceCounter);
        if (!taken.contains(name))
            break;
    }
    return name;
}

void DiagramScene::insertServer(QGraphicsSceneMouseEvent* event)
{
    if (!insertPlugin) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    auto* item = new DiagramItem(insertPlugin);
    item->name = nextFreeName(insertPlugin);
    item->setPos(event->scenePos());
    oldPos = item->pos();
    keep(item);
    stack->push(new AddDiagramItemCommand(this, item));
    emit itemInserted(item);
    QGraphicsScene::mousePressEvent(event);
}

void DiagramScene::pressSelectMove(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    QGraphicsItem* top = itemAt(p, QTransform());
    if (top && top->type() == DiagramItem::Type)
        oldPos = top->pos();
    if (DiagramItem* s = firstSelectedServer()) {
        const QPointF d = p - s->pos();
        if (s->resizeHandle().contains(QPoint(qRound(d.x()), qRound(d.y())))) {
            oldRect = s->polygon().boundingRect();
            currentMode = ResizeServer;
            return;
        }
    }
    QGraphicsScene::mousePressEvent(event);
    // The selection after the press is what a drag moves.
    noteMoveStarts();
}

void DiagramScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    switch (currentMode) {
    case InsertServer:
        insertServer(event);
        break;
    case DrawArrow:
        delete rubberLine;
        rubberLine = new QGraphicsLineItem(QLineF(event->scenePos(), event->scenePos()));
        rubberLine->setPen(QPen(QBrush(lineColor), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        addItem(rubberLine);
        QGraphicsScene::mousePressEvent(event);
        break;
    case SelectMove:
        pressSelectMove(event);
        break;
    case AfterInsert:
        QGraphicsScene::mousePressEvent(event);
        if (!selectedItems().isEmpty()) {
            if (DiagramItem* s = firstSelectedServer())
                oldPos = s->pos();
            currentMode = SelectMove;
            noteMoveStarts();
        }
        break;
    default:
        QGraphicsScene::mousePressEvent(event);
        break;
    }
}

void DiagramScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    if (currentMode == DrawArrow) {
        if (rubberLine)
            rubberLine->setLine(QLineF(rubberLine->line().p1(), p));
    } else if (currentMode == SelectMove) {
        QGraphicsScene::mouseMoveEvent(event);
    } else if (currentMode == ResizeServer) {
        if (DiagramItem* s = firstSelectedServer()) {
            const QRectF b = s->polygon().boundingRect();
            const QPointF sp = s->scenePos();
            const double w = p.x() - sp.x() - b.x();
            const double h = p.y() - sp.y() - b.y();
            s->CreatePolygon(QRect(qRound(b.x()), qRound(b.y()), qRound(w), qRound(h)));
            s->update();
        }
    }
}

void DiagramScene::finishArrow()
{
    QList<QGraphicsItem*> starts = items(rubberLine->line().p1());
    QList<QGraphicsItem*> ends = items(rubberLine->line().p2());
    if (!starts.isEmpty() && starts.first() == rubberLine)
        starts.removeFirst();
    if (!ends.isEmpty() && ends.first() == rubberLine)
        ends.removeFirst();
    removeItem(rubberLine);
    delete rubberLine;
    rubberLine = nullptr;
    if (starts.isEmpty() || ends.isEmpty() || starts.first()->type() != DiagramItem::Type
        || ends.first()->type() != DiagramItem::Type || starts.first() == ends.first())
        return;
    auto* arrow = new Arrow(static_cast<DiagramItem*>(starts.first()), static_cast<DiagramItem*>(ends.first()),
                            arrowMenu);
    arrow->color = lineColor;
    arrow->setZValue(-1000.0);
    keep(arrow);
    stack->push(new AddArrowCommand(this, arrow));
    arrow->updatePosition();
}

void DiagramScene::pushMoves()
{
    QList<DiagramItem*> moved;
    for (auto it = moveStarts.cbegin(); it != moveStarts.cend(); ++it) {
        if (differs(it.key()->pos(), it.value()))
            moved.append(it.key());
    }
    if (moved.size() == 1) {
        stack->push(new MoveDiagramItemCommand(this, moved.first(), moveStarts.value(moved.first())));
    } else if (moved.size() > 1) {
        // One entry for the whole drag, one move inside it per server.
        auto* group = new QUndoCommand(tr("Move %n servers", nullptr, moved.size()));
        for (DiagramItem* item : qAsConst(moved))
            new MoveDiagramItemCommand(this, item, moveStarts.value(item), group);
        stack->push(group);
    }
    moveStarts.clear();
}

void DiagramScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    DiagramItem* s = firstSelectedServer();
    if (currentMode == DrawArrow && rubberLine) {
        finishArrow();
    } else if (currentMode == SelectMove) {
        pushMoves();
    } else if (currentMode == ResizeServer) {
        if (s && differs(s->polygon().boundingRect(), oldRect))
            stack->push(new ResizeDiagramItemCommand(this, s, oldRect));
        currentMode = SelectMove;
    }
    rubberLine = nullptr;
    QGraphicsScene::mouseReleaseEvent(event);
}

#pragma once

// A server of the scheme diagram: one server process, drawn as a box or an ellipse in its kind's
// colour with its name, a thick yellow frame while it is stopped, a dashed red one while it runs
// but does not answer on the bus, and a grip at the bottom right
// corner while it is selected. The item is also a QWidget (never shown) so that its context menu
// can be its child. Arrows attached to it follow it when it moves.

#include <QColor>
#include <QGraphicsPolygonItem>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

class Arrow;
class QAction;
class QMenu;
class ServerPlugin;

class DiagramItem : public QGraphicsPolygonItem, public QWidget
{
public:
    enum { Type = UserType + 15 };

    DiagramItem(ServerPlugin* plugin, QGraphicsItem* parent = nullptr);
    ~DiagramItem() override;

    // Both bases know these names; on a diagram item they mean the graphics item.
    using QGraphicsItem::clearFocus;
    using QGraphicsItem::cursor;
    using QGraphicsItem::hasFocus;
    using QGraphicsItem::hide;
    using QGraphicsItem::isEnabled;
    using QGraphicsItem::isVisible;
    using QGraphicsItem::pos;
    using QGraphicsItem::setCursor;
    using QGraphicsItem::setEnabled;
    using QGraphicsItem::setFocus;
    using QGraphicsItem::setToolTip;
    using QGraphicsItem::setVisible;
    using QGraphicsItem::show;
    using QGraphicsItem::toolTip;
    using QGraphicsItem::update;
    using QGraphicsItem::x;
    using QGraphicsItem::y;

    // The outline: an ellipse inscribed in r for a kind of shape 1, else r; right and bottom of r
    // are inclusive.
    void CreatePolygon(QRect r);
    // The grip square in item coordinates, edges included: 7 x 7 pixels ending at the bottom
    // right corner of the outline's box.
    QRect resizeHandle() const;
    // The outline's box rounded to whole pixels, as the scheme stores it.
    QRect outlineRect() const;

    void addStartArrow(Arrow* arrow);
    void addEndArrow(Arrow* arrow);
    void removeArrow(Arrow* arrow);
    // Detaches every attached arrow, each as an undoable step on the scene's stack.
    void removeArrows();

    int type() const override { return Type; }
    static QColor notAnsweringColour() { return QColor(230, 60, 0); }

    QString name;
    quint16 pluginId = 0;
    bool running = false;
    // False while the supervisor reports the running server's bus link silent ("NotAnswering_Plugin").
    bool answering = true;
    QList<Arrow*> startArrows;
    QList<Arrow*> endArrows;
    QMenu* contextMenu = nullptr;        // owned (a child of the widget part)
    QAction* startStopAction = nullptr;  // owned by the main window
    ServerPlugin* plugin = nullptr;      // not owned
    // Connections of the loaded scheme that name no server of the diagram (a server of a kind the
    // panel does not know, or none at all): written back as they came when the scheme is saved.
    QStringList keptLinks;

protected:
    // The widget part never shows, so its own context menu event stays as QWidget has it.
    using QWidget::contextMenuEvent;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};

#pragma once

// Routeplan: the route check-rule editor. The layers of the "Check rules" root with one optional
// rule each (sections as child rows), the property tables of a rule and a section, the choice of
// a rule's monitored objects and a section's graphic objects, sections shown on the map in their
// live state, the save ("Fix_routes") and the check mode ("Set_check_mode").
//
// The tree owns the rules and their sections; a delete command owns what it took out while the
// delete is in force. Commands find their rule by its layer and a section by its record.
// Implementation: routeplan.cpp (page, answers, properties), routeplan_edit.cpp (structural edits,
// check mode, selection dialogs), routeplan_map.cpp (map display).

#include "common/operative/operativerecords.h"
#include "plugins/operative/operativebase.h"

#include <QStringList>

class CmbBoxDelegateOnStrList;
class DialogListObjects;
class DialogSelectGraphObj;
class LineEditDelegate;
class QAction;
class QMenu;

class Routeplan : public OperativeBase
{
    Q_OBJECT
public:
    Routeplan();
    ~Routeplan() override;

    QString Name() override { return QStringLiteral("RouteplanPlugin"); }
    QString Hint() override { return QStringLiteral("Routeplan"); }
    void closeEvent(QCloseEvent* event) override;

    // SupportTreeLayers
    void readExtData(QStandardItem* layerItem, QDataStream& in) override;
    void reviewItem(QStandardItem* item, bool show) override;
    qint64 getUniqueIdItem(QStandardItem* item) override;
    // A layer is found by its id whether it carries a rule or not; a section by its record.
    ItemKey itemKey(QStandardItem* item) const override;

    // Structural edits; the commands call them. Each selects and returns what becomes current.
    QStandardItem* addRoute(QStandardItem* layer, RouteData* rule);
    // Takes the layer's rule and its section rows out; the caller owns the rule.
    RouteData* takeRoute(QStandardItem* layer);
    QStandardItem* addSect(QStandardItem* ruleItem, RouteSectionData* section);
    // Takes the section out of its rule and its row out of the tree; the caller owns the section.
    RouteSectionData* takeSect(QStandardItem* sectionItem);
    // A new section of the rule: the next number, named, with the template's settings.
    RouteSectionData* newSection(RouteData* rule);

    static QString minutes2iso(int seconds);
    static int iso2minutes(const QString& text);
    static QString checkMode2str(const RouteData* rule);
    void updateCheckMode(QStandardItem* item, unsigned int time, const QList<int>& ids);
    void getChildrenRoutesId(QStandardItem* item, QList<int>* ids);
    void reviewSection(RouteSectionData* section, bool shown);
    // Names of the objects in the host's object tree, in tree order, joined by ", ".
    QString getObjsDesc(const QList<int>& ids);
    // The rule of an item (a layer's own, a section's parent's) and the item carrying it.
    static QStandardItem* ruleItemOf(QStandardItem* item);
    static QStandardItem* ownerItemOf(QStandardItem* item) { return ruleItemOf(item); }
    // A new section of the item's rule (the section commands' maker).
    RouteSectionData* newSectionFor(QStandardItem* ruleItem) { return newSection(itemRecord<RouteData>(ruleItem, RoleRouteData)); }
    // The column-0 item of the main tree's current row.
    QStandardItem* currentMainItem() const;

    // Test seams.
    DialogListObjects* objectsDialog() const { return objsDialog; }
    DialogSelectGraphObj* graphObjectsDialog() const { return gobjDialog; }
    // addRoute, addSection, delRoute, delSection, selectObjects, selectGraphObjects.
    QAction* toolAction(const QString& name) const;
    const RouteSectionData& sectionTemplate() const { return templateSection; }
    // "Set check off" (0) or "Set check on" (1) on the selected item, as the context menu does.
    Q_INVOKABLE void setCheckMode(quint32 mode);

public slots:
    void reset() override;
    void reload() override;
    void fixModifications(int kind, QStandardItem* item) override;
    void changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value) override;
    bool testPropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value) override;
    void handlerAnswer(QString& command, QDataStream& data) override;
    bool sendChanges(QStandardItem* topItem, QDataStream& out) override;
    void setupPropEdit(QStandardItem* item) override;

    void onMainItemDblClicked(const QModelIndex& index);
    void onContextMenuRequested(const QPoint& pos);
    void onShowOnMap();
    void onAddRouteClicked();
    void onDelRouteClicked();
    void onAddSectClicked();
    void onDelSectClicked();
    void onSelObjsClicked();
    void onSelObjsAccepted();
    void onSelGObjClicked();
    void onSelGObjAccepted();
    void onSetCheckMode();

private:
    void insertExtData(QStandardItem* layer, RouteData* rule);
    QStandardItem* makeSectionItem(QStandardItem* ruleItem, RouteSectionData* section);
    void readTree(QDataStream& in);
    void readCheckModeAnswer(QDataStream& in);
    void readSectionStates(QDataStream& in);
    // Fills the property table without the fill counting as an edit.
    void setCheckModeCell(QStandardItem* layer, const RouteData* rule);
    void collectObjsDesc(QStandardItem* item, QList<int>* ids, QString* text);
    void setActions(bool rule, bool section);

    DialogListObjects* objsDialog;
    DialogSelectGraphObj* gobjDialog;
    QMenu* contextMenu;
    QAction* actShowOnMap;
    QAction* actAddRoute;
    QAction* actAddSect;
    QAction* actDelRoute;
    QAction* actDelSect;
    QAction* actSelObjs;
    QAction* actSelGObj;
    RouteSectionData templateSection;
    QStringList typeNames;
    CmbBoxDelegateOnStrList* typeDelegate;
    LineEditDelegate* timeDelegate;
};

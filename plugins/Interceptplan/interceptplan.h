#pragma once

// Interceptplan: the interception-plan editor. The layers of the "Plan Perehvat" root with one
// plan each (made when a layer without sub-layers is first made current), the plan's sections as
// child rows with the close time, patrol and lateness of the running plan, the check time and
// section names as properties, the "Fabula" and "Result" texts, switching a plan on and off
// ("Set_perehvat_onoff") and closing sections by their patrol ("Update_sects_perehvat").
//
// The tree owns the plans (deleted as PerehvatData here, never through the base's RouteData);
// a delete command owns the section it took out while the delete is in force.
// Implementation: interceptplan.cpp (page, answers, properties, save), interceptplan_run.cpp
// (running plans: on and off, section closings, texts), interceptplan_map.cpp (map display).

#include "plugins/Interceptplan/interceptplanprotocol.h"
#include "plugins/Interceptplan/perehvatdata.h"
#include "plugins/operative/operativebase.h"

class DialogSelectGraphObj;
class QAction;
class QLabel;
class QPlainTextEdit;
class QToolBar;
class QVBoxLayout;

class Interceptplan : public OperativeBase
{
    Q_OBJECT
public:
    // Tree columns.
    enum Column { ColName = 0, ColTime = 1, ColPatrol = 2, ColLate = 3 };
    // The close time the server reported, on the Time cell (0: open).
    static constexpr int RoleCloseTime = Qt::UserRole + 20;
    // The patrol the server reported, on the Patrol cell: a change names it as its start.
    static constexpr int RolePatrol = Qt::UserRole + 21;

    Interceptplan();
    ~Interceptplan() override;

    QString Name() override { return QStringLiteral("InterceptplanPlugin"); }
    QString Hint() override { return QStringLiteral("Interceptplan"); }
    void closeEvent(QCloseEvent* event) override;
    // The answers to the closings and texts sent on the link that ended never come.
    void SessionEnded(SessionEnd why) override;

    void readExtData(QStandardItem* layerItem, QDataStream& in) override;
    void reviewItem(QStandardItem* item, bool show) override;
    qint64 getUniqueIdItem(QStandardItem* item) override;
    ItemKey itemKey(QStandardItem* item) const override;

    // Sections; the commands call them. The plan is the item's, or its parent's for a section.
    QStandardItem* addSect(QStandardItem* planItem, RouteSectionData* section);
    RouteSectionData* takeSect(QStandardItem* sectionItem);
    static QStandardItem* planItemOf(QStandardItem* item);
    static QStandardItem* ownerItemOf(QStandardItem* item) { return planItemOf(item); }
    // A new section of the item's plan (the section commands' maker).
    RouteSectionData* newSectionFor(QStandardItem* planItem) { return planOf(planItem)->newSection(); }
    static PerehvatData* planOf(QStandardItem* item);
    QStandardItem* currentMainItem() const;

    static QString checkMode2str(const RouteData* plan);
    void updateCheckMode(QStandardItem* item, unsigned int time, const QList<int>& ids);
    void updateSectsPerehvat(const InterceptplanProtocol::SectionRecord& record);
    void reviewSection(RouteSectionData* section, bool show);

    // Test seams.
    PerehvatData* plan() const { return currentPlan; }
    QAction* modeAction() const { return onOffAction; }
    QAction* toolAction(const QString& name) const;
    Q_INVOKABLE QPlainTextEdit* fabulaEditor() const { return fabulaEdit; }
    Q_INVOKABLE QPlainTextEdit* resultEditor() const { return resultEdit; }
    DialogSelectGraphObj* graphObjectsDialog() const { return selectDialog; }

public slots:
    void reset() override;
    void reload() override;
    void destroyExtData(QStandardItem* item) override;
    void fixModifications(int kind, QStandardItem* item) override;
    void changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value) override;
    void handlerAnswer(QString& command, QDataStream& data) override;
    bool sendChanges(QStandardItem* topItem, QDataStream& out) override;
    void setupPropEdit(QStandardItem* item) override;
    void onMainItemChanged(QStandardItem* item) override;

    void onMainItemDblClicked(const QModelIndex& index);
    void onAddSectClicked();
    void onDelSectClicked();
    void onSelGObjClicked();
    void onSelGObjAccepted();
    void onSetOnOff();
    void saveFocusWidget(QWidget* old, QWidget* now);

private:
    void insertExtData(QStandardItem* item, PerehvatData* plan);
    QStandardItem* appendSection(QStandardItem* planItem, RouteSectionData* section, int row);
    QStandardItem* cellOf(QStandardItem* item, int column) const;
    void readTree(QDataStream& in);
    void readCheckMode(QDataStream& in);
    void readSectionRecords(QDataStream& in);
    void sendText(int which, QPlainTextEdit* editor, QString* kept);
    // What each "Update_sects_perehvat" sent since the last tree was (a closing, or a plan's text),
    // in the order the server answers them.
    enum class Awaited { Closing, Text };
    QList<Awaited> awaited;

    DialogSelectGraphObj* selectDialog;
    QToolBar* modeToolBar;
    QAction* onOffAction;
    QAction* addSectAction;
    QAction* delSectAction;
    QAction* selGObjAction;
    QVBoxLayout* textsLayout;
    QLabel* fabulaLabel;
    QLabel* resultLabel;
    QPlainTextEdit* fabulaEdit;
    QPlainTextEdit* resultEdit;
    // The current plan, found again by its layer (the item may have been rebuilt).
    ItemKey currentPlanKey;
    PerehvatData* currentPlan = nullptr;
};

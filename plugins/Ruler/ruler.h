#pragma once

// The Ruler plug-in: a checkable tool action; while on, right clicks on the map window active at
// the switching add points to a blue line in its dynamic model (region 250) with a loose end that
// follows the mouse, and a box shows the total length and the last segment (the host's distance).

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include "common/interfaces.h"

class QAction;
class QMouseEvent;
class QTranslator;
class RulerMessageBox;

class Ruler : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    Ruler();
    ~Ruler() override;
    Ruler(const Ruler&) = delete;
    Ruler& operator=(const Ruler&) = delete;

    QString Name() override { return tr("RulerPlugin"); }
    QString Hint() override { return tr("Ruler"); }
    // Holds only the distances measured on the map.
    void SessionEnded(SessionEnd) override {}
    QIcon Icon() override { return QIcon(); }
    QWidget* CentralTab() override { return nullptr; }
    QWidget* PluginsTab() override { return nullptr; }
    QList<QAction*>* ListActions() override { return &actions; }
    void SetKernelInterface(KernelInterface* k) override { host = k; }
    void ChangeActiveMapModel(int map) override { activeMap = map; }

    // A length in kilometres as the box shows it: "%1 km" above 1 km, else "%2 m.".
    static QString DistanceText(double km);

    // Test seams.
    Q_INVOKABLE QWidget* MessageBox() const;

public slots:
    void OnActivate(bool on);
    void OnMapMouseDown(int x, int y, QMouseEvent* event);
    void OnMapMouseMove(int x, int y, QMouseEvent* event);
    void DeleteLast();

private:
    void AddPrimitives();
    void ClearTrace();
    void showTexts(double segment);
    void setTracePoints(const QVector<QPoint>& pts);

    QTranslator* translator = nullptr;
    RulerMessageBox* box = nullptr;
    double total = 0;
    QList<double> totals;
    QList<double> segments;
    int activeMap = 0;
    QAction* rulerAction = nullptr;
    QList<QAction*> actions;
    QList<QPoint> points;
    // The map plug-in owns the notifier and the model; either may go with its window.
    QPointer<Notifyer> notifier;
    MapQt::DinamicMapModel* model = nullptr;
    KernelInterface* host = nullptr;
    MapInterface* map = nullptr;
    MapQt::MapRegion* region = nullptr;
    MapQt::MapLayer* layer = nullptr;
    MapQt::MapObject* object = nullptr;
    MapQt::MapTrace* trace = nullptr;
};

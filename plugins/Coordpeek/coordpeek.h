#pragma once

// The Coordpeek plug-in: a checkable tool action; while on, a small window shows the latitude and
// longitude under the mouse on the map window active at the switching, as degrees, minutes,
// seconds and hundredths.

#include <QList>
#include <QObject>
#include <QPointer>

#include "common/interfaces.h"

class QAction;
class QMouseEvent;
class QTranslator;
class CoordpeekMessageBox;

// One coordinate in 1e-7 degree as " dd°mm'ss.hh\"": truncated, the degrees field carrying the
// only sign (" -0°..." between -1 and 0 degrees).
QString coord2str(int value);

class Coordpeek : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    Coordpeek();
    ~Coordpeek() override;
    Coordpeek(const Coordpeek&) = delete;
    Coordpeek& operator=(const Coordpeek&) = delete;

    QString Name() override { return tr("CoordpeekPlugin"); }
    QString Hint() override { return tr("Coordpeek"); }
    // Shows only where the mouse points on the map.
    void SessionEnded(SessionEnd) override {}
    QIcon Icon() override { return QIcon(); }
    QWidget* CentralTab() override { return nullptr; }
    QWidget* PluginsTab() override { return nullptr; }
    QList<QAction*>* ListActions() override { return &actions; }
    void SetKernelInterface(KernelInterface* k) override { kernel = k; }
    void ChangeActiveMapModel(int map) override { activeMap = map; }

    // Test seam.
    Q_INVOKABLE QWidget* Window() const;

public slots:
    void OnActivate(bool on);
    void OnMapMouseMove(int x, int y, QMouseEvent* event);
    void OnClosed();

private:
    QTranslator* translator = nullptr;
    int activeMap = 0;
    QAction* action = nullptr;
    QList<QAction*> actions;
    KernelInterface* kernel = nullptr;
    MapInterface* map = nullptr;
    // The map plug-in owns the notifier; it may go with its window.
    QPointer<Notifyer> notifier;
    CoordpeekMessageBox* window = nullptr;
};

#pragma once

// A map window: one to nine map views in splitters, one active view, one dynamic model and one
// event relay shared by its views; and the layout dialog.

#include <QDialog>
#include <QList>
#include <QRect>
#include <QWidget>

#include "common/dinamicmapmodel.h"

class Notifyer;
class QSplitter;
class QToolButton;

namespace NSMap {

class TMapControl;

class TMainWidget : public QWidget
{
    Q_OBJECT
public:
    TMainWidget(QWidget* parent, MapQt::DinamicMapModel* model);
    ~TMainWidget() override;

    int SetCountWndMaps(int count);
    int GetCountWndMaps() const { return views.size(); }
    int ActiveMap() const;
    int SetActiveMap(int index);
    void SetMapDirectory(char* path);

    MapQt::DinamicMapModel* model = nullptr;
    bool ownsModel = false;
    QWidget* homeParent = nullptr;
    Notifyer* notifier = nullptr;
    TMapControl* active = nullptr;
    QList<TMapControl*> views;
    QSplitter* splitter = nullptr;
    int* loadedBytes = nullptr;
    QRect savedGeometry = QRect(0, 0, -1, -1);
    QPoint savedPos;
    bool hasSavedGeometry = false;
    bool wasMaximized = false;

public slots:
    void on_splitterMoved(int pos, int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace NSMap

class TDiagCountMaps : public QDialog
{
    Q_OBJECT
public:
    explicit TDiagCountMaps(QWidget* parent);

    int count = 1;
    bool chosen = false; // a button was pressed (closing keeps the count)
    QList<QToolButton*> buttons;

public slots:
    void ButtonClicked();
};

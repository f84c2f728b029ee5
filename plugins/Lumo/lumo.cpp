/*
 * Creates the plug-in's map windows, routes outside calls to one view by window and map index, and
 * turns the plug-in's actions into changes on the active view. Initialise hands out the window
 * index that later calls pass; window() and view() resolve it and give null when there is nothing
 * to work on. The action slots start from activeWindow instead, which ChangeActiveMapModel sets. A
 * window can also be lifted out of its tab by detach and returned by dock, with homeParent telling
 * which state it is in.
 */
#include "plugins/Lumo/lumo.h"

#include "common/clientlanguage.h"
#include "common/clientprompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDataStream>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "plugins/Lumo/htmlview.h"
#include "plugins/Lumo/lumo_p.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/vectormap.h"

using NSMap::TMainWidget;
using NSMap::TMapControl;


Lumo::Lumo()
{
    initLumoResources();
    // The action texts are fixed when tr() runs in the lambda below, so the translator has to be
    // installed before that.
    if (loadClientTranslation(&translator, NSMap::appDir(), NSMap::appDir() + QStringLiteral("/plugins"), QStringLiteral("Lumo")))
        QCoreApplication::installTranslator(&translator);
    auto make = [](const char* text, const char* icon, const char* whatsThis, bool checkable) {
        // QT_TR_NOOP only marks the literals for extraction; the lookup happens here. The action
        // has no parent and lives until the destructor deletes the actions list, so one left out
        // of that list would leak.
        auto* a = new QAction(QIcon(QString::fromLatin1(icon)), tr(text), nullptr);
        a->setWhatsThis(QString::fromLatin1(whatsThis));
        a->setCheckable(checkable);
        return a;
    };
    actCountMaps = make(QT_TR_NOOP("Number of maps"), ":/CountMaps/Resources/map.png", "GetCountMaps", false);
    actChangeView = make(QT_TR_NOOP("Web map"), ":/Resources/changemap-explorer.png", "ChangeViewMap", true);
    actVisibleAll = make(QT_TR_NOOP("All layers"), ":/Resources/uroven-all.png", "SetVisibleAll", false);
    actVisibleNone = make(QT_TR_NOOP("Hide layers"), ":/Resources/uroven-none.png", "SetVisibleNone", false);
    actVisiblePart = make(QT_TR_NOOP("Chosen layers"), ":/Resources/uroven-part.png", "SetVisiblePart", false);
    actIndividual = make(QT_TR_NOOP("Separate window"), ":/Resources/uroven-all-up2.png", "IndividualWnd", true);
    act2D = make(QT_TR_NOOP("Flat map"), ":/Resources/2D.png", "2D", true);
    actShowMap = make(QT_TR_NOOP("Show map"), ":/Resources/show_map.png", "ShowMap", true);
    actPresent = make(QT_TR_NOOP("Presentation"), ":/Resources/present.png", "Present", true);
    actMapManage = make(QT_TR_NOOP("Map control"), ":/Resources/map-ind.png", "MapManage", true);
    actMapGrid = make(QT_TR_NOOP("Grid"), ":/Resources/table.png", "MapGrid", true);
    // The slots hang on triggered, which setChecked() does not emit. Other methods can therefore
    // set a check mark to match the state of a view without running the slot.
    connect(actCountMaps, &QAction::triggered, this, &Lumo::GetCountMaps);
    connect(actChangeView, &QAction::triggered, this, &Lumo::ChangeViewMap);
    connect(actVisibleAll, &QAction::triggered, this, &Lumo::SetVisibleAll);
    connect(actVisibleNone, &QAction::triggered, this, &Lumo::SetVisibleNone);
    connect(actVisiblePart, &QAction::triggered, this, &Lumo::SetVisiblePart);
    connect(actIndividual, &QAction::triggered, this, &Lumo::IndividualWnd);
    connect(act2D, &QAction::triggered, this, &Lumo::sf2D);
    connect(actShowMap, &QAction::triggered, this, &Lumo::sfShowMap);
    connect(actPresent, &QAction::triggered, this, &Lumo::sfPresent);
    connect(actMapManage, &QAction::triggered, this, &Lumo::sfMapManage);
    connect(actMapGrid, &QAction::triggered, this, &Lumo::sfMapGrid);
    actions << actCountMaps << actChangeView << actVisibleAll << actVisibleNone << actVisiblePart << actIndividual
            << act2D << actShowMap << actPresent << actMapManage << actMapGrid;
    mapControl = new NSMap::MAPControl;
}

Lumo::~Lumo()
{
    // Windows first: their views draw with the shared container.
    while (!lMainWidgets.isEmpty())
        delete lMainWidgets.takeFirst(); // null when its parent took it already
    for (const QPointer<QWidget>& w : qAsConst(individualWindows))
        delete w.data();
    individualWindows.clear();
    delete mapControl;
    mapControl = nullptr;
    qDeleteAll(actions);
    actions.clear();
    QCoreApplication::removeTranslator(&translator);
}

// Null means either an index out of range or a window that was destroyed, since its place in the
// list is kept with null in it. Callers need one test for both.
TMainWidget* Lumo::window(int index) const
{
    return index >= 0 && index < lMainWidgets.size() ? lMainWidgets.at(index) : nullptr;
}

TMapControl* Lumo::view(int w, int map) const
{
    TMainWidget* mw = window(w);
    if (!mw || map < 0 || map >= mw->views.size())
        return nullptr;
    return mw->views.at(map);
}

TMapControl* Lumo::activeView() const
{
    TMainWidget* mw = window(activeWindow);
    return mw ? mw->active : nullptr;
}

void Lumo::SetKernelInterface(KernelInterface* k)
{
    kernel = k;
    if (!kernel)
        return;
    profile = kernel->GetProfile();
    connection = kernel->GetConnectionInterface();
    // A new host starts a new session.
    NSMap::viewGlobals().staleVehicles = false;
    profileOnce.reset();
    if (KernelNotifyer* n = kernel->GetKernelNotifyer()) {
        // Unique connections make a second call with the same notifier harmless; without them one
        // signal would run the slot twice.
        connect(n, &KernelNotifyer::OnProfileRecievedSignal, this, &Lumo::Load_Profile, Qt::UniqueConnection);
        connect(n, &KernelNotifyer::OnConnectionStateChangedSignal, this, &Lumo::OnConnectionStateChanged,
                Qt::UniqueConnection);
    }
}

void Lumo::OnConnectionStateChanged(bool connected, QString)
{
    // staleVehicles is the inverse of connected, so equality with !connected means nothing changed
    // and the repaint can be skipped.
    if (NSMap::viewGlobals().staleVehicles == !connected)
        return;
    NSMap::viewGlobals().staleVehicles = !connected;
    for (int w = 0; w < lMainWidgets.size(); ++w)
        RepaintMap(w);
}

void Lumo::ChangeActiveMapModel(int w)
{
    if (w >= 0 && w < lMainWidgets.size())
        activeWindow = w;
}

// Builds a window with one view and returns its index. A negative modelSource passes no model on;
// otherwise the model of that earlier window is shared. Index grows together with lMainWidgets and
// lNotifyers, so one number selects both the window and its notifier.
int Lumo::Initialise(QWidget* parent, int modelSource)
{
    MapQt::DinamicMapModel* model = modelSource < 0 ? nullptr : GetMapModel(modelSource);
    auto* notifier = new Notifyer(this);
    auto* mw = new TMainWidget(parent, model);
    mw->notifier = notifier;
    mw->loadedBytes = &loadedBytes;
    auto* v = new TMapControl(&loadedBytes, mw, mapControl);
    v->notifyer = notifier;
    v->mainWidget = mw;
    v->mapModel = mw->model;
    mw->active = v;
    mw->views.append(v);
    mw->SetCountWndMaps(1);
    v->setMouseTracking(true);
    lMainWidgets.append(mw);
    lNotifyers.append(notifier);
    // The shell may delete the window with its own widgets; the index then selects nothing.
    connect(mw, &QObject::destroyed, this, [this](QObject* o) {
        // The entry is set to null and not removed, because removal would shift later windows to
        // other indexes and away from their notifiers. Only addresses are compared: the
        // TMainWidget part is already gone when destroyed is emitted.
        for (int i = 0; i < lMainWidgets.size(); ++i)
            if (lMainWidgets[i] == o)
                lMainWidgets[i] = nullptr;
    });
    return Index++;
}

Notifyer* Lumo::GetMapNotifyer(int w)
{
    return lNotifyers.value(w, nullptr);
}

// A straight line through level 17 at scale 1 and level 3 at scale 3999999, cut off at both ends.
// Scale 1000000 gives about 13.5; scale 0 comes out slightly above 17 and is clamped to 17.
long double Lumo::webLevel(int scale)
{
    long double z = 17.00000350000175L - 3.500001750000875e-6L * (long double)scale;
    if (z < 3)
        z = 3;
    if (z > 17)
        z = 17;
    return z;
}

void Lumo::SetScale(int scale, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return;
    if (v->bWebMap) {
        const long double z = webLevel(scale);
        TMapControl* a = window(w)->active;
        // webZoom keeps the whole level while the script gets up to six digits: scale 1000000
        // stores 13 and sends 13.5.
        a->webZoom = int(z);
        a->runScript(QStringLiteral(" map.zoomTo( %0 ); ").arg(QString::number(double(z), 'g', 6)));
        a->ReDraw();
        return;
    }
    if (backgroundMode) {
        v->SetScale(scale, false);
    } else {
        v->SetScale(scale, true);
        v->update();
    }
}

void Lumo::SetMapCoordinate(int x, int y, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return;
    if (backgroundMode) {
        v->SetMapCoordinate(x, y, false);
        return;
    }
    v->SetMapCoordinate(x, y, true);
    if (v->bWebMap)
        v->webView->update();
    else
        v->update();
}

void Lumo::RepaintMap(int w)
{
    TMainWidget* mw = window(w);
    if (!mw)
        return;
    if (mw->active && mw->active->bWebMap) {
        mw->active->webView->update();
        return;
    }
    mw->update();
    // Children do not repaint with their parent's update.
    for (TMapControl* v : qAsConst(mw->views))
        v->update();
}

void Lumo::FastRepaintMap(int w)
{
    RepaintMap(w);
}

void Lumo::SetMapDirectory(QString directory, int w)
{
    Q_UNUSED(directory);
    TMainWidget* mw = window(w);
    if (!mw)
        return;
    for (TMapControl* v : qAsConst(mw->views))
        v->SetMapDirectory();
    if (mw->active)
        mw->active->ReDraw();
}

MapQt::DinamicMapModel* Lumo::GetMapModel(int w)
{
    TMainWidget* mw = window(w);
    return mw ? mw->model : nullptr;
}

int Lumo::GetActiveMap(int w)
{
    TMainWidget* mw = window(w);
    return mw ? mw->ActiveMap() : -1;
}

QWidget* Lumo::CentralTab(int w)
{
    return window(w);
}

void Lumo::SetVisible(int w, bool visible)
{
    if (QWidget* mw = CentralTab(w))
        mw->setVisible(visible);
}

QRect Lumo::GetGeometryWnd(int w, int map)
{
    TMapControl* v = view(w, map);
    return v ? v->geometry() : QRect();
}

// Rewrites x and y in place. It returns 1 on success and -1 when the window or view does not
// exist, leaving both arguments untouched; the other int operations that take a window and a map
// follow the same convention.
int Lumo::ConvertToGeo(int& x, int& y, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    v->Convert(x, y);
    return 1;
}

void Lumo::CheckMap(QPoint position, QList<qint64>* found, int w, int map)
{
    if (TMapControl* v = view(w, map))
        v->CheckMap(position, found);
}

void Lumo::ReloadMap(int w)
{
    TMainWidget* mw = window(w);
    if (!mw || mw->views.isEmpty())
        return;
    mw->views.first()->ReloadMap();
    mw->views.first()->ReDraw();
}

void Lumo::GetMapPhoto(QPixmap* picture, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v || !picture)
        return;
    if (v->bPresent) {
        v->fScale = 1.0f;
        v->update();
    }
    v->GetMapPhoto(picture);
}

void Lumo::GetMapPhoto2(QImage* picture, MapQt::DinamicMapModel* model, PhotoMode mode)
{
    TMapControl* v = view(0, 0);
    if (!v || !picture)
        return;
    if (v->bPresent) {
        v->fScale = 1.0f;
        v->update();
    }
    picture->fill(Qt::transparent);
    if (!model) {
        v->GetMapPhoto2(picture, mode);
        return;
    }
    // The view borrows the caller's model for this one drawing. Its own has to be put back before
    // returning, or later drawing would use the caller's model.
    MapQt::DinamicMapModel* own = v->mapModel;
    v->mapModel = model;
    v->GetMapPhoto2(picture, mode);
    v->mapModel = own;
}

int Lumo::GetMapCoordinate(int& x, int& y, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    v->GetMapCoordinate(x, y);
    return 1;
}

int Lumo::GetMapScale(int& scale, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    scale = v->scale;
    return 1;
}

int Lumo::ConvertToScreen(int& x, int& y, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    v->atoS(x, y);
    // Moves the origin to the middle of the view's image: with an image of 1000 by 800, a point at
    // (600, 300) becomes (100, -100). The image pointer must not be null; ChangeViewMap keeps to
    // this by putting an empty image in place of the one it deletes.
    x -= v->image->width() / 2;
    y -= v->image->height() / 2;
    return 1;
}

int Lumo::Set2D(bool on, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    v->b2D = v->bWebMap ? false : on;
    act2D->setChecked(v->b2D);
    return 1;
}

int Lumo::SetPresent(bool on, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    const bool a = v->bWebMap ? true : on;
    if (on) {
        sfPresent(true);
    } else {
        v->fScale = 1.0f;
        v->bPresent = false;
        v->b2D = a;
        v->bDrawLayers = true;
        v->centerX = v->width() / 2;
        v->centerY = v->height() / 2;
    }
    actPresent->setChecked(on);
    act2D->setChecked(a);
    return 1;
}

int Lumo::SetShowMap(bool on, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    v->bShowMap = on;
    actShowMap->setChecked(on);
    return 1;
}

int Lumo::GetShowMap(bool& on, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    on = v->bShowMap;
    return 1;
}

int Lumo::SetMapManage(bool on, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    v->bMapManage = on;
    actMapManage->setChecked(on);
    return 1;
}

int Lumo::SetPresentScale(int scale, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    v->fScale = 1.0f;
    v->presentScale = TMapControl::clampScale(scale);
    v->UpdateBoundaries();
    return 1;
}

int Lumo::GetPresentScale(int& scale, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    scale = v->presentScale;
    return 1;
}

int Lumo::SetPresentCoordinate(int x, int y, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    v->presentLon = x;
    v->presentLat = y;
    return 1;
}

int Lumo::GetPresentCoordinate(int& x, int& y, int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    x = v->presentLon;
    y = v->presentLat;
    return 1;
}

int Lumo::RedrawMap(int w, int map)
{
    TMapControl* v = view(w, map);
    if (!v)
        return -1;
    if (v->bPresent) {
        // bMapManage is raised for ReDraw and UpdateBoundaries and then put back, so the caller's
        // setting survives. sfMapManage and sfPresent also raise it around these calls.
        const bool keep = v->bMapManage;
        v->bMapManage = true;
        v->ReDraw();
        v->UpdateBoundaries();
        v->bMapManage = keep;
    }
    return 1;
}

// The flag holds for all windows and is read by SetScale and SetMapCoordinate, which then pass
// false to the view and request no repaint themselves.
bool Lumo::SetBackgroundMode(bool on)
{
    backgroundMode = on;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Action slots.

void Lumo::updateView(TMapControl* v)
{
    if (v->bWebMap)
        v->webView->update();
    else if (TMainWidget* mw = window(activeWindow))
        mw->update();
    // Updating the window does not repaint its child views, so the view is asked separately.
    v->update();
}

// Common path of the three layer actions: 0 stands for all layers, 1 for the chosen ones, 2 for
// none. The level is stored before ReloadMap so that the reload and the redraw run with the new
// value.
void Lumo::setLayersLevel(int level)
{
    TMapControl* v = activeView();
    if (!v)
        return;
    v->layersLevel = level;
    v->ReloadMap();
    v->ReDraw();
    updateView(v);
}

void Lumo::SetVisibleAll()
{
    setLayersLevel(0);
}

void Lumo::SetVisiblePart()
{
    setLayersLevel(1);
}

void Lumo::SetVisibleNone()
{
    setLayersLevel(2);
}

void Lumo::sf2D(bool on)
{
    // Only the action itself gets through; a direct call from other code does not have act2D as
    // its sender and changes nothing.
    if (sender() != act2D)
        return;
    TMapControl* v = activeView();
    if (!v)
        return;
    v->b2D = v->bWebMap ? true : on;
    v->ReDraw();
    updateView(v);
}

void Lumo::sfShowMap(bool on)
{
    TMapControl* v = activeView();
    if (!v)
        return;
    v->bShowMap = on;
    v->ReDraw();
    updateView(v);
}

void Lumo::sfMapGrid(bool on)
{
    TMapControl* v = activeView();
    if (!v)
        return;
    v->bMapGrid = on;
    updateView(v);
}

void Lumo::sfMapManage(bool on)
{
    TMapControl* v = activeView();
    if (!v)
        return;
    int x = v->presentLon, y = v->presentLat;
    // If map control was on, the place and scale the view has reached become the stored
    // presentation position. If it was off, x and y keep the stored values and the view returns to
    // them.
    if (v->bMapManage) {
        v->GetMapCoordinate(x, y);
        v->presentLon = x;
        v->presentLat = y;
        v->presentScale = v->scale;
    }
    v->SetMapCoordinate(x, y, true);
    v->bMapManage = true;
    v->imagePos = v->viewPos = v->dragRef = v->centerPos = v->targetPos;
    v->ReDraw();
    v->UpdateBoundaries();
    // The requested value goes in last, so the redraw above runs with the flag raised even when it
    // is being switched off.
    v->bMapManage = on;
    updateView(v);
}

void Lumo::sfPresent(bool on)
{
    TMapControl* v = activeView();
    if (!v)
        return;
    v->bPresent = on;
    v->b2D = true;
    act2D->setChecked(true);
    if (on) {
        // Each entry into the mode starts on a fresh white image, and the previous one is freed
        // first because the view keeps a single pointer. Leaving the mode does not free it.
        delete v->presentImage;
        v->presentImage = new QImage(1120, 840, QImage::Format_RGB555);
        v->presentImage->fill(Qt::white);
    }
    v->fScale = 1.0f;
    v->bMapManage = true;
    v->scale = TMapControl::clampScale(v->presentScale);
    v->SetMapCoordinate(v->presentLon, v->presentLat, true);
    v->ReDraw();
    v->UpdateBoundaries();
    v->bMapManage = false;
    actMapManage->setChecked(false);
    v->bDrawLayers = false;
    updateView(v);
    // On an ordinary view, leaving undoes the flat setting and brings the layers and the centre
    // back. The second ReDraw is needed because the first ran while b2D was still true.
    if (!on && !v->bWebMap) {
        v->b2D = false;
        act2D->setChecked(false);
        v->bDrawLayers = true;
        v->centerX = v->width() / 2;
        v->centerY = v->height() / 2;
        v->ReDraw();
        updateView(v);
    }
}

void Lumo::ChangeViewMap(bool on)
{
    TMapControl* v = activeView();
    if (!v)
        return;
    const int keptScale = v->scale;
    int x = 0, y = 0;
    // The position is read while the view still works in its old mode and applied again once the
    // new mode is set.
    v->GetMapCoordinate(x, y);
    delete v->image;
    v->image = new QImage();
    if (on) {
        v->setWebMode(true);
        v->webZoom = int(webLevel(keptScale));
        v->runScript(QStringLiteral(" map.zoomTo( %0 ); ").arg(v->webZoom));
        v->Resize();
        SetVisibleNone();
    } else {
        v->setWebMode(false);
        // A scale below 10 is raised before the layers are reloaded and redrawn, so 3 becomes 10.
        if (v->scale < 10)
            v->scale = 10;
        SetVisibleAll();
    }
    v->SetMapCoordinate(x, y, true);
    v->ReDraw();
    updateView(v);
}

// ---------------------------------------------------------------------------------------------
// Windows.

void Lumo::GetCountMaps()
{
    TMainWidget* mw = window(activeWindow);
    if (!mw)
        return;
    TDiagCountMaps dialog(mw);
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setModal(true);
    dialog.count = mw->GetCountWndMaps();
    dialog.setFocus();
    dialog.exec();
    int n = dialog.count;
    // Numbers up to 6 are taken as they are; 7 becomes 8 and 8 becomes 9, so a count of 7 cannot
    // be chosen. A 9 would become 10, fail the range test below and leave the present count.
    if (!dialog.chosen)
        n = mw->GetCountWndMaps();
    else if (n >= 7)
        n = n + 1;
    if (n < 1 || n > 9)
        n = mw->GetCountWndMaps();
    mw->SetCountWndMaps(n);
    if (Notifyer* relay = lNotifyers.value(activeWindow))
        emit relay->OnChangeCountMapsSignal(activeWindow, n);
}

void Lumo::detach(TMainWidget* mw)
{
    QWidget* c = LumoDetail::containerOf(mw);
    if (!c)
        return;
    // The parent and the geometry have to be read before setParent, which clears the one and can
    // change the other. dock uses homeParent to find the way back.
    mw->homeParent = c->parentWidget();
    const QRect remembered = c->geometry();
    c->setParent(nullptr, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    watchSeparate(c);
    // The first time out, the window keeps its size and goes to (50, 50); later it reopens from
    // the values dock saved. setParent leaves a widget hidden, so each branch ends in a show call.
    if (!mw->hasSavedGeometry) {
        c->setGeometry(remembered);
        c->move(50, 50);
        c->showNormal();
    } else if (mw->wasMaximized) {
        c->move(mw->savedPos);
        // A small window is placed near the old spot first, as maximizing fills the screen the
        // window is on. A saved position of (1920, 0) gives (1940, 20).
        c->setGeometry(mw->savedPos.x() + 20, mw->savedPos.y() + 20, 100, 100);
        c->showMaximized();
    } else {
        c->setGeometry(mw->savedGeometry);
        c->showNormal();
    }
    individualWindows.append(c);
}

void Lumo::IndividualWnd(bool on)
{
    TMainWidget* mw = window(activeWindow);
    if (!mw)
        return;
    if (on) {
        // A second request is ignored: detaching again would replace homeParent with null, as the
        // container then has no parent.
        if (!mw->homeParent)
            detach(mw);
        return;
    }
    dock(mw);
}

void Lumo::dock(TMainWidget* mw)
{
    if (mw->homeParent) {
        QWidget* c = LumoDetail::containerOf(mw);
        if (c) {
            // Saved while the container is still a top-level window; after setParent its position
            // would be relative to the tab.
            mw->savedPos = c->pos();
            mw->savedGeometry = c->geometry();
            mw->wasMaximized = c->isMaximized();
            c->removeEventFilter(this);
            // This form of setParent also drops the window flags that detach set, and it hides the
            // widget, hence the show() below.
            c->setParent(mw->homeParent);
            if (QLayout* l = mw->homeParent->layout())
                l->addWidget(c);
            c->show();
            mw->hasSavedGeometry = true;
            individualWindows.removeAll(c);
        }
    }
    mw->homeParent = nullptr;
    // The action mirrors the active window only, so docking another one leaves its mark alone.
    if (mw == window(activeWindow))
        actIndividual->setChecked(false);
}

void Lumo::watchSeparate(QWidget* container)
{
    container->setWindowTitle(tr("Map"));
    container->installEventFilter(this);
}

// A separate map window closed through the window system goes back into its tab: hidden, it
// would leave no map until the next start.
bool Lumo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close)
        for (TMainWidget* mw : qAsConst(lMainWidgets))
            if (mw->homeParent && LumoDetail::containerOf(mw) == watched) {
                // An ignored close event leaves the container open, and returning true keeps the
                // event from the container's own handler.
                event->ignore();
                dock(mw);
                return true;
            }
    return QObject::eventFilter(watched, event);
}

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
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/vectormap.h"

using NSMap::TMainWidget;
using NSMap::TMapControl;

namespace {

QString settingsPath()
{
    return NSMap::appDir() + QStringLiteral("/Settings/Lumo.ini");
}

// The container of a map window: the shell's widget two levels up, moved as a whole when detached.
QWidget* containerOf(QWidget* w)
{
    if (!w || !w->parentWidget())
        return nullptr;
    return w->parentWidget()->parentWidget();
}

} // namespace

Lumo::Lumo()
{
    initLumoResources();
    if (loadClientTranslation(&translator, NSMap::appDir(), NSMap::appDir() + QStringLiteral("/plugins"), QStringLiteral("Lumo")))
        QCoreApplication::installTranslator(&translator);
    auto make = [](const char* text, const char* icon, const char* whatsThis, bool checkable) {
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
        connect(n, &KernelNotifyer::OnProfileRecievedSignal, this, &Lumo::Load_Profile, Qt::UniqueConnection);
        connect(n, &KernelNotifyer::OnConnectionStateChangedSignal, this, &Lumo::OnConnectionStateChanged,
                Qt::UniqueConnection);
    }
}

void Lumo::OnConnectionStateChanged(bool connected, QString)
{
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
        const bool keep = v->bMapManage;
        v->bMapManage = true;
        v->ReDraw();
        v->UpdateBoundaries();
        v->bMapManage = keep;
    }
    return 1;
}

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
    v->update();
}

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
    QWidget* c = containerOf(mw);
    if (!c)
        return;
    mw->homeParent = c->parentWidget();
    const QRect remembered = c->geometry();
    c->setParent(nullptr, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    if (!mw->hasSavedGeometry) {
        c->setGeometry(remembered);
        c->move(50, 50);
        c->showNormal();
    } else if (mw->wasMaximized) {
        c->move(mw->savedPos);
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
        if (!mw->homeParent)
            detach(mw);
        return;
    }
    if (mw->homeParent) {
        QWidget* c = containerOf(mw);
        if (c) {
            mw->savedPos = c->pos();
            mw->savedGeometry = c->geometry();
            mw->wasMaximized = c->isMaximized();
            c->setParent(mw->homeParent);
            if (QLayout* l = mw->homeParent->layout())
                l->addWidget(c);
            c->show();
            mw->hasSavedGeometry = true;
            individualWindows.removeAll(c);
        }
    }
    mw->homeParent = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Profile.

QMap<QString, QByteArray> Lumo::profileEntries()
{
    const QString n = Name();
    QMap<QString, QByteArray> map;
    map.insert(n + QStringLiteral("/CountWidgets"), QByteArray::number(lMainWidgets.size()));
    for (int i = 0; i < lMainWidgets.size(); ++i) {
        TMainWidget* mw = lMainWidgets.at(i);
        const QString w = n + QStringLiteral("/index1_%1").arg(i);
        if (!mw) {
            map.insert(w + QStringLiteral("/CountMaps"), "0");
            continue;
        }
        map.insert(w + QStringLiteral("/CountMaps"), QByteArray::number(mw->views.size()));
        for (int j = 0; j < mw->views.size(); ++j) {
            TMapControl* v = mw->views.at(j);
            const QString stem = w + QStringLiteral("/Map_%1").arg(j);
            int x = 0, y = 0;
            v->GetMapCoordinate(x, y);
            map.insert(stem + QStringLiteral("/Scale"), QByteArray::number(v->scale));
            map.insert(stem + QStringLiteral("/X"), QByteArray::number(x));
            map.insert(stem + QStringLiteral("/Y"), QByteArray::number(y));
        }
        map.insert(w + QStringLiteral("/IsIndividual"), mw->homeParent ? "1" : "0");
        QRect r;
        bool maximised = false;
        QPoint pos;
        if (QWidget* c = containerOf(mw)) {
            r = c->geometry();
            maximised = c->isMaximized();
            pos = maximised ? c->frameGeometry().topLeft() : r.topLeft();
        }
        map.insert(w + QStringLiteral("/IndRect"), QStringLiteral("%0,%1,%2,%3,%4")
                                                       .arg(pos.x())
                                                       .arg(pos.y())
                                                       .arg(r.width())
                                                       .arg(r.height())
                                                       .arg(maximised ? 1 : 0)
                                                       .toUtf8());
        map.insert(w + QStringLiteral("/IsWeb"), (mw->active && mw->active->bWebMap) ? "1" : "0");
    }
    int level = 0;
    if (!lMainWidgets.isEmpty() && lMainWidgets.last() && !lMainWidgets.last()->views.isEmpty())
        level = lMainWidgets.last()->views.last()->layersLevel;
    map.insert(n + QStringLiteral("/LayersVisibleLevel"), QByteArray::number(level));
    return map;
}

void Lumo::closeEvent(QCloseEvent* event)
{
    Q_UNUSED(event);
    const QMap<QString, QByteArray> map = profileEntries();
    connection = kernel ? kernel->GetConnectionInterface() : nullptr;
    if (connection) {
        QByteArray data;
        {
            QDataStream out(&data, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_5); // stream version 11
            out << map;
        }
        QByteArray receiver("Profilekeep1"), command("Save_profile");
        connection->SetCommand(receiver, command, data, this);
    }
    // Hidden, not dropped: they are no longer the host's children, so they go with the plug-in.
    for (const QPointer<QWidget>& c : qAsConst(individualWindows))
        if (c)
            c->close();
}

void Lumo::Load_Profile()
{
    if (!profile)
        return;
    if (!profileOnce.take(kernel))
        return;
    const QString n = Name();
    auto value = [this](const QString& key) { return profile->value(key).toInt(); };
    const int level = value(n + QStringLiteral("/LayersVisibleLevel"));
    if (!profile->contains(n + QStringLiteral("/CountWidgets")))
        return;
    const int count = value(n + QStringLiteral("/CountWidgets"));
    if (count <= 0)
        return;
    int scale = 10000, x = 0, y = 0;
    for (int i = 0; i < count && i < lMainWidgets.size(); ++i) {
        TMainWidget* mw = lMainWidgets.at(i);
        if (!mw)
            continue;
        const QString w = n + QStringLiteral("/index1_%1").arg(i);
        const bool web = value(w + QStringLiteral("/IsWeb")) != 0;
        // Only counts a window can show; a damaged profile keeps the window as it is.
        const int c = value(w + QStringLiteral("/CountMaps"));
        if ((c >= 1 && c <= 6) || c == 8 || c == 9)
            mw->SetCountWndMaps(c);
        for (int j = 0; j < mw->views.size(); ++j) {
            TMapControl* v = mw->views.at(j);
            const QString stem = w + QStringLiteral("/Map_%1").arg(j);
            if (profile->contains(stem + QStringLiteral("/Scale"))) {
                scale = value(stem + QStringLiteral("/Scale"));
                if (scale < 1 || scale > 40000000)
                    scale = 10000;
            }
            if (profile->contains(stem + QStringLiteral("/X")))
                x = value(stem + QStringLiteral("/X"));
            if (profile->contains(stem + QStringLiteral("/Y")))
                y = value(stem + QStringLiteral("/Y"));
            v->setWebMode(web);
            v->layersLevel = level;
            if (web)
                v->webView->update();
            else
                v->update();
            v->ReloadMap();
            v->ReDraw();
            v->SetScale(scale, false);
            v->SetMapCoordinate(x, y, true);
            // A centre that does not move redraws nothing: the picture must follow the new scale.
            v->ReDraw();
        }
        if (value(w + QStringLiteral("/IsIndividual")) != 0 && !mw->homeParent) {
            QWidget* c = containerOf(mw);
            if (!c)
                continue;
            mw->homeParent = c->parentWidget();
            individualWindows.append(c);
            c->setParent(nullptr, c->windowFlags());
            actIndividual->setChecked(true);
            const QStringList parts = QString::fromUtf8(profile->value(w + QStringLiteral("/IndRect"))).split(QLatin1Char(','));
            if (parts.size() >= 5) {
                const int rx = parts[0].toInt(), ry = parts[1].toInt(), rw = parts[2].toInt(), rh = parts[3].toInt();
                if (parts[4].toInt() == 0) {
                    c->setGeometry(rx, ry, rw, rh);
                    c->showNormal();
                } else {
                    c->move(rx, ry);
                    c->setGeometry(rx + 20, ry + 20, 100, 100);
                    c->showMaximized();
                }
            } else {
                c->hide();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Settings page.

QWidget* Lumo::GetOptionWidget()
{
    auto* page = new QWidget;
    page->setObjectName(tr("Map"));
    optionPage = page;
    auto* source = new QGroupBox(tr("Source"), page);
    auto* form = new QFormLayout(source);
    cbSqlMap = new QCheckBox(tr("Sql map"), source);
    form->addRow(cbSqlMap);
    cmbDriver = new QComboBox(source);
    cmbDriver->addItems({QStringLiteral("posgres"), QStringLiteral("sqlite3")});
    form->addRow(tr("Sql driver"), cmbDriver);
    edHost = new QLineEdit(source);
    form->addRow(tr("Sql host"), edHost);
    spPort = new QSpinBox(source);
    spPort->setMinimum(1);
    spPort->setMaximum(65535);
    form->addRow(tr("Sql port"), spPort);
    edLogin = new QLineEdit(source);
    form->addRow(tr("Sql login"), edLogin);
    edPassword = new QLineEdit(source);
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Sql password"), edPassword);
    edBaseName = new QLineEdit(source);
    form->addRow(tr("Sql base name"), edBaseName);
    auto* pathRow = new QHBoxLayout;
    edPath = new QLineEdit(source);
    btnPath = new QPushButton(tr("..."), source);
    pathRow->addWidget(edPath);
    pathRow->addWidget(btnPath);
    form->addRow(tr("Path to map"), pathRow);
    for (QWidget* w : {static_cast<QWidget*>(edHost), static_cast<QWidget*>(spPort), static_cast<QWidget*>(edLogin),
                       static_cast<QWidget*>(edPassword), static_cast<QWidget*>(edBaseName)})
        w->setMaximumWidth(85);
    edPath->setMaximumWidth(250);
    btnPath->setMaximumWidth(30);

    auto* paint = new QGroupBox(tr("Paint settings"), page);
    auto* pform = new QFormLayout(paint);
    cbSmooth = new QCheckBox(tr("Enable smooth"), paint);
    cbToolTips = new QCheckBox(tr("Show tooltips"), paint);
    pform->addRow(cbSmooth);
    pform->addRow(cbToolTips);

    btnOk = new QPushButton(tr("OK"), page);
    btnSave = new QPushButton(tr("Save"), page);
    btnCancel = new QPushButton(tr("Cancel"), page);
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(source, 1);
    top->addWidget(paint, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSave);
    buttons->addStretch(2);
    v->addLayout(top);
    v->addLayout(buttons);

    connect(btnPath, &QPushButton::released, this, &Lumo::OnSelectPathToMapSettings);
    connect(btnOk, &QPushButton::clicked, this, &Lumo::SaveAndCloseSettings);
    connect(btnCancel, &QPushButton::clicked, this, &Lumo::ReadSettings);
    connect(btnSave, &QPushButton::clicked, this, &Lumo::SaveSettings);
    connect(cbSqlMap, &QCheckBox::clicked, this, &Lumo::SetVisibleFildsOnOptionWidget);
    connect(cmbDriver, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Lumo::SetVisibleFildsOnOptionWidget);
    ReadSettings();
    for (QCheckBox* c : {cbSqlMap, cbSmooth, cbToolTips})
        connect(c, &QCheckBox::clicked, this, &Lumo::SettingsWasChanged);
    connect(cmbDriver, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Lumo::SettingsWasChanged);
    for (QLineEdit* e : {edHost, edLogin, edPassword, edBaseName, edPath})
        connect(e, &QLineEdit::textChanged, this, &Lumo::SettingsWasChanged);
    connect(spPort, QOverload<int>::of(&QSpinBox::valueChanged), this, &Lumo::SettingsWasChanged);
    return page;
}

void Lumo::ReadSettings()
{
    if (!optionPage)
        return;
    QSettings s(settingsPath(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    auto boolOf = [](const QString& t) {
        return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    };
    cbSqlMap->setChecked(boolOf(s.value(QStringLiteral("LoadFromSql"), QStringLiteral("false")).toString()));
    cmbDriver->setCurrentIndex(s.value(QStringLiteral("SqlDriver"), QStringLiteral("postgres")).toString()
                                       == QLatin1String("sqlite3")
                                   ? 1
                                   : 0);
    edHost->setText(s.value(QStringLiteral("SqlHostName"), QStringLiteral("127.0.0.1")).toString());
    spPort->setValue(s.value(QStringLiteral("SqlPort"), QStringLiteral("5432")).toString().toInt());
    edLogin->setText(s.value(QStringLiteral("SqlLogin"), QStringLiteral("postgres")).toString());
    // A missing password is an empty one, never a built-in value.
    edPassword->setText(NSMap::readPassword(s.value(QStringLiteral("SqlPassword"), QString()).toString()));
    edBaseName->setText(s.value(QStringLiteral("BaseName"), QStringLiteral("MapBase")).toString());
    edPath->setText(s.value(QStringLiteral("PathToMap"), QString()).toString());
    s.endGroup();
    s.beginGroup(QStringLiteral("Paint"));
    cbSmooth->setChecked(boolOf(s.value(QStringLiteral("EnableSmooth"), QStringLiteral("false")).toString()));
    cbToolTips->setChecked(boolOf(s.value(QStringLiteral("ShowToolTips"), QStringLiteral("false")).toString()));
    btnCancel->setEnabled(false);
    btnSave->setEnabled(false);
    SetVisibleFildsOnOptionWidget();
}

void Lumo::SetVisibleFildsOnOptionWidget()
{
    if (!optionPage)
        return;
    const bool sql = cbSqlMap->isChecked();
    const bool sqlite = cmbDriver->currentIndex() == 1;
    cmbDriver->setEnabled(sql);
    edPath->setEnabled(!sql || sqlite);
    btnPath->setEnabled(!sql || sqlite);
    for (QWidget* w : {static_cast<QWidget*>(edHost), static_cast<QWidget*>(spPort), static_cast<QWidget*>(edLogin),
                       static_cast<QWidget*>(edPassword), static_cast<QWidget*>(edBaseName)})
        w->setEnabled(sql && !sqlite);
}

void Lumo::SettingsWasChanged()
{
    if (!optionPage)
        return;
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
}

void Lumo::SaveSettings()
{
    if (!optionPage)
        return;
    {
        QSettings s(settingsPath(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("LoadFromSql"), cbSqlMap->isChecked());
        s.setValue(QStringLiteral("SqlDriver"),
                   cmbDriver->currentIndex() == 1 ? QStringLiteral("sqlite3") : QStringLiteral("postgres"));
        s.setValue(QStringLiteral("SqlHostName"), edHost->text());
        s.setValue(QStringLiteral("SqlPort"), spPort->value());
        s.setValue(QStringLiteral("SqlLogin"), edLogin->text());
        s.setValue(QStringLiteral("SqlPassword"), NSMap::protectPassword(edPassword->text()));
        s.setValue(QStringLiteral("BaseName"), edBaseName->text());
        s.setValue(QStringLiteral("PathToMap"), edPath->text());
        s.endGroup();
        s.beginGroup(QStringLiteral("Paint"));
        s.setValue(QStringLiteral("EnableSmooth"), cbSmooth->isChecked());
        s.setValue(QStringLiteral("ShowToolTips"), cbToolTips->isChecked());
    }
    if (!quietSave)
        ClientPrompter::active()->warning(optionPage, tr("Need to reboot"),
                                          tr("For the changes to take effect, you must restart the program!"));
    if (kernel && kernel->GetKernelNotifyer())
        emit kernel->GetKernelNotifyer()->OnSettingsChangedSignal();
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
}

void Lumo::SaveAndCloseSettings()
{
    SaveSettings();
    QWidget* w = optionPage;
    for (int i = 0; i < 3 && w; ++i)
        w = w->parentWidget();
    if (w)
        w->close();
}

void Lumo::OnSelectPathToMapSettings()
{
    if (!optionPage)
        return;
    edPath->setText(QFileDialog::getExistingDirectory(optionPage, tr("Select folder with map"), edPath->text(),
                                                      QFileDialog::ShowDirsOnly));
}

void Lumo::setApplicationDir(const QString& dir)
{
    NSMap::setAppDir(dir);
}

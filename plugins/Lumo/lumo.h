#pragma once

// The map plug-in: map windows of one to nine views, the MapInterface operations on them, the
// plug-in's actions, its settings page and its part of the user profile.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTranslator>

#include "common/interfaces.h"
#include "common/profileonce.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace NSMap {
class MAPControl;
class TMainWidget;
class TMapControl;
} // namespace NSMap

class Lumo : public QObject, public MapInterface, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(MapInterface PluginInterface)
public:
    Lumo();
    ~Lumo() override;

    // PluginInterface
    QString Name() override { return QStringLiteral("MapPlugin"); }
    // The caption of its menu and tab: in the client's language.
    QString Hint() override { return tr("Map"); }
    // The map draws the objects model, which the connection makes anew at every login.
    void SessionEnded(SessionEnd) override {}
    QIcon Icon() override { return QIcon(); }
    QList<QAction*>* ListActions() override { return &actions; }
    void SetKernelInterface(KernelInterface* k) override;
    void ChangeActiveMapModel(int window) override;
    void closeEvent(QCloseEvent* event) override;
    QWidget* GetOptionWidget() override;
    using PluginInterface::CentralTab;

    // MapInterface
    int Initialise(QWidget* parent, int modelSource) override;
    Notifyer* GetMapNotifyer(int window) override;
    void SetScale(int scale, int window, int map) override;
    void SetMapCoordinate(int x, int y, int window, int map) override;
    void RepaintMap(int window) override;
    void FastRepaintMap(int window) override;
    void SetMapDirectory(QString directory, int window) override;
    MapQt::DinamicMapModel* GetMapModel(int window) override;
    int GetActiveMap(int window) override;
    QWidget* CentralTab(int window) override;
    void SetVisible(int window, bool visible) override;
    QRect GetGeometryWnd(int window, int map) override;
    int ConvertToGeo(int& x, int& y, int window, int map) override;
    void CheckMap(QPoint position, QList<qint64>* found, int window, int map) override;
    void ReloadMap(int window) override;
    void GetMapPhoto(QPixmap* picture, int window, int map) override;
    void GetMapPhoto2(QImage* picture, MapQt::DinamicMapModel* model, PhotoMode mode) override;
    int GetMapCoordinate(int& x, int& y, int window, int map) override;
    int GetMapScale(int& scale, int window, int map) override;
    int ConvertToScreen(int& x, int& y, int window, int map) override;
    int Set2D(bool on, int window, int map) override;
    int SetPresent(bool on, int window, int map) override;
    int SetShowMap(bool on, int window, int map) override;
    int GetShowMap(bool& on, int window, int map) override;
    int SetMapManage(bool on, int window, int map) override;
    int SetPresentScale(int scale, int window, int map) override;
    int GetPresentScale(int& scale, int window, int map) override;
    int SetPresentCoordinate(int x, int y, int window, int map) override;
    int GetPresentCoordinate(int& x, int& y, int window, int map) override;
    int RedrawMap(int window, int map) override;
    bool SetBackgroundMode(bool on) override;

    // The web-map zoom level for a scale (3 to 17) and the unrounded value the script gets.
    static long double webLevel(int scale);

    // The profile entries closeEvent sends.
    QMap<QString, QByteArray> profileEntries();
    NSMap::TMainWidget* window(int index) const;
    // A separate map window back into its tab; the window's title and close watch.
    void dock(NSMap::TMainWidget* mw);
    void watchSeparate(QWidget* container);
    bool eventFilter(QObject* watched, QEvent* event) override;
    NSMap::TMapControl* view(int window, int map) const;
    NSMap::TMapControl* activeView() const;

    KernelInterface* kernel = nullptr;
    ConnectionInterface* connection = nullptr;
    QMap<QString, QByteArray>* profile = nullptr;
    ProfileOnce profileOnce;
    int activeWindow = 0;
    QAction *actCountMaps, *actChangeView, *actVisibleAll, *actVisibleNone, *actVisiblePart, *actIndividual,
        *actShowMap, *act2D, *actPresent, *actMapManage, *actMapGrid;
    QList<QAction*> actions;
    NSMap::MAPControl* mapControl = nullptr;
    int loadedBytes = 0;
    bool backgroundMode = false;
    // Map windows taken out of the host's tabs: top-level and so owned here until re-attached.
    QList<QPointer<QWidget>> individualWindows;

    QPointer<QWidget> optionPage;
    QCheckBox* cbSqlMap = nullptr;
    QComboBox* cmbDriver = nullptr;
    QLineEdit *edHost = nullptr, *edLogin = nullptr, *edPassword = nullptr, *edBaseName = nullptr, *edPath = nullptr;
    QSpinBox* spPort = nullptr;
    QPushButton* btnPath = nullptr;
    QCheckBox *cbSmooth = nullptr, *cbToolTips = nullptr;
    QPushButton *btnOk = nullptr, *btnSave = nullptr, *btnCancel = nullptr;

    QList<NSMap::TMainWidget*> lMainWidgets;
    QList<Notifyer*> lNotifyers;
    int Index = 0;
    QTranslator translator;

public slots:
    void GetCountMaps();
    void ChangeViewMap(bool on);
    void SetVisibleAll();
    void SetVisibleNone();
    void SetVisiblePart();
    void IndividualWnd(bool on);
    void sf2D(bool on);
    void sfShowMap(bool on);
    void sfPresent(bool on);
    void sfMapManage(bool on);
    void sfMapGrid(bool on);
    void Load_Profile();
    // While the link to the server is down the vehicle markers are drawn grey.
    void OnConnectionStateChanged(bool connected, QString host);
    void ReadSettings();
    void SaveSettings();
    void SaveAndCloseSettings();
    void SetVisibleFildsOnOptionWidget();
    void SettingsWasChanged();
    void OnSelectPathToMapSettings();

private:
    void setLayersLevel(int level);
    void updateView(NSMap::TMapControl* v);
    void detach(NSMap::TMainWidget* w);
    // Tests answer the settings box themselves.
    bool quietSave = false;

public:
    void setQuietSave(bool on) { quietSave = on; }
    // Where the plug-in finds its files; views made before keep what they read.
    Q_INVOKABLE void setApplicationDir(const QString& dir);
};

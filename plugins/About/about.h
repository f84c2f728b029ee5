#pragma once

// The About plug-in: two actions, "About" (the installation's splash picture in a frameless
// window) and "About version" (a table of the installed revision, the host's and the common
// library's versions and every loaded plug-in's version, in the host's key order).

#include <QList>
#include <QObject>

#include "common/interfaces.h"

class QAction;
class QTranslator;
class AboutPluginDialog;
class aboutWidget;

class About : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    About();
    ~About() override;
    About(const About&) = delete;
    About& operator=(const About&) = delete;

    QString Name() override { return tr("About"); }
    QString Hint() override { return tr("About"); }
    // Holds nothing of objects.
    void SessionEnded(SessionEnd) override {}
    QList<QAction*>* ListActions() override { return &actions; }
    void SetKernelInterface(KernelInterface* k) override { kernel = k; }

    // The version table: the installed revision, the host's and the library's versions, then one
    // row per plug-in in key order.
    static QString VersionHtml(const QString& distrib, const QString& kernelVersion, const QString& tessil,
                               const QMap<QString, QString>& plugins);

    // Test seams.
    Q_INVOKABLE QWidget* PictureWindow() const;
    Q_INVOKABLE QWidget* VersionWindow() const;

public slots:
    void OnActivate();
    void OnActivate2();

private:
    QTranslator* translator = nullptr;
    aboutWidget* picture = nullptr;
    AboutPluginDialog* versions = nullptr;
    KernelInterface* kernel = nullptr;
    QAction* aboutAction = nullptr;
    QAction* versionAction = nullptr;
    QList<QAction*> actions;
};

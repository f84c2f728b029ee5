/*
 * Builds both windows and both actions once, in the constructor, and later only refills and shows
 * the windows. The first action shows the picture as it was read at construction. The second
 * gathers the versions afresh, turns them into HTML and hands that to the version window, which is
 * then centred and shown. The kernel pointer is null until the host sets it, so the versions are
 * asked for when the action is triggered and not before.
 */
#include "plugins/About/about.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QSettings>
#include <QTranslator>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/pagelabels.h"
#include "common/tlog.h"
#include "plugins/About/aboutplugindialog.h"
#include "plugins/About/aboutwidget.h"

About::About()
{
    const QString dir = clientApplicationDir();
    picture = new aboutWidget(dir);
    versions = new AboutPluginDialog;
    translator = new QTranslator(this);
    // Must come before the actions are made: tr() looks its text up at the call, so an action made
    // earlier would keep the untranslated caption.
    if (loadClientTranslation(translator, dir, dir + QStringLiteral("/plugins"), QStringLiteral("About")))
        QCoreApplication::installTranslator(translator);

    aboutAction = new QAction(tr("About"), nullptr);
    aboutAction->setWhatsThis(QStringLiteral("About"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(aboutAction, &QAction::triggered, this, &About::OnActivate);
    actions.append(aboutAction);
    versionAction = new QAction(tr("About version"), nullptr);
    versionAction->setWhatsThis(QStringLiteral("AboutVersion"));
    versionAction->setObjectName(QStringLiteral("aboutVersionAction"));
    connect(versionAction, &QAction::triggered, this, &About::OnActivate2);
    actions.append(versionAction);
}

About::~About()
{
    // The windows and the actions have no parent, so they are deleted here; the translator is a
    // child of this object and goes with it.
    delete picture;
    delete versions;
    qDeleteAll(actions);
}

QWidget* About::PictureWindow() const
{
    return picture;
}

QWidget* About::VersionWindow() const
{
    return versions;
}

void About::OnActivate()
{
    // Changing the flags of a visible window hides it, so show() has to follow.
    picture->setWindowFlags(Qt::SplashScreen);
    picture->show();
}

QString About::VersionHtml(const QString& distrib, const QString& kernelVersion, const QString& tessil,
                           const QMap<QString, QString>& plugins)
{
    QString html = QStringLiteral("<table border=0 cellspacing=0 cellpadding=4>");
    const QList<QPair<QString, QString>> upper = {{tr("Distrib version"), distrib},
                                                  {tr("Kernel version"), kernelVersion},
                                                  {tr("Tessil version"), tessil}};
    for (const auto& row : upper)
        html += QStringLiteral("<tr><td><b>") + row.first + QStringLiteral(":</b></td><td>") + row.second
            + QStringLiteral("</td></tr>");
    html += QStringLiteral("<tr><td></td><td></td></tr>");
    html += QStringLiteral("<tr><td><b>") + tr("Plugins versions") + QStringLiteral("</b></td><td></td></tr>");
    // Rows follow the raw key, not the label shown for it. An empty map leaves the heading as the
    // last row.
    for (auto it = plugins.constBegin(); it != plugins.constEnd(); ++it)
        html += QStringLiteral("<tr><td>") + pagelabels::pageLabel(it.key()) + QStringLiteral("</td><td>") + it.value()
            + QStringLiteral("   </td></tr>");
    html += QStringLiteral("</table>");
    return html;
}

void About::OnActivate2()
{
    QMap<QString, QString> plugins;
    QString kernelVersion;
    // Without a kernel, or with a null map from it, the table still appears, just without those
    // values.
    if (kernel) {
        if (QMap<QString, QString>* v = kernel->GetPluginsVersions())
            plugins = *v;
        kernelVersion = kernel->GetKernelVersion();
    }
    QSettings installed(clientApplicationDir() + QStringLiteral("/version.ini"), QSettings::IniFormat);
    const QString distrib = installed.value(QStringLiteral("Base/revision"), tr("unknown")).toString();
    // The text goes in first because SetText resizes the window, and the centring below needs the
    // final size.
    versions->SetText(VersionHtml(distrib, kernelVersion, getTessilVersion(), plugins));
    versions->setWindowTitle(tr("About version"));
    versions->setToolTip(tr("Show version of program and all plugins"));
    versions->setWindowIcon(QApplication::windowIcon());
    versions->setWindowFlags(Qt::WindowStaysOnTopHint);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = versions->frameGeometry();
        // Both edges count, so an area that starts off zero is centred rightly: top 40 and bottom
        // 1079 give 559.
        frame.moveCenter(QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
        versions->move(frame.topLeft());
    }
    versions->show();
}

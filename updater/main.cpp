// VeltUpdater: installs an update archive from its own folder (the installation's Updates/).

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPixmap>
#include <QSplashScreen>
#include <QTranslator>

#include <memory>

#include "renewal/renewaldialogs.h"
#include "updater/updater.h"

namespace {

// Goes to Qt's debug output, not standard output; noquote() keeps the QString lines free of added
// quotation marks.
void printUsage(const char* program)
{
    const QString path = QString::fromLocal8Bit(program);
    qDebug().noquote() << "Not's information about new version!";
    qDebug().noquote() << "Point the revision as a argument.";
    qDebug().noquote() << "Use:";
    qDebug().noquote() << QStringLiteral("Use:") + path + QStringLiteral(" -[revision] ");
    qDebug().noquote() << QStringLiteral("Use:") + path + QStringLiteral(" -[revision] -[key]");
    qDebug().noquote() << " where key = ";
    qDebug().noquote() << " \t -admin";
    qDebug().noquote() << " \t -client";
    qDebug().noquote() << " \t -server";
    qDebug().noquote() << " \t -without_x";
    qDebug().noquote() << "Exit -1.";
}

} // namespace

int main(int argc, char* argv[])
{
    // Arguments are read before any application object exists, because they decide which kind is
    // built.
    const QString revision = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The service's start and what it leaves in the background: no revision, no window.
    if (argc == 2 && (revision == QLatin1String("--recover") || revision == QLatin1String("--pack-backups"))) {
        QCoreApplication app(argc, argv);
        Updater updater;
        if (revision == QLatin1String("--pack-backups")) {
            updater.packLeftBackups();
            return 0;
        }
        return updater.recoverAtServiceStart();
    }
    const QString key = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QStringList keys{QStringLiteral("-admin"), QStringLiteral("-client"), QStringLiteral("-server"),
                           QStringLiteral("-without_x")};
    // The revision keeps its leading dash and is passed on with it. So "-120 -server" and a lone
    // "-120" pass, while "120", "-120 server" or no argument at all end in the usage text.
    if (!revision.startsWith(QLatin1Char('-')) || (!key.isEmpty() && !keys.contains(key))) {
        printUsage(argv[0]);
        // A shell sees this as status 255.
        return -1;
    }
    // No key, "-admin" and "-client" give a window; the other two keys get a QCoreApplication,
    // which needs no display.
    const bool graphical = key != QLatin1String("-server") && key != QLatin1String("-without_x");
    // Declared ahead of the translator and the splash screen, so it is destroyed after them:
    // widgets and pixmaps need a living QApplication.
    std::unique_ptr<QCoreApplication> app;
    if (graphical)
        app.reset(new QApplication(argc, argv));
    else
        app.reset(new QCoreApplication(argc, argv));

    // Qt keeps only a pointer to an installed translator, so it lives as long as main(). If the
    // file does not load, the source texts stay in use.
    QTranslator translator;
    if (translator.load(QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("VeltUpdater.qm")))
        QCoreApplication::installTranslator(&translator);

    std::unique_ptr<QSplashScreen> splash;
    if (graphical) {
        installRenewalDialogs();
        splash.reset(new QSplashScreen(QPixmap(QStringLiteral(":/new/prefix1/resources/update.jpg"))));
        splash->show();
        splash->showMessage(QStringLiteral("Выполняется обновление ПО Вельт. Пожалуйста, подождите...\n"),
                            Qt::AlignLeft, Qt::black);
    }
    int code = 0;
    {
        Updater updater;
        // No event loop is started here: the result is read as soon as start() returns. The block
        // ends the updater while the splash screen and the application still exist, hence the code
        // is copied out.
        updater.start(revision, key, graphical);
        code = updater.exitCode();
    }
    // Does nothing in a run without a window, where the pointer is null.
    splash.reset();
    // The run log tells the whole story; the code says how it ended (Updater::Exit).
    return code;
}

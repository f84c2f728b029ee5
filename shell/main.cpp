// The client program. Options:
//   -screenshot FILE   shows the window, saves a picture of the screen it is on (of the window
//                      where the screen cannot be read) to FILE once the plug-ins have drawn
//                      (after -delay ms, default 1500) and quits
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "shell/mainwindow.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString shotFile;
    int delayMs = 1500;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("-screenshot") && i + 1 < args.size())
            shotFile = args.at(++i);
        else if (args.at(i) == QLatin1String("-delay") && i + 1 < args.size())
            delayMs = args.at(++i).toInt();
    }

    MainWindow window;
    window.start();
    window.fitToScreen(window.screen()->availableGeometry());
    window.show();
    // Again with the frame the window manager gave it.
    QTimer::singleShot(0, &window, [&window] { window.fitToScreen(window.screen()->availableGeometry()); });
    if (!shotFile.isEmpty()) {
        QTimer::singleShot(delayMs, &window, [&window, shotFile] {
            // What the dispatcher sees: the screen, with whatever of the window lies off it cut.
            QPixmap shot = window.screen()->grabWindow(0);
            if (shot.isNull())
                shot = window.grab();
            const bool saved = shot.save(shotFile, "PNG");
            if (!saved)
                qWarning("MainWindow: could not write %s", qPrintable(shotFile));
            window.setFlushInterval(0);
            window.close();
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}

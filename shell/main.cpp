// The client program. Options:
//   -screenshot FILE   shows the window, saves a picture of it to FILE once the plug-ins have
//                      drawn (after -delay ms, default 1500) and quits
#include <QApplication>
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
    window.resize(1280, 800);
    window.show();
    if (!shotFile.isEmpty()) {
        QTimer::singleShot(delayMs, &window, [&window, shotFile] {
            const bool saved = window.grab().save(shotFile, "PNG");
            if (!saved)
                qWarning("MainWindow: could not write %s", qPrintable(shotFile));
            window.setFlushInterval(0);
            window.close();
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}

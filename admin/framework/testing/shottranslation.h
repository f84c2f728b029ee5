#pragma once

// For review pictures of an admin plug-in: its translation installed while the object lives when
// the system language asks for it (LANG=ru_RU.UTF-8), as the panel would load it; nothing for
// English.

#include <QCoreApplication>
#include <QLocale>
#include <QMainWindow>
#include <QTest>
#include <QTranslator>

class ShotTranslation
{
public:
    explicit ShotTranslation(const QString& qmFile)
    {
        if (!QLocale::system().name().startsWith(QLatin1String("ru")))
            return;
        loaded = translator.load(qmFile);
        if (loaded)
            QCoreApplication::installTranslator(&translator);
    }
    ~ShotTranslation()
    {
        if (loaded)
            QCoreApplication::removeTranslator(&translator);
    }
    ShotTranslation(const ShotTranslation&) = delete;
    ShotTranslation& operator=(const ShotTranslation&) = delete;

    // False only when a translation was asked for and could not be read.
    bool usable() const { return loaded || !QLocale::system().name().startsWith(QLatin1String("ru")); }

private:
    QTranslator translator;
    bool loaded = false;
};

// The panel's main window as a picture shows it: an empty centre, width x height, shown and
// exposed; false when it was not exposed.
inline bool showForPicture(QMainWindow* main, int width = 1280, int height = 800)
{
    main->setCentralWidget(new QWidget);
    main->resize(width, height);
    main->show();
    return QTest::qWaitForWindowExposed(main);
}

// Shows the admin panel's main window with the scheme of a supervisor's application folder and
// saves the window as a PNG, in the language of the environment (LANG). The scheme goes in as
// the supervisor would answer "Load_shema": the kinds of its "Plugin%1" groups ("PluginsInfo") and
// the records of Settings/shema.conf with the "Connections" of each server's own ini ("Shema"); no
// server runs, so every one is drawn stopped, unless MORVANESHOT_RUNNING lists record numbers
// (comma-separated) to draw running and MORVANESHOT_SILENT those of them to draw not answering.
// MORVANESHOT_USERS fills the active users' table: rows separated by ";", each "login,host,version".
//
//   morvaneshot SERVER_DIR OUT.png [DELAY_MS]

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/mwmorvane.h"
#include "supervisor/schemenames/schemefile.h"

namespace {

QByteArray kindsOf(const QString& serverDir, QStringList& names)
{
    QSettings ini(serverDir + QStringLiteral("/Settings/keldrun.ini"), QSettings::IniFormat);
    const int count = ini.value(QStringLiteral("Base/CountPlugins"), 0).toInt();
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << qint16(count);
    for (int i = 0; i < count; ++i) {
        ini.beginGroup(QStringLiteral("Plugin%1").arg(i));
        const QString name = ini.value(QStringLiteral("PluginName"), QStringLiteral("NoName")).toString();
        const QColor colour(ini.value(QStringLiteral("PluginColor"), QStringLiteral("#ff0000")).toString());
        const bool ellipse = ini.value(QStringLiteral("PluginType"), QStringLiteral("Rect")).toString() != QLatin1String("Rect");
        s << name.toUtf8() << qint8(ellipse ? 1 : 0) << qint16(ini.value(QStringLiteral("MaxID"), 0).toInt())
          << qint8(colour.red()) << qint8(colour.green()) << qint8(colour.blue()) << qint8(colour.alpha());
        ini.endGroup();
        names << name;
    }
    return out;
}

QByteArray shemaOf(const QString& serverDir, int& records)
{
    QFile file(serverDir + QStringLiteral("/Settings/shema.conf"));
    QList<SchemeRecord> read;
    if (file.open(QIODevice::ReadOnly)) {
        SchemeReader reader(&file);
        SchemeRecord record;
        while (reader.next(record) == SchemeReader::Record)
            read << record;
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << qint16(read.size());
    for (int i = 0; i < read.size(); ++i) {
        const SchemeRecord& r = read.at(i);
        QSettings ini(serverDir + QStringLiteral("/Settings/") + r.busName + QStringLiteral(".ini"), QSettings::IniFormat);
        QStringList links = ini.value(QStringLiteral("Base/Connections")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (links == QStringList{QStringLiteral("NoName")})
            links.clear();
        s << qint16(i + 1) << r.program.toUtf8() << r.busName.toUtf8() << r.rect() << r.point() << false
          << qint16(links.size());
        for (const QString& link : links)
            s << link.toUtf8();
    }
    records = read.size();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: morvaneshot SERVER_DIR OUT.png [DELAY_MS]\n");
        return 2;
    }
    const QString serverDir = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int delay = argc > 3 ? QByteArray(argv[3]).toInt() : 500;
    QTemporaryDir panelDir;
    // The translations the build made, laid out as beside a panel: the window speaks the language
    // the picture is taken in (LANG), as the panel would.
    const QString built = QCoreApplication::applicationDirPath();
    QDir(panelDir.path()).mkdir(QStringLiteral("plugins"));
    QFile::copy(built + QStringLiteral("/morvane.qm"), panelDir.filePath(QStringLiteral("morvane.qm")));
    for (const QString& qm : QDir(built + QStringLiteral("/plugins")).entryList({QStringLiteral("*.qm")}, QDir::Files))
        QFile::copy(built + QStringLiteral("/plugins/") + qm, panelDir.filePath(QStringLiteral("plugins/") + qm));
    mwMorvane window(nullptr, panelDir.path());
    window.resize(1280, 800);
    window.show();

    QStringList kinds;
    QByteArray pluginsInfo = kindsOf(serverDir, kinds);
    int records = 0;
    QByteArray shema = shemaOf(serverDir, records);
    window.CreatePluginsAction(pluginsInfo);
    window.CreateShemaAction(shema);
    for (const QByteArray& n : qgetenv("MORVANESHOT_RUNNING").split(','))
        if (DiagramItem* item = window.getDiagramitemByPluginid(n.toInt()))
            item->running = true;
    for (const QByteArray& n : qgetenv("MORVANESHOT_SILENT").split(','))
        if (DiagramItem* item = window.getDiagramitemByPluginid(n.toInt()))
            item->answering = false;
    for (const QString& row : qEnvironmentVariable("MORVANESHOT_USERS").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QList<QStandardItem*> cells;
        for (const QString& cell : row.split(QLatin1Char(',')))
            cells << new QStandardItem(cell);
        window.activeUsersModel()->appendRow(cells);
    }
    std::printf("morvaneshot: %d kinds, %d servers\n", int(kinds.size()), records);

    int rc = 0;
    QTimer::singleShot(delay, [&] {
        if (!window.grab().save(out)) {
            std::fprintf(stderr, "morvaneshot: cannot write %s\n", qPrintable(out));
            rc = 1;
        }
        app.quit();
    });
    app.exec();
    return rc;
}

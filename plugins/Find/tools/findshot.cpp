// Pictures of the client with the find plug-in beside the map plug-in, for a reviewer: the tab pair
// after the walk down to a house of the generator's town (file map directory with the find map
// fixture), the map with the house's highlight, and the information window of a click on it.
//   findshot OUTPUT_DIR LUMO_PLUGIN FIND_PLUGIN

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>

#include <cstdio>

#include "mapstore/msem.h"
#include "plugins/Find/find.h"
#include "plugins/Find/graphlinksdialog.h"
#include "plugins/Find/tests/findwalk.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/findfixture.h"
#include "testsupport/shotsize.h"

namespace {

// Returns 1 so that main can leave with "return fail(...)"; the message goes to stderr, apart from
// the list of written pictures on stdout.
int fail(const QString& why)
{
    std::fprintf(stderr, "findshot: %s\n", qPrintable(why));
    return 1;
}

// A picture that cannot be written is reported but does not end the run: main gathers the results
// in ok and turns them into the exit code.
bool save(const QImage& image, const QString& path)
{
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return fail(QStringLiteral("usage: findshot OUTPUT_DIR LUMO_PLUGIN FIND_PLUGIN"));
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    findfix::Fixture fixture;
    QTemporaryDir maps;
    QString error;
    if (!fixture.writeMapDirectory(maps.path(), &error))
        return fail(error);

    HostFixture fx;
    const QString appDir = fx.dir.path();
    qputenv("TESSIL_CLIENT_DIR", appDir.toUtf8());
    {
        // The inner scope matters: QSettings writes its file at the latest when it is destroyed,
        // so the ini is on disk before fx.start loads the plug-ins.
        QSettings s(appDir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/PathToMap"), maps.path());
        s.setValue(QStringLiteral("Base/LoadFromSql"), false);
        s.setValue(QStringLiteral("Paint/ShowToolTips"), true);
    }
    set_MapDir(maps.path());
    // TESSIL_CLIENT_LANGUAGE=ru: the client's language, with the translations beside the plug-ins.
    const QString language = qEnvironmentVariable("TESSIL_CLIENT_LANGUAGE");
    if (!language.isEmpty())
        findwalk::useLanguage(appDir, QString::fromLocal8Bit(argv[3]), language);
    if (!fx.start({{QString::fromLocal8Bit(argv[2]), QStringLiteral("libLumo.so")},
                   {QString::fromLocal8Bit(argv[3]), QStringLiteral("libFind.so")}}))
        return fail(QStringLiteral("the host did not start"));
    fx.host->resize(shotSize(QSize(1280, 860)));
    fx.host->show();
    Find* find = nullptr;
    // find stays null when no plug-in carries this name. The name check is what justifies the
    // static_cast, which checks nothing itself.
    for (VeltPlugin* p : qAsConst(*fx.host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("FindPlugin"))
            find = static_cast<Find*>(p->object); // the module's own class
    MapInterface* map = fx.host->GetMapInterface();
    if (!find || !map)
        return fail(QStringLiteral("no find or map plug-in"));
    if (!QTest::qWaitForWindowExposed(fx.host.get()))
        return fail(QStringLiteral("the host window was not shown"));

    const AddressRow& house = fixture.firstHouse();
    // walk gives an empty string on success and otherwise the text that goes to fail. The path
    // ends at the street; the house itself is chosen by the menu call that follows.
    const QString missing = findwalk::walk(find->TopTabs(), find->BottomTabs(),
                                           {QStringLiteral("Root"), fixture.settlementOf(house), fixture.streetOf(house)}, true);
    if (!missing.isEmpty())
        return fail(missing);
    if (!findwalk::chooseFromMenu(find->TopTabs(), find->BottomTabs(), house.name, QStringLiteral("Показать на карте")))
        return fail(QStringLiteral("no \"Показать на карте\" on house ") + house.name);
    map->SetScale(5, 0, 0);
    // qWait runs the event loop for 300 ms, so repaints caused by the new scale can happen before
    // the window is grabbed.
    QTest::qWait(300);
    bool ok = save(fx.host->grab().toImage(), out + QStringLiteral("/find-walk.png"));

    QWidget* view = findwalk::mapWidget(fx.host.get());
    if (!view)
        return fail(QStringLiteral("no map view"));
    // The click counts on the house lying in the middle of the view after the menu choice: in a
    // view of 800 by 600 it lands on (400, 300). If no information window opens, the run fails
    // below.
    const QPoint middle(view->width() / 2, view->height() / 2);
    QMouseEvent move(QEvent::MouseMove, middle, view->mapToGlobal(middle), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, middle);
    QTest::qWait(300);
    QImage photo(view->size(), QImage::Format_ARGB32);
    map->GetMapPhoto2(&photo, map->GetMapModel(0), PhotoMap | PhotoDynamic);
    // save stands before "&& ok" on purpose: the other way round, an earlier failure would
    // short-circuit the expression and this picture would not be attempted.
    ok = save(photo, out + QStringLiteral("/find-highlight.png")) && ok;
    GraphLinksDialog* info = find->InfoLinksDialog();
    if (!info || !info->isVisible())
        return fail(QStringLiteral("no information window after the click"));
    ok = save(info->grab().toImage(), out + QStringLiteral("/find-inspector.png")) && ok;
    ok = save(fx.host->grab().toImage(), out + QStringLiteral("/find-host.png")) && ok;
    fx.stop();
    set_MapDir(QString());
    // The exit code is 0 only when all four pictures were written.
    return ok ? 0 : 1;
}

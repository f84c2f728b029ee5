// The find plug-in end to end, per back end, in the client host beside the real map plug-in, on the
// town of the map store's generator with the find map fixture: the address point of a house, the
// walk down to it and "Показать на карте" (the view centred there, the outline blue, then white),
// a click on it (information window, trace), a hint, Esc, and "UseOsmInfo" saved on the option
// page sending GetWhereAbouts to the geocoding stand-in. In English and in Russian: the map's
// classifier names in the captions, the hint and the information window in the client's language.

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextCodec>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "common/clientprompter.h"
#include "mapstore/msem.h"
#include "plugins/Find/find.h"
#include "plugins/Find/geocoder.h"
#include "plugins/Find/graphlinksdialog.h"
#include "plugins/Find/tests/findwalk.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/findfixture.h"
#include "testsupport/geocodestandin.h"
#include "testsupport/testdb.h"

namespace {

class Boxes : public ClientPrompter
{
public:
    QStringList texts;
    void information(QWidget*, const QString&, const QString& text) override { texts << text; }
};

// Pure blue and pure white pixels of a picture.
QPair<int, int> blueAndWhite(const QImage& image)
{
    int blue = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            blue += qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 255 && qAlpha(p) == 255;
            white += qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255 && qAlpha(p) == 255;
        }
    return {blue, white};
}

} // namespace

class TestFindE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void walkClickHint_data();
    void walkClickHint();

private:
    bool startHost(int baseType, const QString& language = QString());

    std::unique_ptr<TestDatabase> tdb;
    findfix::Fixture fixture;
    QTemporaryDir maps;
    std::unique_ptr<HostFixture> fx;
    Find* find = nullptr;
    Boxes boxes;
    GeocodeStandIn geocoder;
};

void TestFindE2e::initTestCase()
{
    SKIP_WITHOUT_TEST_DB();
    tdb = std::make_unique<TestDatabase>(QStringLiteral("finde2e"));
    QVERIFY2(tdb->isOpen(), qPrintable(tdb->error()));
    QString error;
    QVERIFY2(fixture.writeDatabase(*tdb, &error), qPrintable(error));
    QVERIFY2(fixture.writeMapDirectory(maps.path(), &error), qPrintable(error));
    QVERIFY(geocoder.start());
    // The process's first request pays the network start-up, which on a loaded machine outlasts
    // the plug-in's longest timeout (999 ms): paid here, with a minute.
    geocoder.setReply(GeocodeStandIn::Reply::address({{"road", "Тверская"}}));
    Geocoder warmUp;
    warmUp.setBase(QUrl(geocoder.base()));
    warmUp.setTimeout(60000);
    QVERIFY(!warmUp.query(376176000, 557558000, 1).contains(QStringLiteral("Timeout")));
    ClientPrompter::setActive(&boxes);
}

void TestFindE2e::cleanup()
{
    fx.reset();
    find = nullptr;
    set_MapDir(QString());
}

bool TestFindE2e::startHost(int baseType, const QString& language)
{
    fx = std::make_unique<HostFixture>();
    const QString app = fx->dir.path();
    qputenv("TESSIL_CLIENT_DIR", app.toUtf8());
    {
        QSettings s(app + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
        tdb->writeBaseKeys(s);
        s.setValue(QStringLiteral("Base/PathToMap"), maps.path());
        s.setValue(QStringLiteral("Base/LoadFromSql"), baseType == 1);
        s.setValue(QStringLiteral("Paint/ShowToolTips"), true);
        QSettings f(app + QStringLiteral("/Settings/Find.ini"), QSettings::IniFormat);
        f.setValue(QStringLiteral("Main/OsmBaseUrl"), geocoder.base());
        f.setValue(QStringLiteral("Main/Timeout"), 999);
    }
    if (!language.isEmpty())
        findwalk::useLanguage(app, QStringLiteral(FIND_PLUGIN), language);
    if (baseType == 0)
        set_MapDir(maps.path());
    if (!fx->start({{QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")},
                    {QStringLiteral(FIND_PLUGIN), QStringLiteral("libFind.so")}}))
        return false;
    fx->host->resize(1200, 900);
    fx->host->show();
    if (auto* split = fx->host->findChild<QSplitter*>(QStringLiteral("findSplitter")))
        split->setSizes({1, 1});
    for (VeltPlugin* p : qAsConst(*fx->host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("FindPlugin"))
            find = static_cast<Find*>(p->object); // the module's own class
    return find && QTest::qWaitForWindowExposed(fx->host.get());
}

void TestFindE2e::walkClickHint_data()
{
    QTest::addColumn<int>("baseType");
    QTest::addColumn<QString>("language");
    // The map's classifier names as the client shows them: the templates and the house's number
    // field, and the lower tab named by the file base's field "Дома", by the database's template.
    QTest::addColumn<QStringList>("names"); // settlement, street, house, number, houses tab
    const QStringList english{"Settlement", "Street", "House", "Number"}, russian{"Населенный пункт", "Улица", "Дом", "Номер"};
    QTest::newRow("files") << 0 << QString() << english + QStringList{"Houses"};
    QTest::newRow("database") << 1 << QString() << english + QStringList{"House"};
    QTest::newRow("files, Russian") << 0 << QStringLiteral("ru") << russian + QStringList{"Дома"};
    QTest::newRow("database, Russian") << 1 << QStringLiteral("ru") << russian + QStringList{"Дом"};
}

void TestFindE2e::walkClickHint()
{
    QFETCH(int, baseType);
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    QVERIFY(startHost(baseType, language));
    FindInterface* service = fx->host->GetFindInterface();
    MapInterface* map = fx->host->GetMapInterface();
    QVERIFY(service && map);
    const AddressRow& house = fixture.firstHouse();
    const QPair<int, int> centre = fixture.boxCentre(house.graphIds.first());

    // The address point: Windows-1251 texts, the house found (1), its box centre (to 1 cm).
    QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
    QByteArray s = cp->fromUnicode(fixture.settlementOf(house)), st = cp->fromUnicode(fixture.streetOf(house)),
               h = cp->fromUnicode(house.name);
    int x = 0, y = 0;
    if (baseType == 1) {
        QCOMPARE(service->getAddressPoint(s.data(), s.size(), st.data(), st.size(), h.data(), h.size(), &x, &y, false), 1);
        QVERIFY(qAbs(x - centre.first) <= 1 && qAbs(y - centre.second) <= 1);
    }

    // The walk: a double click on each name of the chain wherever the tab pair shows it, then
    // "Показать на карте" on the house.
    const QString missing = findwalk::walk(find->TopTabs(), find->BottomTabs(),
                                           {QStringLiteral("Root"), fixture.settlementOf(house), fixture.streetOf(house)});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    const QString colon = QStringLiteral(": ");
    QCOMPARE(findwalk::caption(find->TopTabs()), names[0] + colon + fixture.settlementOf(house));
    QCOMPARE(findwalk::caption(find->BottomTabs()), names[1] + colon + fixture.streetOf(house));
    QCOMPARE(find->BottomTabs()->tabText(find->BottomTabs()->currentIndex()), names[4]);
    QVERIFY(findwalk::chooseFromMenu(find->TopTabs(), find->BottomTabs(), house.name, QStringLiteral("Показать на карте")));

    // The view is centred on the house, its outline blue, and white at the next blink.
    int cx = 0, cy = 0;
    QCOMPARE(map->GetMapCoordinate(cx, cy, 0, 0), 1);
    // Inside the house's box: the view's centre is read back from whole pixels.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    fixture.graphic(house.graphIds.first())->GetExtreems(&x0, &y0, &x1, &y1);
    QVERIFY2(cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1,
             qPrintable(QStringLiteral("%1 %2 outside %3 %4 %5 %6").arg(cx).arg(cy).arg(x0).arg(y0).arg(x1).arg(y1)));
    QWidget* view = findwalk::mapWidget(fx->host.get());
    QVERIFY(view);
    QImage photo(view->size(), QImage::Format_ARGB32);
    map->GetMapPhoto2(&photo, map->GetMapModel(0), PhotoMap | PhotoDynamic);
    QVERIFY(blueAndWhite(photo).first > 0);
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        map->GetMapPhoto2(&photo, map->GetMapModel(0), PhotoMap | PhotoDynamic);
        return blueAndWhite(photo).first == 0;
    }()), 5000);

    // Closer, so that the house covers the middle of the view.
    map->SetScale(5, 0, 0);
    // Esc, then a hint over the house: the highlight under the mouse is a map event of the
    // plug-in's own, which holds hints back.
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!map->GetMapModel(0)->contains(HighlightRegionKey), 5000);
    const QPoint middle(view->width() / 2, view->height() / 2);
    // A move event of its own: QTest's moves the cursor only, which the offscreen platform keeps.
    QMouseEvent move(QEvent::MouseMove, middle, view->mapToGlobal(middle), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        QHelpEvent help(QEvent::ToolTip, middle, view->mapToGlobal(middle));
        QApplication::sendEvent(view, &help);
        return QToolTip::text().contains(house.name);
    }()), 8000);
    QVERIFY2(QToolTip::text().contains(names[2] + colon + house.name), qPrintable(QToolTip::text()));
    QVERIFY2(QToolTip::text().contains(names[1] + colon + fixture.streetOf(house)), qPrintable(QToolTip::text()));

    // A click on it (the map reports objects under the right button): the information window
    // and the trace.
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, middle);
    QTRY_VERIFY_WITH_TIMEOUT(find->InfoLinksDialog() && find->InfoLinksDialog()->isVisible(), 5000);
    QStandardItemModel* rows = find->InfoLinksDialog()->rowModel;
    QStringList texts;
    for (int r = 0; r < rows->rowCount(); ++r)
        texts << rows->item(r, 0)->text();
    // The file base lists the house's fields, the database the map store's address of it.
    const QString houseRow = baseType == 0 ? names[3] + colon + house.name
                                           : fixture.streetOf(house) + QLatin1Char(',') + house.name + QLatin1Char('(') + names[2] + QLatin1Char(')');
    QVERIFY2(texts.contains(houseRow), qPrintable(texts.join(QStringLiteral(" | "))));
    QVERIFY(map->GetMapModel(0)->contains(HighlightRegionKey));

    // Esc on the map: no highlight, no window.
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!map->GetMapModel(0)->contains(HighlightRegionKey), 5000);
    QVERIFY(!find->InfoLinksDialog()->isVisible());

    // "UseOsmInfo" saved on the option page: the address of the clicked point from the service.
    const QStringList fromMap = service->GetWhereAbouts(centre.first, centre.second, 500, 3);
    QVERIFY(!fromMap.isEmpty());
    QWidget* page = find->GetOptionWidget();
    auto* box = page->findChild<QCheckBox*>();
    QVERIFY(box);
    box->setChecked(true);
    QPushButton* save = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == QCoreApplication::translate("Find", "Save"))
            save = b;
    QVERIFY(save);
    save->click();
    geocoder.setReply(GeocodeStandIn::Reply::address({{"house_number", house.name}, {"road", fixture.streetOf(house)},
                                                      {"city", fixture.settlementOf(house)}, {"state", "Область"}}));
    geocoder.clearRequests();
    QCOMPARE(service->GetWhereAbouts(centre.first, centre.second, 500, 3),
             (QStringList{house.name, fixture.streetOf(house), fixture.settlementOf(house)}));
    QCOMPARE(geocoder.requests().size(), 1);
    const QByteArray query = geocoder.requests()[0].query();
    QVERIFY2(query.contains("lat=" + QByteArray::number(centre.second / 1e7, 'f', 7))
                 && query.contains("lon=" + QByteArray::number(centre.first / 1e7, 'f', 7)),
             query.constData());
    // Off again: the map store's names.
    box->setChecked(false);
    save->click();
    QCOMPARE(service->GetWhereAbouts(centre.first, centre.second, 500, 3), fromMap);
    QCOMPARE(geocoder.requests().size(), 1);
}

QTEST_MAIN(TestFindE2e)
#include "tst_find_e2e.moc"

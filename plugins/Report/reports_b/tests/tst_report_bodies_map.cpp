// The map picture report (7) and the accident report (21) in the client host with the real map
// plug-in over a generated town, beside the stand-in connection (whose object map is empty, so
// every object is named "#<id>"). The accident place comes from a mouse press on the map view,
// relayed by the map's notifier; the request is read back by the report server's own job on the
// test database, whose real answer (a pass by the place laid into the archive) is shown, checked
// against hand figures and cut at every object boundary.

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "common/dinamicmapmodel.h"
#include "common/interfaces.h"
#include "mapstore/testing/mapgen.h"
#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/answers/reportrequests.h"
#include "plugins/Report/answers/tests/answercuts.h"
#include "plugins/Report/testing/bodiestestrig.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "servers/ReckonServer/tests/reportrig.h"

namespace {

constexpr int D0 = 1699920000; // 14.11.2023 00:00 UTC
// The generated town's centre: the map view looks at it, the accident happens near it.
constexpr int kTownX = 375912345, kTownY = 557512345;

// The colours of a picture outside the time stamp at (25, 25, 200 x 25).
int colours(const QImage& image)
{
    QSet<QRgb> seen;
    const QRect stamp(25, 25, 200, 25);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (!stamp.contains(x, y))
                seen.insert(image.pixel(x, y));
    return seen.size();
}

} // namespace

class TestReportBodiesMap : public QObject, private BodiesTestRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void accidentRequest_data();
    void accidentRequest();
    void accidentAnswer();
    void accidentAnswerCut();
    void accidentNoEntries();
    void mapPicture_data();
    void mapPicture();
    void mapPictureRefused_data();
    void mapPictureRefused();
    void accidentMarkLeavesWithPicker();

private:
    MapInterface* map() const { return fixture->host->GetMapInterface(); }
    // The report plug-in's own accident form (its class is the plug-in's copy: found by name).
    QWidget* accidentForm() const { return child<QWidget>("wdtreport21class"); }
    QToolButton* pickButton() const { return accidentForm()->findChild<QToolButton*>(QStringLiteral("toolButton")); }
    QSpinBox* radiusBox() const { return accidentForm()->findChild<QSpinBox*>(QStringLiteral("lineEdit")); }
    QWidget* mapView() const;
    MapQt::MapObject* mark() const;
    void pressOnMap();
    void refresh() { child<QToolButton>("pushRefresh")->click(); }
    bool busy() const { return child<QToolButton>("pushKillReport")->isVisible(); }
    // Sends report 21 for car, bus and idle over [D0, D0 + 3 h) and runs the server's job on it.
    QByteArray accidentAnswerBytes();

    QTemporaryDir mapDir;
    int car = 0, bus = 0, idle = 0;
    QPoint place; // the picked accident place
    bool rowsLaid = false;
};

QWidget* TestReportBodiesMap::mapView() const
{
    for (QWidget* w : map()->CentralTab(0)->findChildren<QWidget*>())
        if (w->inherits("NSMap::TMapControl"))
            return w;
    return nullptr;
}

// The report's drawing on the map: region 112, its first layer's one object (marker, circle).
MapQt::MapObject* TestReportBodiesMap::mark() const
{
    MapQt::MapRegion* r = map()->GetMapModel(0)->region(MapQt::RegionReport);
    if (!r || r->layers.isEmpty() || r->layers.first()->objects.isEmpty())
        return nullptr;
    MapQt::MapObject* o = r->layers.first()->objects.first();
    return o->primitives.size() == 2 ? o : nullptr;
}

void TestReportBodiesMap::initTestCase()
{
    open();
    if (tdb->isOpen()) {
        car = TestBuild::addObject(tdb->db(), QStringLiteral("car"));
        bus = TestBuild::addObject(tdb->db(), QStringLiteral("bus"));
        idle = TestBuild::addObject(tdb->db(), QStringLiteral("idle"));
    }
    start(QStringLiteral("7,21"), {{QStringLiteral(LUMO_PLUGIN), QStringLiteral("m_lumo.so")}});
    QVERIFY(map());
    // A town of houses, streets and areas around its centre, shown at 1:25,000.
    TownOptions town;
    town.objects = 400;
    town.centreX = kTownX;
    town.centreY = kTownY;
    town.spread = 200000;
    std::unique_ptr<MGraphObjects> objects(generateTown(town));
    QString error;
    QVERIFY2(writeMapDirectory(mapDir.path(), objects.get(), &error), qPrintable(error));
    map()->SetMapDirectory(mapDir.path() + QLatin1Char('/'), 0);
    fixture->host->resize(1000, 700);
    fixture->host->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture->host.get()));
    map()->SetScale(25000, 0, 0);
    map()->SetMapCoordinate(kTownX, kTownY, 0, 0);
    QVERIFY(mapView());
}

void TestReportBodiesMap::cleanupTestCase()
{
    close();
}

void TestReportBodiesMap::cleanup()
{
    forget();
}

// A left press in the middle of the map view, with the pick button down.
void TestReportBodiesMap::pressOnMap()
{
    QWidget* view = mapView();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesMap::accidentRequest_data()
{
    QTest::addColumn<bool>("pick");
    QTest::addColumn<bool>("objects");
    QTest::addColumn<int>("length"); // of the period, seconds
    QTest::addColumn<int>("radius");
    QTest::addColumn<QString>("refusal"); // empty: sent
    // Rows run in order: the place is picked from the third on and stays.
    QTest::newRow("no object checked") << false << false << 3600 << 150 << "Incorrect objects selection.";
    QTest::newRow("no place picked yet") << false << true << 3600 << 150 << "No accident.";
    QTest::newRow("picked; radius 0") << true << true << 3600 << 0 << "Incorrect radius.";
    QTest::newRow("picked; period of no length") << true << true << 0 << 150 << "Incorrect period.";
    QTest::newRow("picked; period inverted") << true << true << -60 << 150 << "Incorrect period.";
    QTest::newRow("picked; sent") << true << true << 3 * 3600 << 1500 << "";
}

void TestReportBodiesMap::accidentRequest()
{
    QFETCH(bool, pick);
    QFETCH(bool, objects);
    QFETCH(int, length);
    QFETCH(int, radius);
    QFETCH(QString, refusal);
    choose(21);
    QVERIFY(accidentForm() && accidentForm()->isVisible());
    MapQt::MapObject* o = mark();
    QVERIFY2(o, "the picker has no marker and circle in region 112");
    auto* marker = o->primitives.at(0);
    auto* circle = static_cast<MapQt::MapPolygon*>(o->primitives.at(1));
    if (pick && place.isNull()) {
        // A press while the button is up is not meant for the picker.
        pressOnMap();
        QVERIFY(!marker->visible);
        pickButton()->click();
        QVERIFY(pickButton()->isChecked());
        radiusBox()->setValue(1500);
        pressOnMap();
        QVERIFY(!pickButton()->isChecked());
        // The place is where the map puts the pressed pixel, near the town's centre the view
        // looks at (the view is some 6 km wide at 1:25,000).
        place = QPoint(marker->x, marker->y);
        QPoint geo = mapView()->rect().center();
        map()->ConvertToGeo(geo.rx(), geo.ry(), 0, 0);
        QCOMPARE(place, geo);
        QVERIFY2(qAbs(place.x() - kTownX) < 100000 && qAbs(place.y() - kTownY) < 100000,
                 qPrintable(QStringLiteral("%1 %2").arg(place.x()).arg(place.y())));
        // Marked while picking: the marker and a closed circle of 16 sides; 1500 m north is
        // 1500 / (6378140 x pi / 180 x 1e-7) = 134747.5 units of latitude above the place.
        QVERIFY(marker->visible && circle->visible);
        QCOMPARE(circle->count, 17);
        QCOMPARE(circle->points[16], circle->points[0]);
        QVERIFY(qAbs(circle->points[4].y() - place.y() - 134747) <= 1);
        QCOMPARE(circle->points[4].x(), place.x());
    }
    check(objects ? QList<int>{car, bus, idle} : QList<int>{});
    period(D0, D0 + length);
    radiusBox()->setValue(radius);
    refresh();
    if (!refusal.isEmpty()) {
        QCOMPARE(prompter.asked, QStringList{"Error|" + refusal});
        QVERIFY(!busy());
        return;
    }
    QVERIFY(prompter.asked.isEmpty());
    QVERIFY(busy());
    // The head (12 + 4 x 3 bytes), then x, y and the radius: 12 + 12 + 4 + 4 + 8 = 40 bytes.
    const QByteArray request = sentData("Report_21");
    QCOMPARE(request.size(), 40);
    QDataStream in(request);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 from = 0, to = 0, x = 0, y = 0;
    QList<int> ids;
    double r = 0;
    in >> from >> to >> ids >> x >> y >> r;
    QCOMPARE(from, D0);
    QCOMPARE(to, D0 + 3 * 3600);
    QCOMPARE(ids, (QList<int>{car, bus, idle}));
    QCOMPARE(QPoint(x, y), place);
    QCOMPARE(r, 1500.0);
    // The mark stays while the report runs.
    QVERIFY(marker->visible && circle->visible);
}

QByteArray TestReportBodiesMap::accidentAnswerBytes()
{
    if (!rowsLaid) {
        // Offsets in latitude only: d = dy x 6378140 x pi / 180 x 1e-7 = dy x 0.0111319543 m,
        // cut to whole metres; inside while 1500 > d.
        auto row = [&](int t, int dy) {
            ArchiveRow r;
            r.time = t;
            r.x = place.x();
            r.y = place.y() + dy;
            return r;
        };
        // car: 134700 -> 1499.47 (in, 1499), 134800 -> 1500.59 (out: 1500 is not inside),
        // 7830 -> 87.16 (in, 87), 4000 -> 44.53 (in), -180000 -> 2003.75 (out),
        // -110897 -> 1234.50 (in, 1234), -100000 -> 1113.20 (in, the period's last position).
        // At the period's end (D0 + 3 h, not in [from, to)) a row on the place itself.
        // bus: 300000 -> 3339.59 (out), then -4000 -> 44.53 at its last position.
        rowsLaid = insertRows(*tdb, car,
                              {row(D0 + 300, 134700), row(D0 + 600, 134800), row(D0 + 1200, 7830), row(D0 + 1500, 4000),
                               row(D0 + 1800, -180000), row(D0 + 5000, -110897), row(D0 + 8725, -100000),
                               row(D0 + 10800, 0)})
            && insertRows(*tdb, bus, {row(D0 + 1000, 300000), row(D0 + 9000, -4000)});
        if (!rowsLaid)
            return QByteArray();
    }
    const QByteArray request = sentData("Report_21");
    const QList<JobAnswer> answers = runJob(*tdb, "Report_21", request);
    if (answers.size() != 1 || answers[0].command != "Report_21")
        return QByteArray();
    return answers[0].data;
}

void TestReportBodiesMap::accidentAnswer()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(!place.isNull());
    const QByteArray bytes = accidentAnswerBytes();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(answercuts::wholeAndCut<Report21Answer>("Report_21", bytes));
    // The panel edited after the request: the captions keep the period sent.
    period(D0 + 60, D0 + 7200);
    deliver("Report_21", bytes);
    QVERIFY(bodyWarnings.isEmpty());
    QVERIFY(!busy());
    // Done: the mark leaves the map, the place stays for the next request.
    MapQt::MapObject* o = mark();
    QVERIFY(o && !o->primitives.at(0)->visible && !o->primitives.at(1)->visible);
    QCOMPARE(QPoint(o->primitives.at(0)->x, o->primitives.at(0)->y), place);

    // Visits: entry time, distance, stay (time of the first position outside, or of the last
    // position, less the entry): car 300 s, 600 s, 8725 - 5000 = 3725 s (01:02:05); bus 0 s.
    const QList<QStringList> carRows{{at(D0 + 300), "1 499.00", "00:05:00"},
                                     {at(D0 + 1200), "87.00", "00:10:00"},
                                     {at(D0 + 5000), "1 234.00", "01:02:05"}};
    const QList<QStringList> busRows{{at(D0 + 9000), "44.00", "00:00:00"}};
    const QString carName = "#" + QString::number(car), busName = "#" + QString::number(bus),
                  idleName = "#" + QString::number(idle);
    auto* objects = child<QComboBox>("comboObjects");
    QCOMPARE(objects->count(), 3);
    QCOMPARE(objects->itemText(2), idleName);
    QCOMPARE(objects->itemData(1, Qt::UserRole).toInt(), bus);
    setDaily(true);
    const QString title = child<QComboBox>("comboBox")->currentText();
    const QString sent = " from " + at(D0) + " to " + at(D0 + 3 * 3600) + " from the ";
    const QList<QList<QStringList>> tables{carRows, busRows, {{"No entry to the zone"}}};
    const QStringList names{carName, busName, idleName};
    for (int i = 0; i < 3; ++i) {
        objects->setCurrentIndex(i);
        QCOMPARE(texts(shown()), tables.at(i));
        const QStringList heads = i == 2 ? QStringList{"Message"} : QStringList{"Time", "Radius, m", "Time in zone"};
        QCOMPARE(headerTexts(header()), heads);
        const QString caption = header()->item(0, 0)->data(ReportTitleRole).toString();
        QVERIFY(caption.startsWith(title + " of the " + names.at(i) + sent));
        // Right-aligned, exported as text.
        QCOMPARE(shown()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
        QCOMPARE(shown()->index(0, 0).data(ExportAsTextRole).toBool(), true);
    }
    setDaily(false);
    QList<QStringList> summary;
    for (int k = 0; k < carRows.size(); ++k)
        summary << (QStringList{k == 0 ? carName : QString()} + carRows.at(k));
    summary << (QStringList{busName} + busRows.at(0));
    QCOMPARE(texts(shown()), summary);
    QCOMPARE(headerTexts(header()), (QStringList{"Object", "Time", "Radius, m", "Time in zone"}));
    QStandardItem* h0 = header()->item(0, 0);
    QVERIFY(h0->data(ReportTitleRole).toString().startsWith(title + sent));
    QCOMPARE(h0->data(PageOrientationRole).toString(), QStringLiteral("hor"));
    // A one-row header merges no further row (the first data row stays its own).
    QStandardItem* h2 = header()->item(0, 2);
    QCOMPARE(h2->data(HeaderCellScriptRole).toString(), QStringLiteral("insertTextIntoCell(table, 0,  2,"));
    QCOMPARE(h2->data(HeaderMergeScriptRole).toString(), QStringLiteral("mergeCells(table,0, 2, 0, 0) \n"));
    // The car's name spans its three visits; the bus's one row spans nothing.
    QCOMPARE(shown()->index(0, 0).data(CellSpanRole).toString(), QStringLiteral("0:0;3:1"));
    QVERIFY(shown()->index(3, 0).data(CellSpanRole).toString().isEmpty());
    QCOMPARE(child<QTableView>("reportView")->rowSpan(0, 0), 3);
}

void TestReportBodiesMap::accidentAnswerCut()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(rowsLaid);
    const QByteArray bytes = accidentAnswerBytes();
    Report21Answer a;
    QVERIFY(ReportAnswers::decode(bytes, &a).complete);
    const QList<int> ends = answercuts::blockEnds(a);
    QCOMPARE(ends.size(), 3);
    const QString carName = "#" + QString::number(car), busName = "#" + QString::number(bus),
                  idleName = "#" + QString::number(idle);
    // Whole: the tables and summary rows of the hand figures of accidentAnswer.
    const QList<QList<QStringList>> tables{{{at(D0 + 300), "1 499.00", "00:05:00"},
                                            {at(D0 + 1200), "87.00", "00:10:00"},
                                            {at(D0 + 5000), "1 234.00", "01:02:05"}},
                                           {{at(D0 + 9000), "44.00", "00:00:00"}},
                                           {{"No entry to the zone"}}};
    const QStringList names{carName, busName, idleName};
    // The object list is 4 + 3 x 4 = 16 bytes; each cut lies inside object k's block.
    const int start = 16;
    for (int k = 0; k < ends.size(); ++k) {
        const int blockStart = k == 0 ? start : ends.at(k - 1);
        for (int cut : {blockStart, (blockStart + ends.at(k)) / 2, ends.at(k) - 1}) {
            bodyWarnings.clear();
            deliver("Report_21", bytes.left(cut));
            QCOMPARE(bodyWarnings.size(), 1);
            // Objects before k as whole; from k on unknown: "No data", not "no entry".
            QList<QStringList> summary;
            setDaily(true);
            for (int i = 0; i < 3; ++i) {
                child<QComboBox>("comboObjects")->setCurrentIndex(i);
                const QList<QStringList> expected = i < k ? tables.at(i) : QList<QStringList>{{"No data"}};
                QCOMPARE(texts(shown()), expected);
                if (i >= k)
                    summary << QStringList{names.at(i), "No data", "No data", "No data"};
                else if (i < 2)
                    for (int r = 0; r < tables.at(i).size(); ++r)
                        summary << (QStringList{r == 0 ? names.at(i) : QString()} + tables.at(i).at(r));
            }
            setDaily(false);
            QCOMPARE(texts(shown()), summary);
        }
    }
}

void TestReportBodiesMap::accidentNoEntries()
{
    // Two objects, neither with a visit: each table and the summary say so, the summary's
    // caption naming both.
    Report21Answer a;
    a.objects = {41, 42};
    a.blocks = {Report21Block{}, Report21Block{}};
    choose(21);
    check({41, 42});
    period(D0, D0 + 3600);
    deliver("Report_21", ReportAnswers::encode(a));
    QVERIFY(bodyWarnings.isEmpty());
    setDaily(false);
    QCOMPARE(texts(shown()), QList<QStringList>{{"No entry to the zone"}});
    QCOMPARE(headerTexts(header()), QStringList{"Message"});
    const QString title = child<QComboBox>("comboBox")->currentText();
    QVERIFY(header()->item(0, 0)->data(ReportTitleRole).toString().startsWith(title + " of the #41, #42 from "));
    setDaily(true);
    child<QComboBox>("comboObjects")->setCurrentIndex(1);
    QCOMPARE(texts(shown()), QList<QStringList>{{"No entry to the zone"}});
}

// ---------------------------------------------------------------------------------------------

void TestReportBodiesMap::mapPicture_data()
{
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<qint64>("end"); // seconds after D0; 0: a day after now
    QTest::addColumn<QString>("names"); // the caption's object piece
    QTest::addColumn<bool>("noTempFolder");
    QTest::newRow("two objects, one unknown to the client")
        << QList<int>{7, 99999} << qint64(3600) << " of the #7, #99999" << false;
    QTest::newRow("no object: no object piece") << QList<int>{} << qint64(3600) << "" << false;
    QTest::newRow("end in the future, shown as entered") << QList<int>{7} << qint64(0) << " of the #7" << false;
    QTest::newRow("no temporary folder: shown, no file") << QList<int>{7} << qint64(3600) << " of the #7" << true;
}

void TestReportBodiesMap::mapPicture()
{
    QFETCH(QList<int>, objects);
    QFETCH(qint64, end);
    QFETCH(QString, names);
    QFETCH(bool, noTempFolder);
    // The temporary folder under a plain file cannot be made.
    QTemporaryDir blocked;
    const QByteArray tmp = qgetenv("TMPDIR");
    if (noTempFolder) {
        QFile file(blocked.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        qputenv("TMPDIR", file.fileName().toUtf8());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Can not create temporary directory"));
    }
    const auto restore = qScopeGuard([&] { tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp); });
    const qint64 to = end ? D0 + end : QDateTime::currentSecsSinceEpoch() + 86400;
    choose(7);
    check(objects);
    period(D0, to);
    const QAbstractItemModel* before = shown();
    refresh();
    QVERIFY(prompter.asked.isEmpty());
    QVERIFY(!busy());
    QVERIFY(shown() != before);
    // A two by two table with the picture in its first cell.
    QCOMPARE(shown()->rowCount(), 2);
    QCOMPARE(shown()->columnCount(), 2);
    const QModelIndex first = shown()->index(0, 0);
    QVERIFY(first.data().toString().isEmpty());
    const QPixmap picture = first.data(Qt::DecorationRole).value<QPixmap>();
    QWidget* window = map()->CentralTab(0);
    QCOMPARE(picture.size(), window->size());
    // The map drew the town: more than the background and the stamp.
    QVERIFY(colours(picture.toImage()) > 2);
    const QString path = first.data(PicturePathRole).toString();
    if (noTempFolder) {
        QVERIFY(path.isEmpty());
        return;
    }
    QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("image{")));
    QCOMPARE(QImage(path).size(), window->size());
    for (int c : {0, 1})
        QVERIFY(!shown()->index(1, c).data().isValid() && !shown()->index(c, 1).data().isValid());
    // The caption: title, objects, the period as entered, the moment; no other header item.
    const QString title = child<QComboBox>("comboBox")->currentText();
    QCOMPARE(title, QStringLiteral("Map"));
    QStandardItem* h0 = header()->item(0, 0);
    QVERIFY(h0->text().isEmpty());
    const QString caption = h0->data(ReportTitleRole).toString();
    const QString shownPeriod = " from " + at(D0) + " to " + at(to) + " from the ";
    QVERIFY2(caption.startsWith(title + names + shownPeriod), qPrintable(caption));
    QCOMPARE(header()->columnCount(), 1);
    QVERIFY(!h0->data(HeaderCellScriptRole).isValid() && !h0->data(PageOrientationRole).isValid());
    QVERIFY(child<QCheckBox>("Daily")->isChecked() && child<QCheckBox>("Daily")->isHidden());
    QVERIFY(child<QComboBox>("comboObjects")->isHidden());
    QVERIFY(child<QWidget>("wdtDownToolBar")->isVisible());
    QVERIFY(!child<QWidget>("pushToXls")->isEnabled());
    // Again: a new file, the first one's models gone from the view.
    refresh();
    const QString again = shown()->index(0, 0).data(PicturePathRole).toString();
    QVERIFY(!again.isEmpty() && again != path);
    QFile::remove(path);
    QFile::remove(again);
}

void TestReportBodiesMap::mapPictureRefused_data()
{
    QTest::addColumn<int>("length");   // of the period
    QTest::addColumn<int>("mapIndex"); // of the settings
    QTest::addColumn<QString>("refusal");
    QTest::newRow("period of no length") << 0 << 0 << "Incorrect period.";
    QTest::newRow("period inverted") << -60 << 0 << "Incorrect period.";
    QTest::newRow("map index naming no window") << 3600 << 5 << "There is no map window to take a picture of.";
}

void TestReportBodiesMap::mapPictureRefused()
{
    QFETCH(int, length);
    QFETCH(int, mapIndex);
    QFETCH(QString, refusal);
    choose(7);
    check({7});
    period(D0, D0 + 3600);
    refresh();
    const QString kept = shown()->index(0, 0).data(PicturePathRole).toString();
    QVERIFY(!kept.isEmpty());
    // The map index comes from the options page, saved.
    QObject* plugin = nullptr;
    QWidget* options = nullptr;
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("VeltReportPlugin")) {
            plugin = p->object;
            options = p->plugin->GetOptionWidget();
        }
    QVERIFY(options);
    QSpinBox* index = nullptr;
    for (QSpinBox* s : options->findChildren<QSpinBox*>())
        if (s->maximum() == 999)
            index = s;
    QVERIFY(index);
    index->setValue(mapIndex);
    QVERIFY(QMetaObject::invokeMethod(plugin, "SaveSettings"));
    choose(7);
    period(D0, D0 + length);
    forget();
    // As another report's result would have left it.
    child<QComboBox>("comboObjects")->show();
    refresh();
    QCOMPARE(prompter.asked, QStringList{"Error|" + refusal});
    // The result shown before stays, with its object selector.
    QCOMPARE(shown()->index(0, 0).data(PicturePathRole).toString(), kept);
    QVERIFY(!child<QComboBox>("comboObjects")->isHidden());
    index->setValue(0);
    QVERIFY(QMetaObject::invokeMethod(plugin, "SaveSettings"));
    QFile::remove(kept);
}

// Last: the picker goes (as with the plug-in, before the map plug-in) and takes its region along,
// so the map draws nothing of it afterwards.
void TestReportBodiesMap::accidentMarkLeavesWithPicker()
{
    QVERIFY(map()->GetMapModel(0)->region(MapQt::RegionReport));
    delete accidentForm();
    QVERIFY(!map()->GetMapModel(0)->region(MapQt::RegionReport));
    map()->RepaintMap(0);
    QVERIFY(!map()->CentralTab(0)->grab().isNull());
}

QTEST_MAIN(TestReportBodiesMap)
#include "tst_report_bodies_map.moc"

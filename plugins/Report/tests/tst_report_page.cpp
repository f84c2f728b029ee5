// The report page around the answers of the real report bodies, in the client host beside the
// stand-in connection: the upper pane stays whole above the result after every answer, answers
// with nothing to show say so, an answer nobody waits for is dropped, the map report's title.

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "plugins/Report/answers/reportanswers.h"
#include "plugins/Report/testing/bodiestestrig.h"
#include "plugins/Report/testing/panecheck.h"

#include <QScrollArea>
#include <QSplitter>
#include "testsupport/streambytes.h"

namespace {

constexpr int D0 = 1699920000; // 14.11.2023 00:00 UTC
constexpr int kHour = 3600;

// Report 4 of the given kind: three rows per object (speeding runs, sensor triggers, connection
// episodes, log records or formalized messages).
QByteArray report4(const QList<int>& ids, int kind)
{
    Report4Answer a;
    a.objects = ids;
    a.kind = kind;
    for (int o = 0; o < ids.size(); ++o) {
        Report4Block b;
        for (int i = 0; i < 3; ++i) {
            const int t = D0 + (i + 1) * kHour;
            speeding s;
            s.begin = t;
            s.end = t + 60;
            s.peakSpeed = 95;
            s.averageSpeed = 91;
            b.speedings << s;
            b.times << t;
            b.numbers << 1;
            b.values << 1;
            b.xs << 373000000 + i;
            b.ys << 557000000 + o;
            b.texts << QStringLiteral("Ignition switched on");
            b.lostTimes << t;
            b.backTimes << t + 600;
            for (IntList* l : {&b.lostXs, &b.lostYs, &b.backXs, &b.backYs})
                *l << 373000000;
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// Report 13: three stops an hour apart per object.
QByteArray segments(const QList<int>& ids)
{
    SegmentAnswer a;
    a.objects = ids;
    for (int o = 0; o < ids.size(); ++o) {
        SegmentBlock b;
        for (int i = 0; i < 3; ++i) {
            Segment s;
            s.begin = D0 + (i + 1) * kHour;
            s.end = s.begin + 600;
            s.duration = 600;
            s.x = 373000000;
            s.y = 557000000;
            b.segments << s;
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// Report 9: an hour of fuel level at one sample a minute, falling from 60 to 1 l.
QByteArray fuel(const QList<int>& ids)
{
    Report9Answer a;
    a.objects = ids;
    for (int o = 0; o < ids.size(); ++o) {
        Report9Block b;
        for (int i = 0; i < 60; ++i) {
            b.times << D0 + 60.0 * i;
            b.xs << 373000000;
            b.ys << 557000000;
            b.levels << 60.0 - i;
            b.engine << 1;
        }
        a.blocks << b;
    }
    return ReportAnswers::encode(a);
}

// A page's splitter with an upper pane 70 px high of two parts: the selector at 0-29 px and the
// form at 40-69 px.
struct TwoPartPane
{
    QWidget page;
    QSplitter* splitter = new QSplitter(Qt::Vertical, &page);
    QWidget* upper = new QWidget;
    QWidget* selector = new QWidget(upper);
    QWidget* form = new QWidget(upper);
    TwoPartPane()
    {
        page.resize(400, 400);
        splitter->setObjectName(QStringLiteral("splitter"));
        splitter->addWidget(upper);
        splitter->addWidget(new QWidget);
        splitter->setGeometry(0, 0, 400, 400);
        splitter->setSizes({70, 320});
        selector->setObjectName(QStringLiteral("selector"));
        selector->setGeometry(0, 0, 400, 30);
        form->setObjectName(QStringLiteral("form"));
        form->setGeometry(0, 40, 400, 30);
    }
};

using AnswerMaker = std::function<QByteArray(const QList<int>&)>;

} // namespace
Q_DECLARE_METATYPE(AnswerMaker)

class TestReportPage : public QObject, public BodiesTestRig
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void paneAboveTheResult_data();
    void paneAboveTheResult();
    void nothingToShow_data();
    void nothingToShow();
    void answerNobodyWaitsFor();
    void mapReportTitle();
    void replacedResultGoesInSlices();
    void cancelNamesNoReport();
    void paneCheckSeesPartsOverEachOther();
    void chartShowsItsTimeAxisAndLegend();
    void paneAsHighAsItsParts();
    void paneJudgedOnceSettled();

private:
    void refresh();
};

void TestReportPage::initTestCase()
{
    ClientPrompter::setActive(&prompter);
    previousHandler = qInstallMessageHandler(countWarnings);
    // The map report needs a map window: the map plug-in's, without a map loaded.
    start(QStringLiteral("2,4,9,13,7,28"), {{QStringLiteral(LUMO_PLUGIN), QStringLiteral("m_lumo.so")}});
    check({1, 2});
    period(D0, D0 + 86400);
}

void TestReportPage::cleanupTestCase()
{
    close();
}

void TestReportPage::cleanup()
{
    forget();
}

void TestReportPage::replacedResultGoesInSlices()
{
    // Report 9 with 3000 events of one object: 3000 rows in its table. The next answer replaces
    // it; the old table is emptied a slice of rows at a time from the event loop (several
    // removals, not one deletion), then deleted.
    choose(9);
    child<QCheckBox>("showPlot")->setChecked(false);
    Report9Answer a;
    a.objects = {1};
    Report9Block b;
    b.times = {double(D0)};
    b.levels = {100};
    b.engine = {1};
    for (int k = 0; k < 3000; ++k) {
        b.eventTimes << D0 + 10.0 * k;
        b.eventDurations << 10;
        b.eventVolumes << 5;
        b.eventKinds << 1;
        b.eventLevels << 100;
    }
    a.blocks << b;
    deliver("Report_9", ReportAnswers::encode(a));
    setDaily(true);
    QPointer<QAbstractItemModel> old = shown();
    QVERIFY(old);
    QTRY_COMPARE(old->rowCount(), 3000);
    int removals = 0;
    connect(old.data(), &QAbstractItemModel::rowsRemoved, this, [&removals] { ++removals; });
    deliver("Report_9", fuel({1}));
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 30000);
    QVERIFY2(removals > 1, qPrintable(QString::number(removals)));
}

void TestReportPage::cancelNamesNoReport()
{
    // Report 9 shown, report 13 asked and cancelled: the page shows the cancel's message and no
    // title bar naming report 9.
    choose(9);
    deliver("Report_9", fuel({1, 2}));
    QVERIFY(child<QWidget>("wdtTitle")->isVisibleTo(page()));
    choose(13);
    refresh();
    child<QToolButton>("pushKillReport")->click();
    QByteArray none;
    {
        QDataStream o(&none, QIODevice::WriteOnly);
        o.setVersion(QDataStream::Qt_4_5);
        o << qint32(0);
    }
    deliverUnasked("KillReport", none);
    QTRY_VERIFY(child<QToolButton>("pushRefresh")->isVisibleTo(page()));
    QCOMPARE(texts(shown()).value(0).value(0), QStringLiteral("Canceled user"));
    QVERIFY(!child<QWidget>("wdtTitle")->isVisibleTo(page()));
}

void TestReportPage::paneCheckSeesPartsOverEachOther()
{
    // The two parts as they stand: the pane holds. The second moved to y = 20 lies over
    // the first (0 to 29), though the pane is as high as it needs.
    TwoPartPane pane;
    QWidget& page = pane.page;
    QWidget* form = pane.form;
    page.show();
    QCOMPARE(reportPaneFault(&page), QString());
    form->move(0, 20);
    QCOMPARE(reportPaneFault(&page), QStringLiteral("form (y = 20) lies over selector (y = 0 to 29)"));
    // Room left between the parts or under the last one.
    form->move(0, 60);
    QCOMPARE(reportPaneFault(&page), QStringLiteral("30 px empty between selector and form (y = 60)"));
    form->move(0, 40);
    pane.splitter->setSizes({100, 290});
    QVERIFY(pane.upper->height() >= 100);
    QCOMPARE(reportPaneFault(&page), QStringLiteral("upper pane %1 px high, its parts end at y = 70").arg(pane.upper->height()));
}

void TestReportPage::chartShowsItsTimeAxisAndLegend()
{
    // Report 9's chart at the page's size: the time labels under the plot and the legend below
    // them lie wholly in what the chart shows, none cut off or scrolled out of sight.
    // On screen, in the main window at its own size: what is laid out but not shown has scroll
    // areas whose viewports never heard of their size.
    QWidget* tab = page()->parentWidget()->parentWidget(); // the page's scroll area in the central tabs
    auto* tabs = page()->window()->findChild<QTabWidget*>(QStringLiteral("centralTabs"));
    QVERIFY(tabs && tabs->indexOf(tab) >= 0);
    tabs->setCurrentWidget(tab);
    page()->window()->show();
    // Off screen again afterwards, as the other cases have the page.
    const auto offScreen = qScopeGuard([this] { page()->window()->hide(); });
    QVERIFY(QTest::qWaitForWindowExposed(page()->window()));
    QVERIFY(page()->isVisible());
    choose(9);
    if (!child<QCheckBox>("showPlot")->isChecked())
        child<QCheckBox>("showPlot")->click();
    refresh();
    deliver("Report_9", fuel({1, 2}));
    QTRY_VERIFY_WITH_TIMEOUT(!child<QToolButton>("pushKillReport")->isVisibleTo(page()), 10000);
    auto* chart = child<QWidget>("reportChart");
    QVERIFY(chart->isVisibleTo(page()));
    // The plug-in's own classes are out of reach here: its widgets by name and class.
    const QWidget* plot = chart->findChild<QWidget*>(QStringLiteral("qwtPlotLeft"));
    QVERIFY(plot);
    const QWidget* viewport = chart->findChild<QScrollArea*>()->viewport();
    // Empty when the time axis (the visible scale below the canvas) and the legend lie wholly in the
    // part of the chart shown; else the figures.
    auto fault = [chart, plot, viewport]() -> QString {
        const QWidget* canvas = plot->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* w : plot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->inherits("QwtPlotCanvas"))
                canvas = w;
        const QRect shown = QRect(viewport->mapTo(chart, QPoint(0, 0)), viewport->size()) & chart->rect();
        QString faults;
        int found = 0;
        for (const QWidget* w : plot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const bool axis = w->inherits("QwtScaleWidget") && w->isVisibleTo(plot) && w->y() > canvas->geometry().bottom();
            if (!axis && !w->inherits("QwtLegend"))
                continue;
            ++found;
            const QRect r(w->mapTo(chart, QPoint(0, 0)), w->size());
            if (!w->isVisibleTo(plot) || !shown.contains(r))
                faults += QStringLiteral("%1 y %2 to %3 (%4); ")
                              .arg(QLatin1String(w->metaObject()->className()))
                              .arg(r.top())
                              .arg(r.bottom())
                              .arg(w->isVisibleTo(plot) ? QStringLiteral("shown") : QStringLiteral("hidden"));
        }
        if (found != 2)
            faults += QStringLiteral("%1 of the time axis and legend found; ").arg(found);
        return faults.isEmpty() ? QString() : faults + QStringLiteral("chart shows y %1 to %2 of %3").arg(shown.top()).arg(shown.bottom()).arg(chart->height());
    };
    // The layout settles through queued events: waited for, and checked again a while on.
    QTRY_VERIFY2_WITH_TIMEOUT(fault().isEmpty(), qPrintable(fault()), 5000);
    QTest::qWait(300);
    QVERIFY2(fault().isEmpty(), qPrintable(fault()));
}

void TestReportPage::paneAsHighAsItsParts()
{
    // Report 28 has no form: after report 9's, its pane holds the selector row and the title bar
    // and no room where report 9's form stood.
    choose(9);
    refresh();
    deliver("Report_9", fuel({1, 2}));
    QTRY_VERIFY2_WITH_TIMEOUT(reportPaneFault(page()).isEmpty(), qPrintable(reportPaneFault(page())), 5000);
    choose(28);
    refresh();
    deliver("Report_28", QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(!child<QToolButton>("pushKillReport")->isVisibleTo(page()), 10000);
    QVERIFY(child<QWidget>("wdtTitle")->isVisibleTo(page()));
    QTRY_VERIFY2_WITH_TIMEOUT(reportPaneFault(page()).isEmpty(), qPrintable(reportPaneFault(page())), 5000);
    QTest::qWait(300);
    QVERIFY2(reportPaneFault(page()).isEmpty(), qPrintable(reportPaneFault(page())));
}

void TestReportPage::paneJudgedOnceSettled()
{
    // A part laid over the selector and moved back only three turns of the event loop later:
    // the wait returns once nothing moves, and the pane is judged as it then stands.
    TwoPartPane pane;
    QWidget& page = pane.page;
    QWidget* form = pane.form;
    int turns = 0;
    std::function<void()> step = [&] {
        form->move(0, ++turns < 3 ? 20 : 40);
        if (turns < 3)
            QMetaObject::invokeMethod(&page, step, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&page, step, Qt::QueuedConnection);
    QVERIFY(waitForReportPaneSettled(&page, 10000));
    QCOMPARE(turns, 3);
    QCOMPARE(reportPaneFault(&page), QString());
    // One that never settles: the wait gives up.
    QTimer mover;
    connect(&mover, &QTimer::timeout, form, [form] { form->move(0, form->y() + 1); });
    mover.start(0);
    QVERIFY(!waitForReportPaneSettled(&page, 300));
}

void TestReportPage::refresh()
{
    child<QToolButton>("pushRefresh")->click();
    QVERIFY2(prompter.asked.isEmpty(), qPrintable(prompter.asked.join(QLatin1Char('\n'))));
    QVERIFY(child<QToolButton>("pushKillReport")->isVisibleTo(page()));
}

void TestReportPage::paneAboveTheResult_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("setting"); // a box or radio button of the form to tick
    QTest::addColumn<AnswerMaker>("answer");
    for (const auto& kind : QList<QPair<const char*, int>>{{"radioSpeed", 0}, {"radioSensor", 1}, {"radioDisconnect", 2},
                                                           {"radioSystemMess", 3}, {"radioFormolizeMess", 4}})
        QTest::addRow("report 4, %s", kind.first)
            << 4 << QString::fromLatin1(kind.first) << AnswerMaker([k = kind.second](const QList<int>& ids) { return report4(ids, k); });
    QTest::newRow("report 9, chart") << 9 << QStringLiteral("showPlot") << AnswerMaker(&fuel);
    QTest::newRow("report 9, table") << 9 << QStringLiteral("!showPlot") << AnswerMaker(&fuel);
    QTest::newRow("report 13, short") << 13 << QStringLiteral("isShort") << AnswerMaker(&segments);
    QTest::newRow("report 13, long") << 13 << QStringLiteral("!isShort") << AnswerMaker(&segments);
}

void TestReportPage::paneAboveTheResult()
{
    QFETCH(int, report);
    QFETCH(QString, setting);
    QFETCH(AnswerMaker, answer);
    choose(report);
    const bool on = !setting.startsWith(QLatin1Char('!'));
    const QString name = on ? setting : setting.mid(1);
    if (auto* radio = page()->findChild<QRadioButton*>(name))
        radio->setChecked(on);
    else if (auto* box = page()->findChild<QCheckBox*>(name))
        box->setChecked(on);
    else
        QFAIL(qPrintable(QStringLiteral("no %1 on the page").arg(name)));
    refresh();
    deliver("Report_" + QByteArray::number(report), answer({1, 2}));
    QTRY_VERIFY_WITH_TIMEOUT(!child<QToolButton>("pushKillReport")->isVisibleTo(page()), 10000);
    QVERIFY(child<QWidget>("wdtTitle")->isVisibleTo(page()) || report == 4);
    // The layout settles through queued events: checked until it holds, and again a while on.
    QTRY_VERIFY2_WITH_TIMEOUT(reportPaneFault(page()).isEmpty(), qPrintable(reportPaneFault(page())), 5000);
    QTest::qWait(300);
    QVERIFY2(reportPaneFault(page()).isEmpty(), qPrintable(reportPaneFault(page())));
}

void TestReportPage::nothingToShow_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QByteArray>("answer");
    // No bytes at all; an answer of no objects; an object count of 2^31, which no answer can hold.
    const QByteArray huge = streamBytes([](QDataStream& s) { s << quint32(0x80000000u); });
    const QList<QPair<int, QByteArray>> none{{4, ReportAnswers::encode(Report4Answer())},
                                             {9, ReportAnswers::encode(Report9Answer())},
                                             {13, ReportAnswers::encode(SegmentAnswer())}};
    for (const auto& r : none) {
        QTest::addRow("report %d, empty answer", r.first) << r.first << QByteArray();
        QTest::addRow("report %d, no objects", r.first) << r.first << r.second;
        QTest::addRow("report %d, 2^31 objects", r.first) << r.first << huge;
    }
}

void TestReportPage::nothingToShow()
{
    QFETCH(int, report);
    QFETCH(QByteArray, answer);
    choose(report);
    if (report == 9)
        child<QCheckBox>("showPlot")->setChecked(false);
    refresh();
    deliver("Report_" + QByteArray::number(report), answer);
    QTRY_VERIFY_WITH_TIMEOUT(!child<QToolButton>("pushKillReport")->isVisibleTo(page()), 10000);
    QVERIFY(child<QWidget>("reportView")->isVisibleTo(page()));
    QCOMPARE(shown()->rowCount(), 1);
    QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("No data for the chosen objects and period"));
    QVERIFY(child<QWidget>("wdtTitle")->isVisibleTo(page()));
    QCOMPARE(child<QLabel>("titleReport")->text(), child<QComboBox>("comboBox")->currentText());
}

void TestReportPage::answerNobodyWaitsFor()
{
    choose(13);
    refresh();
    child<QToolButton>("pushKillReport")->click();
    deliver("KillReport", streamBytes([](QDataStream& s) { s << qint32(0); }));
    QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("Canceled user"));
    // The cancelled report's answer, late, and another report's nobody asked for.
    deliverUnasked("Report_13", segments({1, 2}));
    deliverUnasked("Report_4", report4({1}, 3));
    QCOMPARE(shown()->rowCount(), 1);
    QCOMPARE(shown()->index(0, 0).data().toString(), QStringLiteral("Canceled user"));
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 0);
    QVERIFY(!child<QToolButton>("pushKillReport")->isVisibleTo(page()));
}

void TestReportPage::mapReportTitle()
{
    choose(13);
    refresh();
    deliver("Report_13", segments({1, 2}));
    QTRY_VERIFY_WITH_TIMEOUT(!child<QToolButton>("pushKillReport")->isVisibleTo(page()), 10000);
    QCOMPARE(child<QLabel>("titleReport")->text(), QStringLiteral("Parking Report"));
    choose(7);
    child<QToolButton>("pushRefresh")->click();
    QVERIFY2(prompter.asked.isEmpty(), qPrintable(prompter.asked.join(QLatin1Char('\n'))));
    QVERIFY(child<QWidget>("wdtTitle")->isVisibleTo(page()));
    QCOMPARE(child<QLabel>("titleReport")->text(), QStringLiteral("Map"));
    QTRY_VERIFY2_WITH_TIMEOUT(reportPaneFault(page()).isEmpty(), qPrintable(reportPaneFault(page())), 5000);
}

QTEST_MAIN(TestReportPage)
#include "tst_report_page.moc"

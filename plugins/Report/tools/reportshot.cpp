// Pictures of the report page for a reviewer, end to end: the server side on a database filled by
// the report generator, the client host offscreen with Linkgate, the report plug-in and the map
// (plugins/Report/testing/e2erig.h). Per report and form it presses refresh, waits for the page to
// go idle and writes the page as DIR/report<N>[-<form>].png; a report that is refused or gets no
// answer is written as it stands and named on the error output. Each picture's page is checked:
// the upper pane as high as its form needs and above the result, the title bar above the table;
// a fault is named and fails the run. --check (the test run) also fails on a report without its
// answer. REPORTSHOT_LANGUAGE=ru pictures the Russian page. Needs the test database
// (TESSIL_TEST_PG*, scripts/reportshot starts a private cluster).
//   report_reportshot [--check] DIR [REPORT...]     (default: every report the page offers)

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>
#include <cstdio>
#include <functional>

#include "plugins/Report/forms/wdtreport21class.h"
#include "plugins/Report/testing/e2erig.h"
#include "plugins/Report/testing/panecheck.h"

namespace {

struct Shot
{
    int report = 0;
    QString form;                     // picture name suffix; empty for the report's only form
    std::function<void(QWidget*)> set; // the form's setting on the page
    QList<QByteArray> answers;        // commands the page waits for
    bool oneObject = false;           // the first generated object alone
    uint from = ReportE2ERig::kT0;
    uint to = ReportE2ERig::kT0 + 86400;
};

template <typename T> void set(QWidget* page, const char* name, bool on)
{
    if (auto* w = page->findChild<T*>(QString::fromLatin1(name)))
        w->setChecked(on);
    else
        fprintf(stderr, "reportshot: no %s on the page\n", name);
}

QList<Shot> shots()
{
    QList<Shot> list;
    auto add = [&](int report, const QString& form = QString(), std::function<void(QWidget*)> setForm = nullptr) {
        Shot s;
        s.report = report;
        s.form = form;
        s.set = std::move(setForm);
        s.answers = {"Report_" + QByteArray::number(report)};
        if (report == 7)
            s.answers.clear(); // the map picture is made on the page: no server answer
        else if (report == 16)
            s.answers = {"Get_history4report"};
        else if (report == 31)
            s.answers << "Get_history4report";
        else if (report == 33)
            s.answers << "Get_history4report_verbose";
        list << s;
        return &list.last();
    };
    add(1, QString(), [](QWidget* p) {
        for (int i = 1; i <= 25; ++i)
            set<QCheckBox>(p, qPrintable(QStringLiteral("checkBox_%1").arg(i)), true);
    });
    for (int r : {2, 3})
        add(r);
    const char* const kinds[] = {"radioSpeed", "radioSensor", "radioDisconnect", "radioSystemMess", "radioFormolizeMess"};
    const char* const kindNames[] = {"speeding", "sensors", "breaks", "log", "formalized"};
    for (int k = 0; k < 5; ++k)
        add(4, QString::fromLatin1(kindNames[k]), [name = kinds[k]](QWidget* p) { set<QRadioButton>(p, name, true); });
    for (int r : {5, 6, 7, 8})
        add(r);
    add(9, QStringLiteral("chart"), [](QWidget* p) { set<QCheckBox>(p, "showPlot", true); });
    add(9, QStringLiteral("table"), [](QWidget* p) { set<QCheckBox>(p, "showPlot", false); });
    add(12);
    add(13, QStringLiteral("short"), [](QWidget* p) { set<QCheckBox>(p, "isShort", true); });
    add(13, QStringLiteral("long"), [](QWidget* p) { set<QCheckBox>(p, "isShort", false); });
    // A period before the generator's first record: the no-data form.
    Shot* empty = add(13, QStringLiteral("no-data"), [](QWidget* p) { set<QCheckBox>(p, "isShort", true); });
    empty->from = ReportE2ERig::kT0 - 3 * 86400;
    empty->to = ReportE2ERig::kT0 - 2 * 86400;
    for (int r : {16, 17, 18, 19, 20})
        add(r);
    // The accident place as a map click would leave it: on the first object's way at 05:00.
    add(21, QString(), [](QWidget* p) {
        if (auto* form = static_cast<wdtreport21class*>(p->findChild<QWidget*>(QStringLiteral("wdtreport21class")))) {
            form->x = 300100000;
            form->y = 511977200; // 5 driving hours of 240 records of 9 981 units north
        }
    });
    for (int r : {23, 24, 25, 26})
        add(r);
    add(27, QStringLiteral("statistics"), [](QWidget* p) { set<QCheckBox>(p, "checkBox", true); });
    add(27, QStringLiteral("plain"), [](QWidget* p) { set<QCheckBox>(p, "checkBox", false); });
    add(28);
    // One object's sensors, every box ticked but the distance ones.
    add(29, QString(), [](QWidget* p) {
        if (QWidget* form = p->findChild<QWidget*>(QStringLiteral("WdtReport29Class")))
            for (QCheckBox* box : form->findChildren<QCheckBox*>())
                box->setChecked(!box->objectName().startsWith(QLatin1String("cbDistance")));
    })->oneObject = true;
    for (int r : {30, 31, 32, 33})
        add(r);
    return list;
}

QString fileOf(const QString& dir, const Shot& s)
{
    return QStringLiteral("%1/report%2%3.png").arg(dir).arg(s.report).arg(s.form.isEmpty() ? QString() : QLatin1Char('-') + s.form);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool strict = !args.isEmpty() && args.first() == QLatin1String("--check");
    if (strict)
        args.removeFirst();
    if (args.isEmpty()) {
        fprintf(stderr, "usage: report_reportshot [--check] DIR [REPORT...]\n");
        return 2;
    }
    const QString dir = args.takeFirst();
    QList<int> only;
    for (const QString& a : qAsConst(args))
        only << a.toInt();
    if (!QDir().mkpath(dir)) {
        fprintf(stderr, "reportshot: %s cannot be made\n", qPrintable(dir));
        return 1;
    }

    ReportE2ERig rig;
    rig.objects = 2;
    rig.days = 2;
    rig.plugins << QStringLiteral(LINKGATE_PLUGIN) << QStringLiteral(REPORT_PLUGIN) << QStringLiteral(LUMO_PLUGIN);
    rig.language = qEnvironmentVariable("REPORTSHOT_LANGUAGE");
    rig.translations = QStringLiteral(REPORT_QM_DIR);
    // Reports 16, 31 and 33 need a route rule and the route choice.
    rig.addGateRule();
    if (!rig.start()) {
        fprintf(stderr, "reportshot: the end-to-end rig did not start: %s\n", qPrintable(rig.error));
        return 1;
    }
    QWidget* page = rig.page();
    page->resize(1400, 900);
    int failed = 0, written = 0, faults = 0;
    for (const Shot& s : shots()) {
        if (!only.isEmpty() && !only.contains(s.report))
            continue;
        const QString file = fileOf(dir, s);
        // Objects first: report 29's form offers the sensors of the object chosen on choosing.
        rig.select(s.oneObject ? rig.ids.mid(0, 1) : rig.ids, s.from, s.to);
        bool ok = rig.choose(s.report);
        if (ok && s.report == 16)
            ok = rig.chooseAllRoutes();
        if (ok) {
            // Report 30 asks for its column catalogue on choosing: its answer first.
            QTest::qWait(s.report == 30 ? 1500 : 50);
            if (s.set)
                s.set(page);
            ok = rig.refresh(s.answers, 60000);
        }
        if (!ok) {
            ++failed;
            fprintf(stderr, "reportshot: %s: %s\n", qPrintable(QFileInfo(file).fileName()), qPrintable(rig.error));
        }
        // The page's layout settles through queued events: judged and pictured once nothing
        // moves any more, so the picture is the layout the check passed.
        QString fault = waitForReportPaneSettled(page, 10000) ? QString() : QStringLiteral("still moving after 10 s; ");
        fault += reportPaneFault(page);
        if (!fault.isEmpty()) {
            ++faults;
            fprintf(stderr, "reportshot: %s: layout: %s\n", qPrintable(QFileInfo(file).fileName()), qPrintable(fault));
        }
        if (page->grab().save(file))
            ++written;
        else
            fprintf(stderr, "reportshot: %s not written\n", qPrintable(file));
        rig.prompter.asked.clear();
    }
    printf("reportshot: %d pictures in %s, %d reports without their answer, %d with a layout fault\n", written,
           qPrintable(dir), failed, faults);
    return written > 0 && faults == 0 && (!strict || failed == 0) ? 0 : 1;
}

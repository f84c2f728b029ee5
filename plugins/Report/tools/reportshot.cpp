// A picture of the report page for a reviewer: a parking report (stand-in body of report 13)
// with its two-level header ("Period" over begin and end) above a chart of two curves.
//   report_reportshot FILE.png
#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTableView>
#include <cstdio>

#include "plugins/Report/qveltreport.h"
#include "plugins/Report/testing/standinbody13.h"
#include "plugins/Report/views/kvtableview.h"
#include "plugins/Report/views/plot.h"

#include <cmath>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: report_reportshot FILE.png\n");
        return 2;
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Settings"));
    QSettings(dir.filePath(QStringLiteral("Settings/Report.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ResolveSettings/ResolvedReports"), QStringLiteral("13,1,2,9,25"));
    QVeltReport::setApplicationDir(dir.path());
    QVeltReport report;
    QWidget* page = report.CentralTab();
    page->resize(1100, 1000);
    page->show();

    // Two objects; stops of 5 minutes every 40 minutes from 1 June 2014 06:00 UTC.
    QList<QList<Segment>> segments;
    for (int o = 0; o < 2; ++o) {
        QList<Segment> list;
        for (int i = 0; i < 12; ++i) {
            Segment s;
            s.begin = 1401602400 + i * 2400 + o * 600;
            s.end = s.begin + 300 + 60 * (i % 4);
            s.duration = s.end - s.begin;
            s.value = 0.25 * (i % 5);
            s.kind = 0;
            list << s;
        }
        segments << list;
    }
    QByteArray command("Report_13"), data = StandInBody13::answer({101, 102}, segments);
    report.AnswerFromServer(command, data);

    // The chart below the table: speed and fuel level over the same hours.
    Plot* plot = report.chart();
    QVector<double> x, speed, fuel;
    for (int i = 0; i <= 96; ++i) {
        x << 1401602400 + i * 300;
        speed << 40 + 30 * std::sin(i / 6.0);
        fuel << 180 - i * 0.9 + (i > 60 ? 60 : 0);
    }
    plot->clear();
    plot->addCurveOnLeftPlot(101, x, speed, QStringLiteral("Speed, km/h"), Qt::blue, QwtPlotCurve::Lines, 2.2);
    plot->addCurveOnRightPlot(101, x, fuel, QStringLiteral("Fuel, l"), Qt::darkGreen, QwtPlotCurve::Lines, 2.2);
    plot->setRightVisible(true);
    plot->setMinimumHeight(380);
    plot->show();
    plot->replot(101);
    report.tableView()->setMinimumHeight(260);
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    if (!page->grab().save(QString::fromLocal8Bit(argv[1]))) {
        fprintf(stderr, "report_reportshot: %s not written\n", argv[1]);
        return 1;
    }
    return 0;
}

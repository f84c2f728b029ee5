/*
 * Builds the plug-in's page in code: a vertical splitter with the controls above and the result
 * area below, and under it a row with the export tools and the progress bar. The widgets belong to
 * the page through Qt's parent chain, while this object keeps plain pointers to them. setupUi
 * connects no signals, and its pointers are usable once it has run. QVeltReport works on these
 * fields directly and relies on the upper pane being the splitter's first widget.
 */
#include "plugins/Report/qveltreportpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// The icon is a resource path.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& tip, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setIcon(QIcon(QString::fromLatin1(icon)));
    return b;
}
} // namespace

void QVeltReportPage::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("QVeltReport"));
    page->setWindowTitle(QStringLiteral("QVeltReport"));
    auto* grid = new QGridLayout(page);

    splitter = new QSplitter(Qt::Vertical, page);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Stops the user from dragging either pane down to nothing.
    splitter->setChildrenCollapsible(false);

    // Upper pane: selector row, parameter forms, title bar.
    auto* upper = new QWidget(splitter);
    auto* upperBox = new QVBoxLayout(upper);
    auto* row = new QHBoxLayout;
    wdtUpToolBar = new QWidget(upper);
    wdtUpToolBar->setObjectName(QStringLiteral("wdtUpToolBar"));
    comboBox = new QComboBox(upper);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pushKillReport = toolButton(upper, "pushKillReport", tr("Cancel the report"),
                                ":/new/prefix1/icons/dialog-close.png");
    // A tool button shows its icon alone by default, so this text appears when the icon cannot be
    // loaded.
    pushKillReport->setText(QStringLiteral("..."));
    pushRefresh = toolButton(upper, "pushRefresh", tr("Refresh"), ":/new/prefix1/icons/view-refresh.png");
    row->addWidget(wdtUpToolBar);
    row->addWidget(comboBox);
    row->addWidget(pushKillReport);
    row->addWidget(pushRefresh);
    upperBox->addLayout(row);
    // Left empty here. Its place in the box puts whatever is added to it between the selector row
    // and the title bar.
    ReportLayout = new QVBoxLayout;
    ReportLayout->setObjectName(QStringLiteral("ReportLayout"));
    upperBox->addLayout(ReportLayout);

    // One container for the whole title row, so it can be shown or hidden in a single call, as
    // setTitle does.
    wdtTitle = new QWidget(upper);
    wdtTitle->setObjectName(QStringLiteral("wdtTitle"));
    auto* title = new QGridLayout(wdtTitle);
    titleReport = new QLabel(wdtTitle);
    titleReport->setObjectName(QStringLiteral("titleReport"));
    comboObjects = new QComboBox(wdtTitle);
    comboObjects->setObjectName(QStringLiteral("comboObjects"));
    comboObjects->setMinimumWidth(150);
    Daily = new QCheckBox(tr("Daily"), wdtTitle);
    Daily->setObjectName(QStringLiteral("Daily"));
    // While this is checked, objectChange shows the model of the chosen object; unchecked, it
    // shows the summary.
    Daily->setChecked(true);
    showPlot = new QCheckBox(tr("Show the chart"), wdtTitle);
    showPlot->setObjectName(QStringLiteral("showPlot"));
    showPlot->setChecked(true);
    selectColumnButton = new QPushButton(tr("Select columns"), wdtTitle);
    selectColumnButton->setObjectName(QStringLiteral("selectColumnButton"));
    title->addWidget(titleReport, 0, 0);
    title->addWidget(comboObjects, 0, 3);
    title->addWidget(Daily, 0, 4);
    title->addWidget(showPlot, 0, 5);
    // The empty column 7 takes all spare width, which pushes the column button to the right edge
    // and keeps the other controls together on the left.
    title->setColumnStretch(7, 1);
    title->addWidget(selectColumnButton, 0, 8);
    upperBox->addWidget(wdtTitle);

    // Lower pane: the result area.
    scrollArea = new QScrollArea(splitter);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // Lets the contents widget grow with the viewport; otherwise it would stay at its own size and
    // leave the rest of the area blank.
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents_2 = new QWidget;
    scrollAreaWidgetContents_2->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
    gridLayout_4 = new QGridLayout(scrollAreaWidgetContents_2);
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    // Called after the layout is set on the contents widget, as QScrollArea requires. The scroll
    // area takes ownership, which is why that widget was created without a parent.
    scrollArea->setWidget(scrollAreaWidgetContents_2);
    // Both panes already joined the splitter when they were created with it as parent; adding them
    // again moves each to the end and so fixes the order. fitPaneLater's work in spl_moved sizes
    // widget(0) as the control pane, so the upper pane must stay first.
    splitter->addWidget(upper);
    splitter->addWidget(scrollArea);
    grid->addWidget(splitter, 0, 0, 1, 2);

    wdtDownToolBar = new QWidget(page);
    wdtDownToolBar->setObjectName(QStringLiteral("wdtDownToolBar"));
    auto* down = new QHBoxLayout(wdtDownToolBar);
    pushToOdt = toolButton(wdtDownToolBar, "pushToOdt", tr("Export to odt"),
                           ":/new/prefix1/icons/export_doc.png");
    pushToOdt->setIconSize(QSize(24, 24));
    pushToXls = toolButton(wdtDownToolBar, "pushToXls", tr("Export to xls"),
                           ":/new/prefix1/icons/export_tab.png");
    pushToXls->setIconSize(QSize(24, 24));
    needNewDocument = new QCheckBox(tr("Into the current document"), wdtDownToolBar);
    needNewDocument->setObjectName(QStringLiteral("needNewDocument"));
    down->addWidget(pushToOdt);
    down->addWidget(pushToXls);
    down->addWidget(needNewDocument);
    exportProgress = new QProgressBar(wdtDownToolBar);
    exportProgress->setObjectName(QStringLiteral("exportProgress"));
    // Capped so that the export bar does not spread along the row; the spacer at the end takes the
    // spare width instead.
    exportProgress->setMaximumWidth(200);
    exportCancel = toolButton(wdtDownToolBar, "exportCancel", tr("Stop the export"), ":/new/prefix1/icons/dialog-close.png");
    down->addWidget(exportProgress);
    down->addWidget(exportCancel);
    down->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addWidget(wdtDownToolBar, 1, 0);

    progressBar = new QProgressBar(page);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // Matches setProgressValue, which bounds its percentage to 0 to 100. With this range %p equals
    // the value, so 40 reads as 40%. That method also replaces the format set here with one that
    // adds the step and count.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setFormat(QStringLiteral("%p%"));
    progressBar->setTextVisible(true);
    grid->addWidget(progressBar, 1, 1);
}

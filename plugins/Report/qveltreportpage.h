#pragma once

// The report page's form record: the controls of the page by their object names, laid out on the
// central widget (selector row, parameter forms, title bar; result area; export and progress bar).

#include <QCoreApplication>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QWidget;

class QVeltReportPage
{
    // The page's texts are translated in a context of their own.
    Q_DECLARE_TR_FUNCTIONS(QVeltReportPage)

public:
    // Builds the controls on `page` (which owns them).
    void setupUi(QWidget* page);

    QWidget* wdtUpToolBar = nullptr;
    QComboBox* comboBox = nullptr;
    QToolButton* pushKillReport = nullptr;
    QToolButton* pushRefresh = nullptr;
    QVBoxLayout* ReportLayout = nullptr;
    QWidget* wdtTitle = nullptr;
    QLabel* titleReport = nullptr;
    QComboBox* comboObjects = nullptr;
    QCheckBox* Daily = nullptr;
    QCheckBox* showPlot = nullptr;
    QPushButton* selectColumnButton = nullptr;
    QSplitter* splitter = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents_2 = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QWidget* wdtDownToolBar = nullptr;
    QToolButton* pushToOdt = nullptr;
    QToolButton* pushToXls = nullptr;
    QCheckBox* needNewDocument = nullptr;
    QProgressBar* exportProgress = nullptr; // an export's blocks, in the export bar
    QToolButton* exportCancel = nullptr;
    QProgressBar* progressBar = nullptr;
};

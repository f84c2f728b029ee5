#pragma once

// The plug-in's page in the host's settings window: map index, work-day begin, the reports the
// selector offers ("Settings/Report.ini"). The plug-in's slots read and write its fields.

#include <QMap>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTimeEdit;

class QVeltReportOptions : public QWidget
{
    Q_OBJECT
public:
    // One box per catalogue index of `titles` except the reports without a request page.
    explicit QVeltReportOptions(const QList<QString>& titles);

    // Catalogue indices that get no box: reports 10, 11, 14 and 15.
    static bool offered(int index) { return index != 9 && index != 10 && index != 13 && index != 14; }

    QSpinBox* mapIndex = nullptr;
    QTimeEdit* timeBegin = nullptr;
    QCheckBox* selectAll = nullptr;
    QMap<int, QCheckBox*> reports; // by catalogue index (report number - 1)
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;
};

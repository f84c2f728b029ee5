#pragma once

// The fast track player's selection panel: the period ("From", "To" with a shared calendar
// window), the checkable object tree with its search, the five buttons the player wires to its
// own slots, and a status line the player writes. The panel itself runs only the calendar and
// the search; its parts are public for the player to reach.

#include <QWidget>

class Calendar;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class TreeObjCheckable;

class WidgetObjsFromTo : public QWidget
{
    Q_OBJECT

public:
    // The argument is not used: the panel is made without a parent and the side pane takes it.
    explicit WidgetObjsFromTo(void* unused = nullptr);
    ~WidgetObjsFromTo() override;

    // The status text with no time limit; a hidden panel is shown with its search cleared, a
    // visible one raised.
    void showWithStatus(const QString& text);

    int calendarTarget = 0; // 0 none, 1 picking "From", 2 picking "To"
    Calendar* calendar = nullptr;
    QDateTimeEdit* editFrom = nullptr;
    QDateTimeEdit* editTo = nullptr;
    TreeObjCheckable* tree = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSaveInFile = nullptr;
    QPushButton* btnReadFromFile = nullptr;
    QPushButton* btnInReport = nullptr;
    QLabel* labelFind = nullptr;
    QToolButton* btnPrevious = nullptr;
    QToolButton* btnNext = nullptr;
    QToolButton* btnClear = nullptr;
    QLineEdit* editFind = nullptr;
    QStatusBar* statusBar = nullptr;
    QToolButton* btnDateFrom = nullptr;
    QToolButton* btnDateTo = nullptr;

public slots:
    void OnDateStart_clicked();
    void OnDateEnd_clicked();
    void onFinishedCalendar(int result);
    void OnSearchTree(QString text);
    void ClearFind();

private:
    QWidget* periodRow(const QString& label, QDateTimeEdit* edit, QToolButton* button);
    QWidget* searchRow();
    QWidget* buttonRow();
};

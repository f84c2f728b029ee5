#pragma once

// Two ready dialogs whose widgets the calling modules fill and read directly:
//   fdPassword: login name and password (checks and stores nothing);
//   DialogObjsFromTo: a period, a checkable object tree with search and a few optional choices.

#include <QDialog>
#include <QStatusBar>
#include <QString>

class QCheckBox;
class QDateTimeEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class Calendar;
class TreeObjCheckable;

class fdPassword : public QDialog
{
    Q_OBJECT
public:
    fdPassword();

    QLineEdit* lineEditLogin;
    QLineEdit* lineEditPassword; // masked
    QLabel* labelMessage;        // hidden until a caller has something to say
};

class DialogObjsFromTo : public QDialog
{
    Q_OBJECT
public:
    DialogObjsFromTo();

    QDateTimeEdit* dateTimeEditFrom;
    QDateTimeEdit* dateTimeEditTo;
    TreeObjCheckable* treeObjs;
    QRadioButton* radioOnlyPlayer;
    QRadioButton* radioOnlyReports;
    QRadioButton* radioPlayerWithReports;
    QCheckBox* checkRememberSelection;
    QCheckBox* checkViewLogs;
    QCheckBox* checkViewPackets;
    int calendarTarget = 0; // 0 none, 1 from, 2 to
    Calendar* calendar;
    QStatusBar statusBar; // adopted by the layout; destroyed before the dialog's children
    QLineEdit* lineEditFind;
    QToolButton* buttonPrevious;
    QToolButton* buttonNext;
    QToolButton* buttonClear;
    QLabel* labelFind;
    QHBoxLayout* layoutFind;

    // Shows `status`; an open dialog comes to the front, a hidden one opens with an empty search.
    void showWithStatus(QString status);

protected slots:
    void OnDateStart_clicked();
    void OnDateEnd_clicked();
    void onFinishedCalendar(int result);
    void onFinished(int);
    void OnSearchTree(QString text);
    void ClearFind();
};

#pragma once

// A small date-picking dialog with a today button; its owner reuses it and reads the chosen date
// from calendarWidget when the dialog finishes accepted.

#include <QDate>
#include <QDialog>
#include <QIcon>
#include <QPixmap>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QVBoxLayout;

class Calendar : public QDialog
{
    Q_OBJECT
public:
    explicit Calendar(QWidget* parent = nullptr);

    QCalendarWidget* calendarWidget;

    // Shows the dialog on `date`; an open dialog only changes its date and comes to the front.
    void showWithDate(QDate date);

private slots:
    void onToday(bool);

private:
    QVBoxLayout* layout;
    QLabel* labelToday;
    QPixmap todayPixmap;
    QIcon todayIcon;
    QPushButton* buttonToday;
};

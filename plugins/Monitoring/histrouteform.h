#pragma once

// The route-check history of the selected object, as the operative check server tells it; asked
// again 15 s after each answer while its tab is shown.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QWidget>

class QDataStream;

class HistoryRouteForm : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryRouteForm(QWidget* parent = nullptr);

    void setup(bool shown, int id, const QString& name);
    void readDetails(QDataStream& in);
    // How long a query may stay unanswered (30 s unless a test says otherwise).
    void setAnswerTimeout(int ms) { answerTimer.setInterval(ms); }
    // The query could not leave: the link to the server is down. Said at once, tried again later.
    void notSent();
    // Another user logged in: no object, no rows, no query under way or to come.
    void forget();

    QTimer refreshTimer;
    QPushButton queryButton;
    QCheckBox firstOnlyBox;
    QLabel nameLabel;
    QLabel waitLabel;
    QStandardItemModel model;
    QTableView table;
    bool busy = false;
    int objectId = -1;
    bool pendingSetup = false;
    bool pendingShown = false;
    int pendingObjectId = -1;
    QString pendingName;

signals:
    void makeQuery(int id);

public slots:
    void refresh();
    void onButQuery();
    void onFirstChange(int state);
    void onAnswerTimeout();

private:
    void setupInternal(bool shown, int id, const QString& name);
    void leaveWaiting();

    QTimer answerTimer;
};

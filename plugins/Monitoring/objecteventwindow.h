#pragma once

// The alarm and information windows: one row per event (call sign, time, text), a sound when a row
// arrives, ticks and "Accept". The alarm sound repeats every 4000 ms until the window closes.

#include <QDateTime>
#include <QString>
#include <QWidget>

#include "common/records.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSoundEffect;
class QStandardItemModel;
class QTableView;

// The window's sound. Every play and stop is announced by `requested`, so a headless client (and
// a test) sees what would have been heard even where no audio device exists.
class EventSound : public QObject
{
    Q_OBJECT
public:
    EventSound(const QString& file, QObject* parent);
    ~EventSound() override;
    void play();
    void stop();
    bool isPlaying() const;
    QString file() const { return path; }

signals:
    void requested(const QString& what); // "play" or "stop"

private:
    QString path;
    QSoundEffect* effect = nullptr;
};

class ObjectEventWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ObjectEventWindow(QWidget* parent = nullptr);
    ~ObjectEventWindow() override;

    void SetText(const QString& text, const QColor& colour);
    void SetEvent(const QString& callSign, const QDateTime& time, const QString& text);
    void SetEvent(const QString& callSign, const MobData& record, const QString& text);

    // Another user logged in: the events of the one before go.
    void forget();
    QStandardItemModel* eventModel() const { return model; }
    QTableView* eventTable() const { return eventsList; }
    EventSound* sound() const { return soundPlayer; }

signals:
    void eventAccepted(MobData record, QString callSign, QString text, quint32 time);
    void on_State_clicked_signal(quint32 id);

public slots:
    void on_AcceptButton_clicked();
    void on_CheckAll_stateChanged(int state);
    void on_Stated_clicted_slot(const QModelIndex& index);

protected:
    void insertRow(const QString& callSign, const QDateTime& time, const QString& text, const MobData* record);
    void fitColumns();

    QString soundFile;
    EventSound* soundPlayer = nullptr;
    QStandardItemModel* model = nullptr;
    QLabel* eventLabel = nullptr;
    QTableView* eventsList = nullptr;
    QCheckBox* checkAll = nullptr;
    QPushButton* acceptButton = nullptr;
};

class ObjectEventWindowA : public ObjectEventWindow
{
    Q_OBJECT
public:
    // appDir: where "/Sounds/" lies (default: the program's folder).
    explicit ObjectEventWindowA(const QString& appDir = QString(), QWidget* parent = nullptr);

    void SetEvent(const QString& callSign, const QDateTime& time, const QString& text);
    void SetEvent(const QString& callSign, const MobData& record, const QString& text);

    static constexpr int RepeatMs = 4000;
    bool isRepeating() const { return repeatTimerId != 0; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startSound();
    int repeatTimerId = 0;
};

class ObjectEventWindowI : public ObjectEventWindow
{
    Q_OBJECT
public:
    explicit ObjectEventWindowI(const QString& appDir = QString(), QWidget* parent = nullptr);

    void SetEvent(const QString& callSign, const QDateTime& time, const QString& text);
    void SetEvent(const QString& callSign, const MobData& record, const QString& text);
};

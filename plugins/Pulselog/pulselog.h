#pragma once

// The Pulselog client plug-in: the drivers' medical check book. One page split in two: the
// entry form (left) and the filter box above the journal table (right). Rows live on
// "Pulselog_Server1", which tells every logged-in book user "NewRow" after each addition; the
// splitter's layout is kept in the user's profile ("Pulselog_splitterSize"). A 1 s clock keeps
// the form's time current while "Use current time" is checked.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QTranslator>

#include "common/interfaces.h"
#include "plugins/Pulselog/pulselogwire.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QSplitter;
class QTableView;
class QTimer;

class Pulselog : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    explicit Pulselog(QObject* parent = nullptr);
    ~Pulselog() override;

    QString Name() override { return QStringLiteral("PulselogPlugin"); }
    QString Hint() override { return QStringLiteral("Pulselog"); }
    QWidget* CentralTab() override { return central; }
    using PluginInterface::CentralTab;
    void SetKernelInterface(KernelInterface* host) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    // The link lost or another user logged in: the journal and the vehicle list empty until the
    // new ones come.
    void SessionEnded(SessionEnd why) override;
    void MessageFromServer(QByteArray& identifier, QByteArray& data) override;
    QList<QByteArray>* GetListenInterfaces() override { return &listened; }
    void closeEvent(QCloseEvent* event) override;

    void GetRows(QDate from, QDate to, QString driver, QString vehicle, bool permittedOnly, bool refusedOnly);
    void CreateListVehicleModel(const QStandardItem* item);

    // Test seams.
    QStandardItemModel* journalModel() { return &journal; }
    QStandardItemModel* vehicleModel() { return &vehicles; }
    QSplitter* splitter() const { return split; }

public slots:
    void LoadProfile();
    void LoadObjects();
    void DateTimeTimeout();
    void UseCurrentDateTime(bool on);
    void UseFilter(bool on);
    void AddRow();
    void ClearForm();
    void ApplyFilter(bool unused);
    void ClearFilter(bool unused);

private:
    QWidget* buildForm();
    QWidget* buildJournal();
    void send(const QByteArray& receiver, const QByteArray& command, const QByteArray& data);
    void showRows(const QByteArray& data);

    KernelInterface* host = nullptr;
    QPointer<QWidget> central;
    QStandardItemModel journal;
    QStandardItemModel vehicles;
    QList<QByteArray> listened;
    QSplitter* split = nullptr;
    QLineEdit* driverField = nullptr;
    QComboBox* vehicleField = nullptr;
    QDateTimeEdit* timeField = nullptr;
    QCheckBox* currentTime = nullptr;
    QDoubleSpinBox* temperature = nullptr;
    QSpinBox* pulse = nullptr;
    QSpinBox* upper = nullptr;
    QSpinBox* lower = nullptr;
    QCheckBox* alcohol = nullptr;
    QCheckBox* drugs = nullptr;
    QCheckBox* permit = nullptr;
    QTimer* clock = nullptr;
    QGroupBox* filterBox = nullptr;
    QCheckBox* filterSwitch = nullptr;
    QLineEdit* driverPattern = nullptr;
    QLineEdit* vehiclePattern = nullptr;
    QCheckBox* permittedOnly = nullptr;
    QCheckBox* refusedOnly = nullptr;
    QDateEdit* periodStart = nullptr;
    QDateEdit* periodEnd = nullptr;
    QList<QWidget*> filterControls;
    // "GetRows" comes to every plug-in: only while a row request of ours is outstanding.
    int pendingRows = 0;
    QTranslator translator;
};

#pragma once

// The Gatelog client plug-in: the technical-control log book of vehicles leaving and entering
// the garage. One page: the entry form ("Add record"), the filter box and the journal table.
// Rows live on "Gatelog_Server1"; the responsible persons in the user's profile ("Profilekeep1",
// entry "Gatelog_users"). A 10 s timer keeps the form's time current.
// Files: gatelog.cpp (screen, object list, form slots), gatelog_journal.cpp (answers, table, row
// entry), gatelog_filter.cpp (filter requests, responsible menu, printing).

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QTranslator>

#include "common/interfaces.h"
#include "plugins/Gatelog/gatelogwire.h"

class QCheckBox;
class QComboBox;
class QCompleter;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class QTimer;

// Item roles of the journal table.
constexpr int JournalValueRole = Qt::UserRole + 10;
constexpr int JournalObjectIdRole = Qt::UserRole + 11;

class Gatelog : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
    Q_PROPERTY(int listAnswers READ listAnswerCount)
public:
    explicit Gatelog(QObject* parent = nullptr);
    ~Gatelog() override;

    QString Name() override { return QStringLiteral("GatelogPlugin"); }
    QString Hint() override { return QStringLiteral("Gatelog"); }
    QWidget* CentralTab() override { return central; }
    using PluginInterface::CentralTab;
    void SetKernelInterface(KernelInterface* host) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    // The link lost or another user logged in: the journal and the vehicle list empty until the
    // new ones come; the entry being written goes only with its user.
    void SessionEnded(SessionEnd why) override;

    void CreateListVehicleModel(const QStandardItem* item);

    // Test seams.
    QStandardItemModel* journalModel() { return &journal; }
    QStandardItemModel* vehicleModel() { return &vehicles; }
    QStandardItemModel* responsibleModel() { return responsible; }
    int listAnswerCount() const { return listAnswers; }
    int selectedObjectId() const { return selectedObject; }
    void setClock(QDateTime (*now)()) { clock = now; }
    // The responsible menu's choice: 1 "Save", 0 "Del".
    Q_INVOKABLE void saveResponsible(int action);

public slots:
    void AddNewRowSlot();
    void ClearSlot();
    void Load_profile();
    void LoadObjectsSignal();
    void ObjectSelectSlot(const QModelIndex& index);
    void UseCurrentDateTimeSlot(bool checked);
    void ContextMenuRequestedSlot(const QPoint& pos);
    void FilterOnSlot();
    void FilterOffSlot();
    void OnlyOneSlot(bool checked);
    void UpdateDateTimeSlot();
    void PrintSlot();
    void OnObjectClicket(const QModelIndex& index);

private:
    void buildForm(QWidget* box);
    void buildFilter(QWidget* box);
    void connectAll();
    void send(const QByteArray& receiver, const QByteArray& command, const QByteArray& data);
    QList<QStandardItem*> rowCells(quint32 date, const QString& object, quint32 objectId, int direction, quint32 fuel,
                                   quint32 mileage, bool nb, bool swe, bool slf, const QString& responsible) const;
    QString objectName(quint32 id) const;
    void takeList(const QByteArray& data);
    void takeArrival(const QByteArray& data);
    void takeProfileSaved(const QByteArray& data);
    QDateTime now() const { return clock(); }

    KernelInterface* host = nullptr;
    QMap<QString, QByteArray>* profile = nullptr;
    QPointer<QWidget> central;
    QStandardItemModel journal;
    QStandardItemModel* responsible = nullptr;
    QStandardItemModel vehicles;
    int selectedObject = 0;
    QTranslator translator;
    // Made once: a picture per cell made anew costs more than the rest of the row.
    QIcon yesIcon, noIcon, inIcon, outIcon;
    QTableView* table = nullptr;
    QLineEdit* objectField = nullptr;
    QCompleter* completer = nullptr;
    QComboBox* responsibleField = nullptr;
    QMenu* responsibleMenu = nullptr;
    QCheckBox* currentTime = nullptr;
    QDateTimeEdit* timeField = nullptr;
    QSpinBox* mileageField = nullptr;
    QSpinBox* fuelField = nullptr;
    QCheckBox* nbBox = nullptr;
    QCheckBox* sweBox = nullptr;
    QCheckBox* slfBox = nullptr;
    QComboBox* directionField = nullptr;
    QGroupBox* filterBox = nullptr;
    QGroupBox* manualBox = nullptr;
    QRadioButton* inGarage = nullptr;
    QRadioButton* inTrip = nullptr;
    QRadioButton* noNb = nullptr;
    QRadioButton* noSlf = nullptr;
    QRadioButton* manual = nullptr;
    QCheckBox* onlyOut = nullptr;
    QCheckBox* onlyIn = nullptr;
    QCheckBox* manualNb = nullptr;
    QCheckBox* manualSwe = nullptr;
    QCheckBox* manualSlf = nullptr;
    QLineEdit* nameField = nullptr;
    QDateTimeEdit* periodStart = nullptr;
    QDateTimeEdit* periodEnd = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* enterButton = nullptr;
    QPushButton* resetButton = nullptr;
    QTimer* refresh = nullptr;

    // Answers come to every plug-in when nobody asked under that name: only answers to our own
    // outstanding requests count.
    int pendingLists = 0;
    struct PendingInsert
    {
        qint32 row;
        quint32 objectId;
        int generation;
    };
    QList<PendingInsert> pendingInserts;
    int listGeneration = 0; // list answers taken so far: an insert's row number holds until the next
    int listAnswers = 0;
    bool profileArrived = false;
    QDateTime (*clock)() = &QDateTime::currentDateTime;
};

#pragma once

// The update archive editor: lists the archives of the update archive store (one row per file,
// coloured by processor, a green ball for the revision the server side runs), filters them, adds
// an archive from this machine, deletes one, and starts or stops the supervisor's timed update of
// the server side. Every change is one command at the moment of the action; nothing waits to be
// saved. Archive names are checked only to colour, order and filter them.

#include <QByteArray>
#include <QModelIndex>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class QTimer;

#include "admin/AdminVELTUpdater/setupbase.h"

class QDialog;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStandardItem;
class QTableView;

namespace VeltUpdaterAdmin {

class SetupUFiles : public SetupBase
{
    Q_OBJECT
public:
    // An addition travels whole in one frame of at most 100,000,000 bytes (the gateway and the
    // store take that for an addition only); the name and the framing need some room.
    static constexpr qint64 maxArchiveBytes = 99000000;

    SetupUFiles(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
    ~SetupUFiles() override;

    void makeTitle(QByteArray& serverName) override;
    void notDelivered(const QByteArray& server, const QByteArray& command) override;
    // Additions awaiting their answers got none: said so (the archives stay where they were picked).
    void linkEnded() override;
    bool workingAnswer(QByteArray& first, QByteArray& command, QDataStream& data) override;
    void saveCerties() override {}
    void reload() override;
    void delRowModel() override;

    // The list order: valid names with "x86_64", then "i686", then "win32" (case ignored), then
    // every other name, each group in the order given.
    static QStringList orderNames(const QStringList& names);
    // Whether a row of that name shows under the filter entry (index of count entries, its text).
    static bool shownUnder(const QString& name, int entry, int entries, const QString& entryText);
    static QByteArray startTimerData(const QString& revision, qint32 delay, const QString& message);
    static QByteArray deleteData(qint32 row, const QString& name);
    // madeOn: the version of the archive of that name the list showed (empty: none); null when
    // the store sends no versions.
    static QByteArray additionData(const QString& name, const QByteArray& content, const QByteArray& madeOn = QByteArray());
    // How long an addition may go without an answer before the editor says so.
    static const int additionAnswerMs = 30000;
    // Tests: a shorter wait than that (the text still names additionAnswerMs).
    void setAdditionWaitMs(int ms);

    QLineEdit* revisionField() const { return leRevision; }
    QSpinBox* delayField() const { return sbDelay; }
    QLabel* serverVersionLabel() const { return lbVersion; }
    QLabel* lastRunLabel() const { return lbLastRun; }
    QAction* actionStartUpdate() const { return aStartUpdate; }
    QAction* actionStopUpdate() const { return aStopUpdate; }

public slots:
    void GetUFiles();
    void loadList();
    void cbBox_currentIndexChanged(int index);
    void tvCommon_Clicked(const QModelIndex& index);
    void aAddObj_Clicked();
    void aDelObj_Clicked();
    void aStartUpdate_Clicked();
    void aStopUpdate_Clicked();

public:
    void modelLoadList(QDataStream& data);
    bool isExistModelValue(QTableView* view, const QString& name) const;
    QModelIndex Get_Model_Index_SelectionTableView(QTableView* view) const;

    // An archive's size and time of change as the list shows them ("4.2 MB", local time).
    static QString sizeText(qint64 bytes);
    static QString changedText(const QDateTime& changed);

    // How the updater's last run ended, as the store lists it after the sizes.
    struct LastRun
    {
        QString revision;
        QString outcome; // "installed", "switched back", "refused", "unreadable", "failed", "nothing"
        QString running; // "yes", "no", empty: not started by that run
        QDateTime time;
        QString detail;
    };
    // In words a site administrator reads at a glance; empty when no run noted anything.
    static QString lastRunText(const LastRun& run);

private:
    // Why the store did not do an addition or a deletion, after its first field; empty when done.
    void tellRefusal(const QByteArray& command, QDataStream& data);

    // The version of each archive of the last list; a store that sends none leaves it empty.
    QHash<QString, QByteArray> listedVersions;
    bool listHasVersions = false;

    struct ArchiveDetails
    {
        qint64 size = -1;
        QDateTime changed;
    };
    // The sizes and times a store sends after the revision; none from a store that sends none.
    static QHash<QString, ArchiveDetails> readDetails(QDataStream& data, int names);
    // False when the request did not leave (no link): no answer will come.
    bool send(const QByteArray& command, const QByteArray& data);
    // An addition answered or not delivered: the oldest one awaited is done.
    void additionAnswered();
    QStandardItem* rowItem(const QString& name, const QString& serverVersion) const;
    // The message dialog of a timed update; its text field is named "message".
    QDialog* startUpdateDialog(int delay) const;

    QLabel* lbVersion = nullptr;
    QLabel* lbLastRun = nullptr;
    QLineEdit* leRevision = nullptr;
    QSpinBox* sbDelay = nullptr;
    QAction* aStartUpdate = nullptr;
    QAction* aStopUpdate = nullptr;
    // Running while additions await their answers; their archives, oldest first, and how many
    // of those already said unanswered may still be answered (answers come in order).
    QTimer* additionWait = nullptr;
    QStringList additionsOut;
    int additionsLate = 0;
};

} // namespace VeltUpdaterAdmin

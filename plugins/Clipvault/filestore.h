#pragma once

// The Clipvault plug-in: a repository of on-board recordings per object on this machine
// ("FileStore.ini" [Main] RepositPath, index "repositinfo.txt"), loaded from a folder named by its
// id file, listed under the objects for a chosen period beside the file server's ("Filekeep1")
// files, and opened with a viewer per suffix ([ViewerBySuffix]) started detached, without a shell.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "common/interfaces.h"
#include "common/privatefolder.h"
#include "plugins/Clipvault/clipvaultindex.h"
#include "plugins/Clipvault/clipvaultrequests.h"

class DialogObjsFromTo;
class QAction;
class QDir;
class QSettings;
class QStandardItem;
class QStandardItemModel;
class QMegaTreeView;
class QTranslator;

class FileStore : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    FileStore();
    ~FileStore() override;
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    QString Name() override { return QStringLiteral("ClipvaultPlugin"); }
    QString Hint() override { return QStringLiteral("ClipvaultHint"); }
    // The listing is of the user's objects: another user at this client sees none of it, and
    // answers to the last user's requests find nothing waiting; a lost link drops it too.
    void SessionEnded(SessionEnd why) override;
    QIcon Icon() override { return QIcon(); }
    QWidget* PluginsTab() override { return tab; }
    QList<QAction*>* ListActions() override { return &actions; }
    void SetKernelInterface(KernelInterface* k) override { kernel = k; }
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;

    bool checkExist(const QString& path);
    bool readRepositInfo();

    // Duration of a media file in whole seconds as the repository records it: total ms / 1000 + 1;
    // 1 when the media does not load within `limitMs`.
    static quint32 measureDuration(const QString& path, int limitMs = 15000);
    // A suffix a viewer may be started for: 1 to 16 letters or digits.
    static bool isViewerSuffix(const QString& suffix);

    // Test seams.
    Q_INVOKABLE QStandardItemModel* resultModel() const { return model; }
    Q_INVOKABLE DialogObjsFromTo* selectionDialog() const { return dialog; }
    Q_INVOKABLE QAction* loadAction() const { return loadAct; }
    Q_INVOKABLE QAction* showAction() const { return showAct; }
    Q_INVOKABLE QString repositoryPath() const;
    Q_INVOKABLE QString fetchFolder() const;
    Q_INVOKABLE void setUploadLimit(qint64 bytes) { uploadLimit = bytes; }

public slots:
    void load();
    void getParam();
    void read();
    void view(const QModelIndex& index);
    void showFile(QString path, QString suffix);

private:
    void setBusy(bool busy);
    bool copyInto(const QString& source, const QString& target);
    bool readObjectId(const QString& folder, qint32* id);
    void indexLoaded(const QStringList& paths, qint32 objectId);
    // `start` as found (the index keeps it to the second).
    bool sendFile(qint32 objectId, const ItemReposit& item, const QDateTime& start, QStringList* tooBig);
    void buildRows();
    QStandardItem* copyItem(QStandardItem* item);
    bool readOneObj(QStandardItem* item, unsigned int objectId);
    void appendFileRow(QStandardItem* parent, const QString& c0, const QString& c1, const QString& c2,
                       const QString& c3);
    void sendCommand(const QByteArray& command, const QByteArray& data);
    void takeFileList(const QByteArray& data);
    void takeFile(const QByteArray& data);
    void warn(const QString& title, const QString& text);
    // The recordings fetched for viewing are the user's: they leave the desk account's temporary
    // folder with his session and with the plug-in. Only the files written here: the folder is
    // shared with other plug-ins.
    void removeFetched();

    KernelInterface* kernel = nullptr;
    QList<QAction*> actions;
    QWidget* tab = nullptr;
    QStandardItemModel* model = nullptr;
    QMegaTreeView* tree = nullptr;
    DialogObjsFromTo* dialog = nullptr;
    QList<int> selected;
    QSettings* settings = nullptr;
    QString idFileName;
    QString repository;
    QList<ItemReposit> entries;
    // Index lines that do not parse, written back as they were.
    QList<QByteArray> unreadable;
    ClipvaultServerFiles server;
    bool saveToServer = true;
    bool readFromServer = true;
    QTranslator* translator = nullptr;
    QAction* loadAct = nullptr;
    QAction* showAct = nullptr;
    bool busy = false;
    qint64 uploadLimit = ClipvaultRequests::MaxUploadBytes;
    // Answers count only for requests still out: one listing, the fetched names.
    bool listPending = false;
    QSet<QString> fetchPending;
    PrivateFolder::SessionFiles fetched{PrivateFolder::userTempPath(QStringLiteral("Quorbalin"))};
    // Built per listing: entries and server files by object id.
    QHash<int, QList<int>> entriesByObject;
    QHash<int, QList<qint32>> serverByObject;
};

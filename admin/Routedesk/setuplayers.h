#pragma once

// The layer editor of an operative check server: its tree of layers (four fixed roots, sub-layers
// under them) added, renamed in place and deleted, each change sent at once ("Fix_layer"); no
// save step.
//
// One "Fix_layer" is out at a time, the others wait in order, so that every create gets its own
// answer with the new id. A new layer goes to the server when its name is first edited, as a
// create under its parent's id; a second new layer edited meanwhile waits for the first one's id,
// and a layer renamed while its create is out is renamed once the id is known. A layer without id
// is removed locally when not yet sent and cannot be deleted while its create is out; nothing is
// added under a layer without id. A create that fails is reported and the tree reloaded. A request
// that does not get to the server is reported and ends its turn; its edit stays as not stored.

#include <QList>

#include "admin/framework/setupbase.h"

class QStandardItem;

class SetupLayers : public SetupBase
{
    Q_OBJECT
public:
    SetupLayers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& name) override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void saveProperties() override {}
    void reload() override;

    // Test seams.
    QStandardItemModel* layers() const { return modelObjects; }
    QTreeView* view() const { return viewObjects; }
    QStandardItem* pendingLayer() const { return pendingNew; }
    int queuedRequests() const { return queue.size(); }

public slots:
    void onItemChanged(QStandardItem* item);
    void onReload();
    void onAddChild();
    void onDelete();

private:
    struct FixRequest
    {
        QByteArray payload;
        QStandardItem* created = nullptr; // the new layer whose id the answer carries
        QStandardItem* renamed = nullptr; // the layer whose name it stores
        bool reloadAfter = false;         // a delete: the tree comes back from the server
        QString name;                     // the name a rename sends
    };

    void clearTree();
    void enqueue(const FixRequest& request);
    void sendNext();
    void sendCreate(QStandardItem* item);
    void sendRename(QStandardItem* item);
    // why: the reason a rename was not stored (empty when it was, or from an older server).
    void fixAnswered(qint32 value, const QString& why = QString());
    // The request out did not get to the server: its turn ends, its layer shows as not stored.
    void fixNotSent(const QString& text);
    void requestNotDelivered(const QByteArray& command) override;
    // The first new layer whose name was edited while another create was out.
    QStandardItem* firstWaiting(QStandardItem* parent) const;
    void tell(const QString& text);

    QAction* actAddChild = nullptr;
    QStandardItem* pendingNew = nullptr;
    QList<FixRequest> queue; // the first one is out when fixOut
    bool fixOut = false;
    bool filling = false;
};

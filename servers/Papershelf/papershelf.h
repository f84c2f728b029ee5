#pragma once

// The document server (bus name "Papershelf1"): serves stored documents out of the database
// ("GetDocumentsInfo", "GetDocument") and the document tree a user may open ("Get_docs_tree").
// A user sees and opens only documents whose "Definition" a tree entry ("Docs") grants him with
// "Docs_permission"."Permission" 1; groups and links of the tree go to everyone.
//
// The database is Main/DatabaseName ("SAFR" unless the ini says otherwise); server, login and
// port come from group "Base". Bodies kept in files (type 2) are read only from inside
// Main/DocumentsFolder ("Documents" beside the program by default). An answer that would not fit
// one bus frame is not sent (logged). "QuitSignal" is taken from the supervisor (-1) only.

#include "bus/tserverplugin.h"
#include "common/records.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class Papershelf : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit Papershelf(QObject* parent = nullptr);

    // Reads the ini (the default one when path is empty) and opens the database under "Browser1".
    // Returns 1 when it opened, 0 otherwise.
    int LoadSettings(QString path);
    QSqlDatabase currentDatabase() const;

    // Descriptions of the documents userId may open, in the database's order.
    QList<DocumentInfo> GetDocumentInfo(int userId);
    // The body of document id: "Body" for type 1, the content of the file it names for type 2
    // (only inside the documents folder), empty otherwise.
    QByteArray GetDocument(unsigned id);

    static const char* const kModuleRevision;
    // Largest answer the server sends; the supervisor drops a server whose frame is longer.
    static constexpr qint64 kAnswerCeiling = 49000000;

    QString databaseName = QStringLiteral("SAFR");
    QString documentsFolder;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);

protected:
    virtual void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                            int id);
    virtual void quitProgram(int code);

private:
    void answer(const QByteArray& command, const QByteArray& data, int userId);
    void getDocument(const QByteArray& data, int userId);
    void getDocsTree(int userId);

    QString connectionName;
};

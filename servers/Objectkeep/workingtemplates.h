#pragma once

// Object templates: named sets of card properties, sensors and device commands from which an
// administrator creates an object in one step, and which can be copied into new templates.
//
// Two tables of one layout: "Templates" (kept by the commands here) and "TemplatesFirm" (installed
// by the device input points, read only). A template id on the wire is signed: positive for a
// template of "Templates", negative for the negated number of a firm template; 0 names none.
// Rows: 't' header (title in "Description"), 'p' card property, 's' sensor, 'c' command, 'd'
// command parameter (owned by the command row's "Id"); "SpecificData" holds the rest of the
// record as a version 11 stream.
//
// One instance serves one command. Every command that writes runs as one transaction: on any
// failure nothing is left behind ("Copy_template_v2" and "Create_obj_by_template_v2" answer 2).
// Writes into, copies of and objects from a template that has no header row are refused.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

#include "common/records.h"

namespace Okdb {
class Transaction;
}
class QSqlQuery;

class WorkingTemplates
{
public:
    WorkingTemplates(QDataStream& request, QDataStream& answer, const QSqlDatabase& db);
    ~WorkingTemplates();

    // Whether command is one of the template commands, and all of them.
    static bool isCommand(const QByteArray& command);
    static QList<QByteArray> commandNames();
    // Runs a template command. False for any other command, and for a request too short for its
    // command (then nothing is changed and nothing should be answered).
    bool adminCommand(QByteArray& command, int userId);

    // The object created by the command ("Create_obj_by_template_v2"), 0 when none.
    int newId = 0;
    // The template the command stored rows, a title or a deletion of, 0 when none.
    int savedTemplate = 0;

    typedef std::function<void(int)> NumberSink;
    typedef std::function<bool(const CardsProperty&)> CardSink;
    typedef std::function<bool(const SensorInfoX&)> SensorSink;
    typedef std::function<bool(const CmdDesc&)> CommandSink;
    typedef std::function<bool(const ParamDesc&)> ParamSink;

    // Readers of one template (signed id). The number sink, when given, gets the template number
    // (never negative) and then the number of records (-1 when the card or sensor query failed).
    // A record sink returns false to stop the reading. Each returns false when a query failed or a
    // sink stopped it. The card leaves out the properties "name", "subdivision" and "modem".
    bool readCard(int id, const NumberSink& numberSink, const CardSink& cardSink);
    bool readSensors(int id, const NumberSink& numberSink, const SensorSink& sensorSink);
    // Commands in "Id" order, each followed by its parameters; nothing at all when the query failed.
    bool readControls(int id, const NumberSink& numberSink, const CommandSink& commandSink,
                      const ParamSink& parameterSink);

    // 0 the values may make a new object, 1 "name" or "modem" is empty or absent, 2 the check
    // failed, 3 another object has the same "subdivision" and "modem".
    int checkCardsProps(const QMap<QString, QString>& props);

private:
    // The template list as "Get_template_list_v2" answers it (no version); ok false when unread.
    QByteArray listRows(bool* ok);
    void getList();
    // Creates (0), renames (the number, the title, the list's version) or deletes (minus the
    // number) a template; answered like a rows save.
    bool fixDesc();
    bool getCard();
    bool rewriteCard();
    bool getSensors();
    bool rewriteSensors();
    bool getControls();
    bool rewriteControls();
    // A "Save_template_*" request: the template id, then the count that readAll reads the records
    // by. Then one delete-then-insert of the template's rows: the deletes, then writeAll, in one
    // transaction that is committed only when every step succeeded. False when the request is
    // malformed; a firm template is left as it is.
    // Editors that know versions send after the records the version of the rows they loaded
    // (read: the reading whose answer it digests); a save for a template that is gone, or made on
    // rows changed since, stores nothing. Answered with the id and why nothing was stored (empty
    // when stored), then, when stored, the version now stored.
    typedef void (WorkingTemplates::*Reading)(QDataStream& out, int id);
    bool rewriteTemplateRows(const QString& what, const QStringList& deletes, Reading read,
                             const std::function<bool(qint32)>& readAll, const std::function<bool()>& writeAll);
    void answerSave(qint32 id, const QString& why, const QByteArray& version = QByteArray());
    // The same for records of one kind, each written by write.
    template <typename Row>
    bool rewriteRecords(const QString& what, const QString& deleteRows, int minRowBytes,
                        bool (WorkingTemplates::*write)(const Row&), Reading read);
    // The reading answers of one template (signed id), and the version of one: a digest of it.
    void writeCard(QDataStream& out, int id);
    void writeSensors(QDataStream& out, int id);
    void writeControls(QDataStream& out, int id);
    QByteArray rowsVersion(Reading read, int id);
    // A reading request: the template id, then read answers for it. False when the id is missing.
    bool answerTemplate(const std::function<void(int)>& read);
    bool createObject();
    bool copyTemplate();

    // Template rows, owned by iIdObj4write (parameters by iIdCmd4write).
    bool writeCardsProp(const CardsProperty& p);
    bool writeSensor(const SensorInfoX& s);
    bool writeCmd(const CmdDesc& c);
    bool writeParam(const ParamDesc& p);
    // Object rows, for the object iIdObj4write.
    bool writeCardsProp2Obj(const CardsProperty& p);
    bool writeSensor2Obj(const SensorInfoX& s);
    bool writeCmd2Obj(const CmdDesc& c);
    bool writeParam2Obj(const ParamDesc& p);

    bool readTemplateId(qint32* id);
    // Whether template id (signed) has its header row; inside a transaction a template of
    // "Templates" stays locked to the commit.
    bool templateExists(int id);
    // Runs a statement inside the open transaction, or on its own when there is none.
    QSqlQuery* query(const QString& sql, const QVariantList& binds, const QString& what);

    QDataStream& pin;
    QDataStream& pout;
    QSqlDatabase pcurrentDB;
    int iIdObj4write = 0;
    int iIdCmd4write = 0;
    Okdb::Transaction* tx = nullptr;
    std::unique_ptr<QSqlQuery> single;
};

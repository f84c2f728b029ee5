#pragma once

// Device template bootstrap for receivers whose device family keeps its template and example
// controls in child tables of its own: "TemplatesFirm-<family>" (inheriting "TemplatesFirm")
// and "ExampleControls-<family>" (inheriting "ExampleControls"). Run once at start; a database
// that holds the rows already gets nothing new.

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// A device command offered by the family's template.
struct TemplateCommand
{
    QString name;                // "get_image"
    QString templateDescription; // the template's command row ("TemplatesFirm", class 'c')
    QString controlDescription;  // the command definition ("ExampleControls", owner -2)
    qint32 code = 2;             // first field of the command row's "SpecificData"
    int specificInt = 3;         // "SpecificInt" of the command definition
    bool inTemplate = true;      // a command row of the template
    bool inExamples = true;      // a definition and a link of the example device row
};

// A further row of the template (a sensor 's', the map picture 'p'), written after the commands.
struct TemplateRow
{
    QString cls;
    QString name;
    QString description;
    QByteArray specificData;
};

struct DeviceTemplate
{
    QString family;              // "GTx0": letters, digits and '_' only (it names two tables)
    QString templateDescription; // "Description" of the template row
    QByteArray serverName;       // the receiver's bus name, in the command row's "SpecificData"
    QList<TemplateCommand> commands;
    // "Name" of the template row and "Description" of the example device row; empty: the family.
    QString name;
    QList<TemplateRow> rows;
};

// Creates the two child tables when they are missing (a new template table also gets the
// template row, its command rows and its further rows), then the example device row and, per
// command, its definition and its link to the device row when they are missing. Every statement
// takes its values as bound parameters. The whole bootstrap is one transaction that first locks
// "TemplatesFirm", so that two receivers starting together neither take one owner number nor
// leave a half-made template: a failure is logged and undoes everything.
// Returns the example device row's "Id", or 0 when there is none.
int ensureDeviceTemplate(const QSqlDatabase& db, const DeviceTemplate& t, const std::function<void(const QString&)>& log);

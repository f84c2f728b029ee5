#pragma once

// One row of the command editors: a device command, its parameters in order and the hardware
// type of the example it came from (empty for a command read from an object). Readers of the
// two answers that carry such rows: an object's command list and the example commands.

#include "common/records.h"

#include <QList>
#include <QMetaType>
#include <QString>

class QDataStream;

struct ControlDesc
{
    CmdDesc cmd;
    QList<ParamDesc> params;
    QString hardware;

    // The command, then NumParams parameters; false when the stream ends first (the parameters
    // read whole are kept).
    bool read(QDataStream& in);
    // The command with NumParams set to the parameters held, then the parameters.
    void write(QDataStream& out) const;

    // "Description: value; ..." for the table's parameter column.
    static QString paramsText(const QList<ParamDesc>& params);

    // "Get_command_desc_v2" / "Get_template_controls_v2" answer: id, count, rows. Stops at the
    // stream's end; never reserves on the count.
    static QList<ControlDesc> readObjectList(QDataStream& in);
    // "Get_example_controls_v2" answer: R rows of a (hardware, command, parameter) join, then
    // groups of a command, its parameter list and the hardware text; each group takes its
    // parameter count (1 without parameters) off R. Stops at the stream's end.
    static QList<ControlDesc> readExamples(QDataStream& in);
};

Q_DECLARE_METATYPE(ControlDesc)

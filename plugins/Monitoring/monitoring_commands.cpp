// Monitoring: object commands. Asking the command list, the command window, the parameter
// dialog and sending a confirmed command.

#include "plugins/Monitoring/monitoring.h"

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "plugins/Monitoring/monitoring_p.h"

#include <QCheckBox>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace MonitoringDetail;

// Takes an operator's command from the choice of an object to the server, in steps joined by
// replies and clicks. askCommands requests the command list, onObjectCommands turns the reply into
// buttons, SomeButtonClicked requests the parameters, onCommandParams builds the editors, and
// formParamsAccepted collects the values, asks for confirmation and sends. Between the steps the
// state lives in the two windows: their object names carry ids and packed text, and the parameter
// dialog keeps parallel lists of names and editors.
formParamsDialog::formParamsDialog(QWidget* parent) : QDialog(parent) {}

void Monitoring::askCommands(int operation)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    v11(out) << qint32(GetObjectId(objectsTree->selectedIndex())) << qint32(operation);
    send("Watchserver1", "Get_object_command", data);
}

void Monitoring::ObjectManagement() { askCommands(2); }
void Monitoring::ObjectSetmode() { askCommands(3); }
void Monitoring::ObjectConfig() { askCommands(4); }

void Monitoring::onObjectCommands(const QByteArray& data)
{
    if (!commandWindow)
        return;
    // Only direct children are listed because deleting a widget deletes what is below it; a
    // recursive list would delete the buttons twice.
    qDeleteAll(commandWindow->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
    delete commandWindow->layout();
    QDataStream in(data);
    v11(in);
    qint32 id = 0, n = 0;
    in >> id >> n;
    if (n <= 0) {
        ClientPrompter::active()->information(nullptr, QString(), tr("There are not accessible commands"));
        return;
    }
    // Changing the flags hides a visible window, so it stays hidden unless the show at the end is
    // reached.
    commandWindow->setWindowFlags(Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    commandWindow->setObjectName(QString::number(id));
    commandWindow->setWindowTitle(tr("Manage object %0").arg(objectName(id)));
    auto* box = new QDialogButtonBox(Qt::Vertical, commandWindow);
    // The count comes from the data, so the loop also stops at a failed read or at the end; a
    // record cut short gets no button.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        QByteArray name, execBy;
        qint32 operation = 0, numParams = 0, commandId = 0;
        QString description;
        in >> name >> operation >> description >> execBy >> numParams >> commandId;
        if (in.status() != QDataStream::Ok)
            break;
        QPushButton* b = box->addButton(description, QDialogButtonBox::RejectRole);
        // Packs what the later steps need as id;name;server: command 7 named stop, run by srv,
        // becomes 7;stop;srv. formParamsAccepted finds the parts by position, so the order must
        // agree.
        b->setObjectName(QStringLiteral("%1;").arg(commandId) + QString::fromUtf8(name) + QLatin1Char(';')
                         + QString::fromUtf8(execBy));
        connect(b, &QPushButton::clicked, this, &Monitoring::SomeButtonClicked);
    }
    qint32 operation = 0;
    in >> operation;
    // For operation 2 the first sensor of type 14 in contextObject decides: a value other than 1
    // gives a message and leaves the window hidden, while a record without such a sensor lets it
    // open.
    if (operation == 2) {
        for (const Sensor& s : qAsConst(contextObject.sensors)) {
            if (s.type == 14) {
                if (s.value != 1.0f) {
                    ClientPrompter::active()->information(nullptr, QString(),
                                                          tr("Accessible commands only block in archive mode"));
                    return;
                }
                break;
            }
        }
    }
    auto* layout = new QVBoxLayout(commandWindow);
    layout->addWidget(box);
    commandWindow->show();
}

void Monitoring::SomeButtonClicked()
{
    auto* b = qobject_cast<QPushButton*>(sender());
    if (!b || !paramsDialog || !commandWindow)
        return;
    const QStringList parts = b->objectName().split(QLatin1Char(';'));
    paramsDialog->setObjectName(b->objectName());
    paramsDialog->setWindowTitle(b->text());
    // The object is the one shown now: the window may show another by the time OK is pressed.
    paramsDialog->objectId = commandWindow->objectName().toInt();
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Only the command id travels. The reply is read without any id, so the dialog must already
    // know its command and object.
    v11(out) << qint32(parts.value(0).toInt());
    send("Watchserver1", "Get_command_params", data);
}

void Monitoring::onCommandParams(const QByteArray& data)
{
    if (!paramsDialog)
        return;
    qDeleteAll(paramsDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The search above lists widgets only, so the layout goes separately; a widget that still had
    // one would refuse the new form layout.
    delete paramsDialog->layout();
    auto* form = new QFormLayout(paramsDialog);
    paramsDialog->setWindowFlags(Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    paramsDialog->paramNames.clear();
    paramsDialog->editors.clear();
    QDataStream in(data);
    v11(in);
    qint32 n = 0;
    in >> n;
    qint32 read = 0;
    // Counts parameters read whole, so it matches the length of both lists: n of 3 with data for
    // two gives 2.
    for (; read < n && in.status() == QDataStream::Ok && !in.atEnd(); ++read) {
        QByteArray name, value;
        QString description;
        qint32 type = 0;
        in >> name >> description >> type >> value;
        if (in.status() != QDataStream::Ok)
            break;
        paramsDialog->paramNames << name;
        const int zero = value.indexOf('\0');
        const QString text = QString::fromUtf8(zero < 0 ? value : value.left(zero));
        QWidget* editor = nullptr;
        switch (type) {
        case 1: {
            auto* c = new QCheckBox(paramsDialog);
            c->setTristate(true);
            // 0, 1 and 2 are unchecked, partly checked and checked; formParamsAccepted sends the
            // same numbers back.
            c->setCheckState(Qt::CheckState(text.toInt()));
            editor = c;
            break;
        }
        case 2: {
            auto* s = new QSpinBox(paramsDialog);
            // Range before value: the default maximum of 99 would cut a value of 500.
            s->setRange(0, 100000);
            s->setValue(text.toInt());
            editor = s;
            break;
        }
        case 10: editor = new QLineEdit(text, paramsDialog); break;
        case 16: {
            QDateTime t = QDateTime::fromString(text, Qt::ISODate);
            // Relabels the parsed clock time as UTC without moving it; the conversion then does
            // the shift, so 10:00 is edited as 13:00 at UTC+3.
            t.setTimeSpec(Qt::UTC);
            auto* e = new QDateTimeEdit(t.toLocalTime(), paramsDialog);
            e->setDisplayFormat(clientDateTimeFormat());
            editor = e;
            break;
        }
        default: break;
        }
        // A type without an editor is still added as null, which keeps index i the same in both
        // lists; it gets no row and is sent with an empty value.
        paramsDialog->editors << editor;
        if (editor)
            form->addRow(description, editor);
    }
    paramsDialog->paramCount = read;
    if (read > 0) {
        auto* box = new QDialogButtonBox(paramsDialog);
        QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        QPushButton* cancel = box->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
        connect(ok, &QPushButton::clicked, this, &Monitoring::formParamsAccepted);
        connect(cancel, &QPushButton::clicked, paramsDialog.data(), &QDialog::reject);
        form->addRow(box);
        paramsDialog->show();
    } else {
        // With nothing to fill in, the confirmation follows from the event loop, after this reply
        // handler has returned.
        QTimer::singleShot(0, this, &Monitoring::formParamsAccepted);
    }
}

void Monitoring::formParamsAccepted()
{
    if (!paramsDialog)
        return;
    paramsDialog->close();
    const qint32 objectId = paramsDialog->objectId;
    const QStringList parts = paramsDialog->objectName().split(QLatin1Char(';'));
    const qint32 commandId = parts.value(0).toInt();
    const QByteArray command = parts.value(1).toUtf8();
    const QByteArray server = parts.value(2).toUtf8();
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        v11(out) << objectId << commandId << qint32(paramsDialog->paramCount);
        for (int i = 0; i < paramsDialog->paramCount; ++i) {
            QWidget* e = paramsDialog->editors.value(i);
            QString value;
            // Undoes the shift made for editing, so 13:00 at UTC+3 goes out as 10:00 UTC.
            if (auto* dt = qobject_cast<QDateTimeEdit*>(e))
                value = dt->dateTime().toUTC().toString(Qt::ISODate);
            else if (auto* sp = qobject_cast<QSpinBox*>(e))
                value = QString::number(sp->value());
            else if (auto* le = qobject_cast<QLineEdit*>(e))
                value = le->text();
            else if (auto* cb = qobject_cast<QCheckBox*>(e))
                value = QString::number(int(cb->checkState()));
            out << paramsDialog->paramNames.value(i) << value.toUtf8();
        }
    }
    // The values go out before the question, so answering no stops the command but not this
    // message.
    if (paramsDialog->paramCount > 0)
        send("Watchserver1", "Save_params", data);
    const bool yes = ClientPrompter::active()->question(
        nullptr, tr("Confirm command"),
        tr("Are you sure you want to send command '%0' to object '%1'?").arg(paramsDialog->windowTitle(), objectName(objectId)));
    if (!yes || !connection)
        return;
    // The link may have gone while the operator read the question: a command that cannot leave
    // is said, not dropped without a word.
    if (!connection->IsLinkUp()) {
        ClientPrompter::active()->warning(nullptr, tr("Confirm command"),
                                          tr("Command '%0' was not sent to object '%1': there is no link to the server. "
                                             "Send it again once the link is back.")
                                              .arg(paramsDialog->windowTitle(), objectName(objectId)));
        return;
    }
    QByteArray r = server, c = command, d = data;
    connection->SetCommand(r, c, d, this);
}

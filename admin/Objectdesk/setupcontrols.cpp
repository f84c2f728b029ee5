#include "admin/Objectdesk/setupcontrols.h"

#include "admin/Objectdesk/dialoggetcontrols.h"
#include "admin/Objectdesk/rowactions.h"
#include "common/clientprompter.h"

#include <QCheckBox>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>

#include <limits>

namespace {

enum ParamEditorType { ParamBool = 1, ParamInt = 2, ParamText = 10, ParamDateTime = 16 };

QString paramEditorText(QWidget* editor)
{
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        return QString::number(int(box->checkState()));
    if (auto* spin = qobject_cast<QSpinBox*>(editor))
        return QString::number(spin->value());
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    if (auto* moment = qobject_cast<QDateTimeEdit*>(editor))
        return moment->dateTime().toString(Qt::ISODate);
    return QString();
}

QWidget* paramValueEditor(const ParamDesc& p, QWidget* parent)
{
    const QString value = QString::fromUtf8(p.Value);
    switch (p.Type) {
    case ParamBool: {
        auto* box = new QCheckBox(parent);
        box->setTristate(true);
        box->setCheckState(Qt::CheckState(qBound(0, value.toInt(), 2)));
        return box;
    }
    case ParamInt: {
        auto* spin = new QSpinBox(parent);
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        spin->setValue(value.toInt());
        return spin;
    }
    case ParamText:
        return new QLineEdit(value, parent);
    case ParamDateTime: {
        auto* moment = new QDateTimeEdit(parent);
        moment->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime at = QDateTime::fromString(value, Qt::ISODate);
        moment->setDateTime(at.isValid() ? at : QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        return moment;
    }
    default:
        return nullptr;
    }
}

} // namespace

SetupControls::SetupControls(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent, bool isTemplate)
    : SetupObjects(plugin, kernel, parent, isTemplate), examplesPicker(new DialogGetControls)
{
    buildRowEditor({QObject::tr("Add command"), SLOT(OnAddControl()), QObject::tr("Del command"),
                    QObject::tr("Duplication command to..."), QByteArrayLiteral("Get_command_desc_v2"),
                    QByteArrayLiteral("Get_template_controls_v2"), QByteArrayLiteral("Save_command_desc_v2"),
                    QByteArrayLiteral("Save_template_controls_v2"), QByteArrayLiteral("Fix_cmd_desc_multi_objs_v2"),
                    QByteArrayLiteral("Get_example_controls_v2")});
    connect(viewProperties, &QTreeView::doubleClicked, this, qOverload<QModelIndex>(&SetupControls::OnEditParam));
    viewProperties->setSortingEnabled(true);
    addPropertyAction(QObject::tr("Edit Param..."), SLOT(OnEditParam()));
    sendsVersion = true;

    paramDialog = new QDialog(this);
    paramDialog->setWindowModality(Qt::ApplicationModal);
    paramDialog->setWindowTitle(QObject::tr("Edit Parameters"));
}

SetupControls::~SetupControls() = default;

void SetupControls::makeTitle(QByteArray& server)
{
    setWindowTitle(QString::fromLatin1(server.constData()) + QObject::tr("  : Setup control"));
}

void SetupControls::setHeaderForProperties()
{
    modelProperties->setColumnCount(ColumnCount);
    modelProperties->setHorizontalHeaderLabels({QObject::tr("Description"), QObject::tr("Operation"),
                                                QObject::tr("Execute by"), QObject::tr("Params desc")});
}

void SetupControls::readPropertyModel(QDataStream& in)
{
    SetupObjects::clearPropertyModel();
    setHeaderForProperties();
    for (const ControlDesc& row : ControlDesc::readObjectList(in))
        appendRow(row);
}

void SetupControls::appendRow(const ControlDesc& record)
{
    auto* description = new QStandardItem;
    description->setData(record.cmd.Description, Qt::EditRole);
    description->setData(QVariant::fromValue(record), RecordRole);
    auto* operation = new QStandardItem;
    operation->setData(record.cmd.Operation, Qt::EditRole);
    auto* execBy = new QStandardItem;
    execBy->setData(QString::fromUtf8(record.cmd.ExecBy), Qt::EditRole);
    auto* params = new QStandardItem(ControlDesc::paramsText(record.params));
    params->setEditable(false);
    const QList<QStandardItem*> row{description, operation, execBy, params};
    for (QStandardItem* item : row) {
        item->setDragEnabled(false);
        item->setDropEnabled(false);
    }
    modelProperties->appendRow(row);
}

ControlDesc SetupControls::rowRecord(int row) const
{
    const QStandardItem* description = modelProperties->item(row, ColDescription);
    const QStandardItem* operation = modelProperties->item(row, ColOperation);
    const QStandardItem* execBy = modelProperties->item(row, ColExecBy);
    ControlDesc record;
    if (!description)
        return record;
    record = description->data(RecordRole).value<ControlDesc>();
    // A cell goes out as typed only when it differs from the record it was built from.
    const QString text = description->data(Qt::EditRole).toString();
    if (text != record.cmd.Description)
        record.cmd.Description = text;
    if (operation) {
        const int typed = operation->data(Qt::EditRole).toInt();
        if (typed != record.cmd.Operation)
            record.cmd.Operation = qBound(1, typed, 4);
    }
    if (execBy) {
        const QString typed = execBy->data(Qt::EditRole).toString();
        if (typed != QString::fromUtf8(record.cmd.ExecBy))
            record.cmd.ExecBy = typed.toUtf8();
    }
    return record;
}

void SetupControls::outputOneProp(QDataStream& out, int row)
{
    rowRecord(row).write(out);
}

bool SetupControls::prefixBeforeDelProp(const QList<QStandardItem*>& rowItems)
{
    QStandardItem* first = rowItems.value(0);
    if (!first || !first->data(RecordRole).isValid())
        return true;
    // The deletion in other objects goes by the command's name, which the first cell then shows.
    const ControlDesc record = first->data(RecordRole).value<ControlDesc>();
    blockPropItemChanged(true);
    first->setData(record.cmd.Name, Qt::EditRole);
    first->setData(QVariant(), RecordRole);
    blockPropItemChanged(false);
    return true;
}

void SetupControls::fillExample(QDataStream& in)
{
    exampleList = ControlDesc::readExamples(in);
    if (!exampleList.isEmpty())
        examplesPicker->prepare(exampleList);
}

void SetupControls::OnAddControl()
{
    if (currentObjectId < 1)
        return;
    QList<int> rows;
    QString program;
    if (examplesPicker->open(rows, program) != QDialog::Accepted || rows.isEmpty())
        return;
    for (int r : rows) {
        if (r < 0 || r >= exampleList.size())
            continue;
        ControlDesc copy = exampleList.at(r);
        copy.cmd.ExecBy = program.toUtf8();
        appendRow(copy);
    }
    setProperiesChanged(true);
}

void SetupControls::OnEditParam()
{
    const QList<int> rows = selectedPropertyRows();
    if (rows.isEmpty())
        return;
    OnEditParam(modelProperties->index(rows.first(), ColParams));
}

int SetupControls::buildParamRows(const QList<ParamDesc>& params)
{
    qDeleteAll(paramDialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete paramDialog->layout();
    labelEdits.clear();
    valueEditors.clear();
    shownParams.clear();
    auto* form = new QFormLayout(paramDialog);
    for (const ParamDesc& p : params) {
        if (p.Type != ParamBool && p.Type != ParamInt && p.Type != ParamText && p.Type != ParamDateTime)
            break; // a type the dialog cannot edit ends the form
        const QString label = p.Description.isEmpty() ? QString::fromUtf8(p.Name) : p.Description;
        auto* labelEdit = new QLineEdit(label, paramDialog);
        QWidget* editor = paramValueEditor(p, paramDialog);
        auto* box = new QHBoxLayout;
        box->addWidget(labelEdit);
        box->addWidget(editor);
        form->addRow(box);
        labelEdits.append(labelEdit);
        valueEditors.append(editor);
        shownParams.append({label, paramEditorText(editor)});
    }
    auto* buttons = new QDialogButtonBox(paramDialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QObject::tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(ok, &QPushButton::clicked, paramDialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, paramDialog, &QDialog::reject);
    form->addRow(buttons);
    return labelEdits.size();
}

void SetupControls::readParamRows(QList<ParamDesc>& params, int rows)
{
    for (int i = 0; i < rows && i < params.size(); ++i) {
        ParamDesc& p = params[i];
        const QString label = labelEdits.at(i)->text();
        if (label != shownParams.at(i).first)
            p.Description = label.isEmpty() ? QString::fromUtf8(p.Name) : label;
        const QString value = paramEditorText(valueEditors.at(i));
        if (value != shownParams.at(i).second)
            p.Value = value.toUtf8();
    }
}

void SetupControls::OnEditParam(QModelIndex index)
{
    if (!index.isValid() || index.column() != ColParams)
        return;
    QStandardItem* first = modelProperties->item(index.row(), ColDescription);
    if (!first || !first->data(RecordRole).isValid())
        return;
    ControlDesc record = first->data(RecordRole).value<ControlDesc>();
    if (record.params.isEmpty())
        return;
    const int rows = buildParamRows(record.params);
    if (ClientPrompter::active()->exec(paramDialog) != QDialog::Accepted)
        return;
    readParamRows(record.params, rows);
    first->setData(QVariant::fromValue(record), RecordRole);
    if (QStandardItem* text = modelProperties->item(index.row(), ColParams))
        text->setText(ControlDesc::paramsText(record.params));
    setProperiesChanged(true);
}

QList<FindField> SetupControls::getFindFields()
{
    return {{QObject::tr("Command, name"), QStringLiteral("Name"), FindContains},
            {QObject::tr("Command, description"), QStringLiteral("Description"), FindContains},
            {QObject::tr("Command, action"), QStringLiteral("Operation"), FindEqualsNumber},
            {QObject::tr("Command, executing module"), QStringLiteral("ExecBy"), FindContains}};
}

int SetupControls::getFindQuery()
{
    return FindCommands;
}

// SetupObjects: the search panel of object mode ("Get_objs_by_query_v2").
#include "admin/Objectdesk/setupobjects.h"

#include <QComboBox>
#include <QDataStream>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

#include "admin/Objectdesk/findobjectsmodel.h"

void SetupObjects::addFindPanel()
{
    findLabel = new QLabel(tr("Find:"), this);
    findText = new QLineEdit(this);
    fieldLabel = new QLabel(tr("by property:"), this);
    fieldBox = new QComboBox(this);
    fieldBox->setEditable(true);
    connect(findText, &QLineEdit::textEdited, this, &SetupObjects::onEditedFind1);
    connect(fieldBox->lineEdit(), &QLineEdit::editingFinished, this, &SetupObjects::setFindCondition);
    tbObjects->addSeparator();
    tbObjects->addWidget(findLabel);
    tbObjects->addWidget(findText);
    tbObjects->addWidget(fieldLabel);
    tbObjects->addWidget(fieldBox);
    const QSignalBlocker quiet(fieldBox);
    fieldBox->clear();
    fieldBox->addItem(QString());
    const QList<FindField> fields = getFindFields();
    for (const FindField& f : fields) {
        if (f.text.isEmpty())
            break;
        fieldBox->addItem(f.text, QVariantList{f.key, f.kind});
    }
    fieldBox->setCurrentIndex(-1);
}

void SetupObjects::onEditedFind1(const QString&)
{
    setFindCondition();
}

void SetupObjects::setFindCondition()
{
    if (!findText || !fieldBox)
        return;
    currentIndex = QModelIndex();
    const QString field = fieldBox->currentText();
    const QString text = findText->text();
    if (field.isEmpty() && text.isEmpty()) {
        if (findProxy)
            findProxy->showAll();
        return;
    }
    QString key(QLatin1String("")); // empty, not null: one wire form for "no field"
    int kind = FindContains;
    if (!field.isEmpty()) {
        const int at = fieldBox->findText(field, Qt::MatchExactly | Qt::MatchCaseSensitive);
        const QVariantList item = at > 0 ? fieldBox->itemData(at).toList() : QVariantList();
        if (item.size() == 2) {
            key = item.at(0).toString();
            kind = item.at(1).toInt() >= 0 ? item.at(1).toInt() : getFindCondition();
        } else {
            key = field;
            kind = getFindCondition();
        }
    }
    searchCommand = QByteArrayLiteral("Get_objs_by_query_v2");
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(getFindQuery()) << key << qint32(kind) << text;
    sendCommand(servName, searchCommand, data);
}

#pragma once

// VariantDelegate: the item delegate of the settings tree's value column. A cell holds its text
// under Qt::DisplayRole and its typed value under Qt::UserRole; the delegate offers a frameless
// line edit restricted by a pattern of the value's type, shows the value as text and turns the
// edited text back into a value of the same type; yes-or-no values read in the panel's language.
// Types it does not handle are drawn disabled and get no editor.

#include <QItemDelegate>
#include <QRegExp>
#include <QVariant>

class VariantDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit VariantDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    static bool isSupportedType(QVariant::Type type);
    static QString displayText(const QVariant& value);
    // A yes-or-no value as shown, in the panel's language.
    static QString yesNoText(bool value);
    // The value a cell holds for a stored one: the words "true" and "false" as a yes-or-no value.
    static QVariant typedValue(const QVariant& stored);

    // The pattern an editor of this type is restricted by; empty when there is none.
    QRegExp patternFor(QVariant::Type type) const;

private:
    QRegExp boolExp;
    QRegExp byteArrayExp;
    QRegExp charExp;
    QRegExp colorExp;
    QRegExp dateExp;
    QRegExp dateTimeExp;
    QRegExp doubleExp;
    QRegExp pointExp;
    QRegExp rectExp;
    QRegExp signedIntegerExp;
    QRegExp sizeExp;
    QRegExp timeExp;
    QRegExp unsignedIntegerExp;
};

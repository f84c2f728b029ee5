/*
 * Edits typed values as text in column 1 of a model and writes them back with their type
 * unchanged. The type of the value under Qt::UserRole steers each step: whether the cell is drawn
 * enabled, whether it gets an editor, which pattern limits the typing and how the text is parsed.
 * displayText, the patterns built in the constructor and the parsing in setModelData describe the
 * same text forms, so a change to one of them must be carried through the others.
 */
#include "admin/Morvane/variantdelegate.h"

#include <QColor>
#include <QDateTime>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QRegExpValidator>
#include <QSize>

// Builds the patterns once. They serve twice: as validators while the user types, and in
// setModelData to pick the numbers out of the text by their captures.
VariantDelegate::VariantDelegate(QObject* parent) : QItemDelegate(parent)
{
    // The words shown are taken back too, in any case.
    boolExp.setPattern(QStringLiteral("true|false|%1|%2")
                           .arg(QRegExp::escape(yesNoText(true)), QRegExp::escape(yesNoText(false))));
    // Together with the alternatives above this accepts "TRUE" as well as "true". The shown words
    // are escaped because a translation may contain characters that mean something in a pattern.
    boolExp.setCaseSensitivity(Qt::CaseInsensitive);
    byteArrayExp.setPattern(QStringLiteral("[\\x00-\\xff]*"));
    charExp.setPattern(QStringLiteral("."));
    // No minus sign is allowed here, while points and rectangles take one. The digits may be
    // missing, so "(,,,)" also fits and reads as zeros.
    colorExp.setPattern(QStringLiteral("\\(([0-9]*),([0-9]*),([0-9]*),([0-9]*)\\)"));
    // An empty pattern means no validator, so a double can be typed in any notation and is left to
    // the conversion.
    doubleExp.setPattern(QString());
    pointExp.setPattern(QStringLiteral("\\((-?[0-9]*),(-?[0-9]*)\\)"));
    rectExp.setPattern(QStringLiteral("\\((-?[0-9]*),(-?[0-9]*),(-?[0-9]*),(-?[0-9]*)\\)"));
    signedIntegerExp.setPattern(QStringLiteral("-?[0-9]*"));
    // The sign is needed for sizes too: a default QSize is shown as "(-1,-1)".
    sizeExp = pointExp;
    unsignedIntegerExp.setPattern(QStringLiteral("[0-9]*"));
    // In QRegExp "{,4}" means at most four. The pattern limits only the shape; whether the date
    // exists is checked when the text is parsed.
    dateExp.setPattern(QStringLiteral("([0-9]{,4})-([0-9]{,2})-([0-9]{,2})"));
    timeExp.setPattern(QStringLiteral("([0-9]{,2}):([0-9]{,2}):([0-9]{,2})"));
    // Joins both patterns with the "T" that Qt::ISODate puts between them, as in
    // 2024-03-05T07:08:09.
    dateTimeExp.setPattern(dateExp.pattern() + QLatin1Char('T') + timeExp.pattern());
}

// A type added here also needs its form in displayText and, where the defaults do not suit it, a
// case in patternFor and setModelData. A cell with nothing under Qt::UserRole has an invalid value
// and counts as unsupported.
bool VariantDelegate::isSupportedType(QVariant::Type type)
{
    switch (type) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
    case QVariant::Char:
    case QVariant::String:
    case QVariant::StringList:
    case QVariant::ByteArray:
    case QVariant::Date:
    case QVariant::Time:
    case QVariant::DateTime:
    case QVariant::Rect:
    case QVariant::Size:
    case QVariant::Point:
    case QVariant::Color:
        return true;
    default:
        return false;
    }
}

QString VariantDelegate::yesNoText(bool value)
{
    // The stored words in English; "yes" / "no" words in the panel's language.
    return value ? tr("true") : tr("false");
}

QVariant VariantDelegate::typedValue(const QVariant& stored)
{
    // An ini file keeps a yes-or-no value as the word "true" or "false"; written back as such.
    if (stored.type() == QVariant::String) {
        const QString text = stored.toString();
        // The comparison is exact: "true" becomes a Bool, while "True" or "1" stays a string.
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return QVariant(text == QLatin1String("true"));
    }
    return stored;
}

// This is also the text an editor starts with, so for an editable type it has to fit that type's
// pattern. QRect(10, 20, 300, 200) gives "(10,20,300,200)": position and size, not two corners.
QString VariantDelegate::displayText(const QVariant& value)
{
    switch (value.type()) {
    case QVariant::Invalid:
        return QStringLiteral("<Invalid>");
    case QVariant::Bool:
        return yesNoText(value.toBool());
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
    case QVariant::Char:
    case QVariant::String:
    case QVariant::ByteArray:
        return value.toString();
    case QVariant::StringList:
        return value.toStringList().join(QLatin1Char(','));
    case QVariant::Date:
        return value.toDate().toString(Qt::ISODate);
    case QVariant::Time:
        return value.toTime().toString(Qt::ISODate);
    case QVariant::DateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QVariant::Color: {
        const QColor c = value.value<QColor>();
        return QStringLiteral("(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    }
    case QVariant::Rect: {
        const QRect r = value.toRect();
        return QStringLiteral("(%1,%2,%3,%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QVariant::Size: {
        const QSize s = value.toSize();
        return QStringLiteral("(%1,%2)").arg(s.width()).arg(s.height());
    }
    case QVariant::Point: {
        const QPoint p = value.toPoint();
        return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    }
    default:
        // Only a label with the type's name, such as "<QVariantMap>"; it cannot be parsed back,
        // and these types get no editor.
        return QStringLiteral("<%1>").arg(QString::fromLatin1(value.typeName()));
    }
}

QRegExp VariantDelegate::patternFor(QVariant::Type type) const
{
    switch (type) {
    case QVariant::Bool:
        return boolExp;
    case QVariant::ByteArray:
        return byteArrayExp;
    case QVariant::Char:
        return charExp;
    case QVariant::Color:
        return colorExp;
    case QVariant::Date:
        return dateExp;
    case QVariant::DateTime:
        return dateTimeExp;
    case QVariant::Double:
        return doubleExp;
    case QVariant::Point:
        return pointExp;
    case QVariant::Rect:
        return rectExp;
    case QVariant::Size:
        return sizeExp;
    case QVariant::Time:
        return timeExp;
    case QVariant::Int:
    case QVariant::LongLong:
        return signedIntegerExp;
    case QVariant::UInt:
    case QVariant::ULongLong:
        return unsignedIntegerExp;
    // Strings and string lists end up here and can be typed without limits.
    default:
        return QRegExp();
    }
}

void VariantDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == 1 && !isSupportedType(index.model()->data(index, Qt::UserRole).type())) {
        // The option is const, so the enabled flag is cleared in a copy.
        QStyleOptionViewItem disabled = option;
        disabled.state &= ~QStyle::State_Enabled;
        QItemDelegate::paint(painter, disabled, index);
    } else {
        QItemDelegate::paint(painter, option, index);
    }
}

QWidget* VariantDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    Q_UNUSED(option);
    // Returning null tells the view to open no editor, which keeps the other columns read-only.
    if (index.column() != 1)
        return nullptr;
    const QVariant value = index.model()->data(index, Qt::UserRole);
    if (!isSupportedType(value.type()))
        return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    const QRegExp pattern = patternFor(value.type());
    // The editor owns the validator and deletes it with itself.
    if (!pattern.pattern().isEmpty())
        edit->setValidator(new QRegExpValidator(pattern, edit));
    return edit;
}

// setText also resets the line edit's modified flag, so setModelData can tell a real edit from an
// editor that was merely opened.
void VariantDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(displayText(index.model()->data(index, Qt::UserRole)));
}

namespace {

// A capture as a base-10 integer; 0 when it does not convert.
int delegateCapture(const QRegExp& exp, int n)
{
    return exp.cap(n).toInt(nullptr, 10);
}

} // namespace

void VariantDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // An untouched editor writes nothing, so opening and closing a cell cannot alter its value.
    if (!edit || !edit->isModified())
        return;
    QString text = edit->text();
    // An editor can be closed while its text is still incomplete, for example "(10," for a point;
    // the cell then keeps its old value.
    if (const QValidator* validator = edit->validator()) {
        int pos = 0;
        if (validator->validate(text, pos) != QValidator::Acceptable)
            return;
    }
    const QVariant old = index.model()->data(index, Qt::UserRole);
    QVariant value;
    QRegExp exp;
    // Runs the pattern again on a copy, because the captures are stored in the QRegExp object
    // itself. The result needs no check: the types that use this had the same pattern as their
    // validator.
    auto match = [&](const QRegExp& pattern) {
        exp = pattern;
        exp.exactMatch(text);
    };
    switch (old.type()) {
    case QVariant::Color:
        match(colorExp);
        // The pattern accepts any number of digits, so each channel is capped: "(300,0,0,255)"
        // becomes 255, 0, 0 with alpha 255.
        value = QColor(qMin(delegateCapture(exp, 1), 255), qMin(delegateCapture(exp, 2), 255),
                       qMin(delegateCapture(exp, 3), 255), qMin(delegateCapture(exp, 4), 255));
        break;
    case QVariant::Point:
        match(pointExp);
        value = QPoint(delegateCapture(exp, 1), delegateCapture(exp, 2));
        break;
    case QVariant::Rect:
        match(rectExp);
        value = QRect(delegateCapture(exp, 1), delegateCapture(exp, 2), delegateCapture(exp, 3), delegateCapture(exp, 4));
        break;
    case QVariant::Size:
        match(sizeExp);
        value = QSize(delegateCapture(exp, 1), delegateCapture(exp, 2));
        break;
    case QVariant::Date:
        // "2024-02-30" fits the pattern but gives an invalid date, which the check after the
        // switch catches.
        value = QDate::fromString(text, Qt::ISODate);
        break;
    case QVariant::Time:
        value = QTime::fromString(text, Qt::ISODate);
        break;
    case QVariant::DateTime:
        value = QDateTime::fromString(text, Qt::ISODate);
        break;
    case QVariant::StringList:
        // Empty parts are kept, so "a,,b" gives three entries with an empty one in the middle.
        value = text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
        break;
    case QVariant::Char:
        value = text.isEmpty() ? QChar() : text.at(0);
        break;
    case QVariant::Bool:
        // Takes the stored word as well as the translated one; whatever else the validator let
        // through means false.
        value = text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
             || text.compare(yesNoText(true), Qt::CaseInsensitive) == 0;
        break;
    default:
        // Numbers, strings and byte arrays are converted to the type the cell had before, so an
        // edit does not change the type.
        value = text;
        value.convert(int(old.type()));
        break;
    }
    // A date or time that does not parse leaves the old value.
    const bool badTime = (old.type() == QVariant::Date && !value.toDate().isValid())
                      || (old.type() == QVariant::Time && !value.toTime().isValid())
                      || (old.type() == QVariant::DateTime && !value.toDateTime().isValid());
    if (badTime)
        return;
    // The text is made anew from the value, not copied from the editor, so the cell shows its
    // standard form: a typed "TRUE" appears as the panel's own word. Both roles must be written,
    // or the cell would show one value and hold another.
    model->setData(index, displayText(value), Qt::DisplayRole);
    model->setData(index, value, Qt::UserRole);
}

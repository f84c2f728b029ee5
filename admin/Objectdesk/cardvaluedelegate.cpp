#include "admin/Objectdesk/cardvaluedelegate.h"

QString CardValueDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    if (value.type() == QVariant::Bool)
        return value.toBool() ? tr("true") : tr("false");
    return QStyledItemDelegate::displayText(value, locale);
}

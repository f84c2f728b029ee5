#pragma once

// The item delegate of the card editors' rows: a yes-or-no value reads in the administrator's
// language (Qt's own text for it is the untranslated "true"/"false"); everything else as Qt shows it.

#include <QStyledItemDelegate>

class CardValueDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
};
